// The tool's safety branches, seen and broken through the system calls they
// make: a preloaded library (system_fault_shim.cpp) records the calls in
// order and fails the chosen ones. POSIX only.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = HOTKEY_LISTER_BINARY;

const std::string kOwl =
    R"({"Name": "Owl", "Hotkeys": [{"Name": "Hoot", "Action": "Call", "Triggers": ["W"]}]})";
const std::string kFoxList =
    "# Fox\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Wave | Q |\n\n";

// This machine's name, which a temporary file's name holds.
std::string host_name() {
  struct utsname names;
  return ::uname(&names) == 0 ? names.nodename : "";
}

// The temporary names of a run whose process ID the library gives as 4242:
// its n-th from 0, and its first.
std::string temporary(int n) {
  return ".hotkey-lister-" + host_name() + "-4242-" + std::to_string(n) + ".tmp";
}
const std::string kTemporary = temporary(0);

// fstatfs() types as the library makes the tool see them: a file system
// whose own flush covers every file, and one it knows nothing about.
const std::string kWholeFlush = "ef53";
const std::string kUnknownFileSystem = "0";

std::string reason(int error) {
  return std::strerror(error);
}

// Runs the tool in `dir` with the library preloaded and `settings` added to
// its environment, recording its calls; `trace` gets the recorded lines with
// `dir` shown as ".".
// `before`, if any, is a command the tool is run under.
ToolRun run_traced(const fs::path& dir, const std::vector<std::string>& arguments,
                   std::vector<std::pair<std::string, std::string>> settings,
                   std::vector<std::string>* trace = nullptr, RunLimits limits = {},
                   const std::vector<std::string>& before = {}) {
  TempDir record;
  const fs::path trace_file = record.path() / "trace";
  const char* asan = std::getenv("ASAN_OPTIONS");
  settings.emplace_back("LD_PRELOAD", HOTKEY_LISTER_FAULT_SHIM);
  // The sanitizers' runtime would refuse to come after the library; its
  // leak check, run at _exit() too, cannot stop the first process of a PID
  // namespace to look.
  settings.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") +
                                            ":verify_asan_link_order=0" +
                                            (before.empty() ? "" : ":detect_leaks=0"));
  settings.emplace_back("HOTKEY_LISTER_TRACE", trace_file.string());
  settings.emplace_back("HOTKEY_LISTER_PID", "4242");
  std::vector<std::pair<std::string, std::string>> saved;
  for (const auto& [name, value] : settings) {
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old ? old : std::string(1, '\0'));
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::string> command(before.empty() ? before.begin() : before.begin() + 1,
                                   before.end());
  if (!before.empty()) command.push_back(kTool.string());
  command.insert(command.end(), arguments.begin(), arguments.end());
  ToolRun run = run_tool(before.empty() ? kTool : fs::path(before[0]), dir, command,
                         Output::captured, limits);
  for (const auto& [name, value] : saved) {
    if (value == std::string(1, '\0')) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  if (trace != nullptr) {
    trace->clear();
    std::istringstream lines(fs::exists(trace_file) ? read_file(trace_file) : "");
    const std::string folder = fs::canonical(dir).string();
    for (std::string line; std::getline(lines, line);) {
      std::string shown;
      std::istringstream words(line);
      for (std::string word; words >> word;) {
        if (word == folder) {
          word = ".";
        } else if (word.rfind(folder + "/", 0) == 0) {
          word = word.substr(folder.size() + 1);
        }
        shown += (shown.empty() ? "" : " ") + word;
      }
      trace->push_back(shown);
    }
  }
  return run;
}

std::vector<std::string> only(const std::vector<std::string>& trace,
                              const std::vector<std::string>& calls) {
  std::vector<std::string> kept;
  for (const std::string& line : trace) {
    std::string call = line.substr(0, line.find(' '));
    if (std::find(calls.begin(), calls.end(), call) != calls.end()) kept.push_back(line);
  }
  return kept;
}

// After a power cut each list is its old or its whole new version: its data
// is flushed before the rename gives it its name, new lists too; each
// folder written into is flushed once, after its last rename, however its
// lists were named (a folder, or files one by one). The lists of a folder
// are flushed together, then renamed, then the folder is flushed, before
// the next folder's.
TEST(PowerCut, DataBeforeEachRenameAndEachFolderOnceAfterItsLast) {
  TempDir dir;
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  write_file(dir.path() / "a" / "fox.vtube.json", kFox);
  write_file(dir.path() / "a" / "owl.vtube.json", kOwl);
  write_file(dir.path() / "a" / "Owl_Hotkeys_List.md", "old list");
  write_file(dir.path() / "b" / "fox.vtube.json", kFox);
  std::vector<std::string> trace;
  ToolRun run = run_traced(dir.path(),
                           {"a/fox.vtube.json", "./a/owl.vtube.json", "b/fox.vtube.json"},
                           {{"HOTKEY_LISTER_FS_TYPE", kUnknownFileSystem}}, &trace);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(only(trace, {"fsync", "syncfs", "rename"}),
            (std::vector<std::string>{
                "fsync a/" + temporary(0),
                "fsync a/" + temporary(1),
                "rename a/" + temporary(0) + " a/Fox_Hotkeys_List.md",
                "rename a/" + temporary(1) + " a/Owl_Hotkeys_List.md",
                "fsync a",
                "fsync b/" + temporary(2),
                "rename b/" + temporary(2) + " b/Fox_Hotkeys_List.md",
                "fsync b",
            }));

  // A run that writes no list flushes nothing.
  TempDir broken;
  write_file(broken.path() / "fox.vtube.json", "{");
  run = run_traced(broken.path(), {}, {}, &trace);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(only(trace, {"fsync", "syncfs", "rename"}), std::vector<std::string>{});
}

// Ten vtube files titled "M0" to "M9", each with its list's name.
std::vector<std::string> write_ten_models(const fs::path& dir) {
  std::vector<std::string> lists;
  for (int i = 0; i < 10; ++i) {
    std::string title = "M" + std::to_string(i);
    write_file(dir / ("m" + std::to_string(i) + ".vtube.json"),
               "{\"Name\": \"" + title + "\"}");
    lists.push_back(title + "_Hotkeys_List.md");
  }
  return lists;
}

// Many lists at once: where the file system's own flush covers every file,
// one flush of it for them all, else one for each; either way before the
// first rename.
TEST(PowerCut, ManyListsFlushedTogetherBeforeTheirRenames) {
  struct Case {
    std::string file_system;
    bool flushed_as_one;
  };
  for (const Case& c :
       std::vector<Case>{{kWholeFlush, true}, {kUnknownFileSystem, false}}) {
    TempDir dir;
    write_ten_models(dir.path());
    std::vector<std::string> trace;
    ToolRun run =
        run_traced(dir.path(), {}, {{"HOTKEY_LISTER_FS_TYPE", c.file_system}}, &trace);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> calls = only(trace, {"fsync", "syncfs", "rename"});
    ASSERT_EQ(calls.size(), c.flushed_as_one ? 12u : 21u) << c.file_system;
    std::size_t renames = c.flushed_as_one ? 1 : 10;
    for (std::size_t i = 0; i < renames; ++i) {
      EXPECT_EQ(calls[i], c.flushed_as_one ? "syncfs ." : "fsync " + temporary(int(i)));
    }
    for (std::size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(calls[renames + i].rfind("rename " + temporary(int(i)) + " ", 0), 0u)
          << calls[renames + i];
    }
    EXPECT_EQ(calls.back(), "fsync .");
  }
}

// Two folders, which may be on two file systems: each folder's lists are
// a batch of their own, flushed by a flush of that folder's file system,
// renamed, and the folder flushed, before the next folder's.
TEST(PowerCut, EachFolderHasAFlushOfItsOwn) {
  TempDir dir;
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  write_ten_models(dir.path() / "a");
  write_ten_models(dir.path() / "b");
  std::vector<std::string> trace;
  ToolRun run = run_traced(dir.path(), {"a", "b"},
                           {{"HOTKEY_LISTER_FS_TYPE", kWholeFlush}}, &trace);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> calls = only(trace, {"fsync", "syncfs", "rename"});
  ASSERT_EQ(calls.size(), 24u);
  for (std::size_t batch = 0; batch < 2; ++batch) {
    const std::string folder = batch == 0 ? "a" : "b";
    EXPECT_EQ(calls[batch * 12], "syncfs " + folder);
    for (std::size_t i = 1; i <= 10; ++i) {
      EXPECT_EQ(calls[batch * 12 + i].rfind("rename " + folder + "/.hotkey-lister-", 0),
                0u)
          << calls[batch * 12 + i];
    }
    EXPECT_EQ(calls[batch * 12 + 11], "fsync " + folder);
  }
}

// A run killed outright (no handler runs) leaves its temporary files; the
// next run in that folder removes them.
TEST(PowerCut, TemporaryFilesOfAKilledRunGoWithTheNextRun) {
  TempDir dir;
  std::vector<std::string> lists = write_ten_models(dir.path());
  run_traced(dir.path(), {},
             {{"HOTKEY_LISTER_RAISE", "rename:1:" + std::to_string(SIGKILL)}});
  EXPECT_EQ(entry_names(dir.path()).size(), 20u);  // ten inputs, ten temporary files
  ToolRun run = run_tool(kTool, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> left = lists;
  for (int i = 0; i < 10; ++i) left.push_back("m" + std::to_string(i) + ".vtube.json");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(entry_names(dir.path()), left);
}

// Nobody can open a private list's new text through its temporary file:
// the file is made with no more permissions than the owner's until it
// has the old list's, and a new list with what the umask allows.
TEST(ListWrite, TemporaryFileIsMadeNoWiderThanItsFinalMode) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  write_file(dir.path() / "owl.vtube.json", kOwl);
  write_file(dir.path() / "Fox_Hotkeys_List.md", "old list");
  ASSERT_EQ(::chmod((dir.path() / "Fox_Hotkeys_List.md").c_str(), 0600), 0);
  std::vector<std::string> trace;
  ToolRun run = run_traced(dir.path(), {"fox.vtube.json", "owl.vtube.json"}, {}, &trace);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(only(trace, {"create"}),
            (std::vector<std::string>{"create " + temporary(0) + " 600",
                                      "create " + temporary(1) + " 666"}));
}

// A flush that fails fails every list it was to make safe: each keeps its
// old version, or none, and leaves nothing behind; the others go on.
TEST(PowerCut, AFailedFlushFailsTheListsItCovers) {
  struct Case {
    std::string file_system, faults;
    std::vector<std::size_t> failed;  // which models' lists
  };
  for (const Case& c : std::vector<Case>{
           {kWholeFlush,
            "syncfs:1:" + std::to_string(EIO),
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
           {kUnknownFileSystem, "fsync:4:" + std::to_string(EIO), {3}},
       }) {
    TempDir dir;
    std::vector<std::string> lists = write_ten_models(dir.path());
    std::vector<std::string> arguments;
    for (int i = 0; i < 10; ++i)
      arguments.push_back("m" + std::to_string(i) + ".vtube.json");
    write_file(dir.path() / lists[3], "old list");
    ToolRun run = run_traced(
        dir.path(), arguments,
        {{"HOTKEY_LISTER_FS_TYPE", c.file_system}, {"HOTKEY_LISTER_FAULTS", c.faults}});
    EXPECT_EQ(run.exit_status, 1) << c.faults;
    std::string errors;
    std::vector<std::string> left;
    for (std::size_t i = 0; i < 10; ++i) {
      left.push_back(arguments[i]);
      bool failed = std::count(c.failed.begin(), c.failed.end(), i) != 0;
      if (failed) {
        errors += "Error: \"" + arguments[i] + "\": cannot write \"" + lists[i] +
                  "\": " + reason(EIO) + "\n";
      }
      if (!failed || i == 3) left.push_back(lists[i]);
    }
    EXPECT_EQ(run.err, errors) << c.faults;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(entry_names(dir.path()), left) << c.faults;
    EXPECT_EQ(read_file(dir.path() / lists[3]), "old list") << c.faults;
  }
}

// An interrupt while lists wait for their renames removes every temporary
// file still there; the lists renamed before it stay. A signal is never
// held back: it ends the run before the rename it came at.
TEST(PowerCut, AnInterruptRemovesEveryWaitingTemporaryFile) {
  TempDir dir;
  std::vector<std::string> lists = write_ten_models(dir.path());
  std::vector<std::string> arguments;
  for (int i = 0; i < 10; ++i)
    arguments.push_back("m" + std::to_string(i) + ".vtube.json");
  ToolRun run =
      run_traced(dir.path(), arguments,
                 {{"HOTKEY_LISTER_RAISE", "rename:3:" + std::to_string(SIGTERM)}});
  EXPECT_EQ(run.exit_status, -1) << run.err;
  std::vector<std::string> left = arguments;
  left.insert(left.end(), lists.begin(), lists.begin() + 2);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(entry_names(dir.path()), left);
}

// A listing that fails part way still flushes the folder for the lists it
// already wrote there.
TEST(PowerCut, FolderFlushedAfterAListingThatFails) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  write_file(dir.path() / "owl.vtube.json", kOwl);
  std::vector<std::string> trace;
  // ".", "..", the first file, the five calls of the writer's own listing
  // when it first writes there, the second file, then an error where the
  // end would be.
  ToolRun run =
      run_traced(dir.path(), {},
                 {{"HOTKEY_LISTER_FAULTS", "readdir:10:" + std::to_string(EIO)}}, &trace);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Error: \".\": cannot list the directory: " + reason(EIO) + "\n");
  std::vector<std::string> calls = only(trace, {"fsync", "rename"});
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls.back(), "fsync .");
}

// A failed folder flush names the folder and what failed; one the file
// system cannot do is no failure: the lists' data is on the disk already.
// (EBADF, a folder held by its path alone, is flushed another way: below.)
TEST(FolderFlush, FailureNamesTheFolderUnlessNothingCouldBeDone) {
  struct Case {
    std::string argument;
    int error;
    std::string line;  // on standard error; empty: the run succeeds
  };
  for (const Case& c : std::vector<Case>{
           {"fox.vtube.json", EIO,
            "Error: \".\": cannot flush the folder to disk: " + reason(EIO) + "\n"},
           {"d/fox.vtube.json", ENOSPC,
            "Error: \"d\": cannot flush the folder to disk: " + reason(ENOSPC) + "\n"},
           {"d/fox.vtube.json", EINVAL, ""},
           {"d/fox.vtube.json", EOPNOTSUPP, ""},
           {"d/fox.vtube.json", EBADF, ""},
       }) {
    TempDir dir;
    fs::create_directory(dir.path() / "d");
    write_file(dir.path() / c.argument, kFox);
    // The first fsync is the list's, the second the folder's.
    ToolRun run =
        run_traced(dir.path(), {c.argument},
                   {{"HOTKEY_LISTER_FAULTS", "fsync:2:" + std::to_string(c.error)}});
    EXPECT_EQ(run.exit_status, c.line.empty() ? 0 : 1) << c.error;
    EXPECT_EQ(run.err, c.line) << c.error;
    EXPECT_EQ(read_file(dir.path() / fs::path(c.argument).parent_path() /
                        "Fox_Hotkeys_List.md"),
              kFoxList);
  }
}

// A folder that may be written and entered but not read (mode 0300) is
// held by its path alone, which cannot be flushed: a flush of its whole
// file system, through a list just put there, covers its renames. The
// list is opened for writing where it may not be read, and never cut
// short; only where no list can be opened at all, or that flush fails,
// is the folder named as not flushed. Root may read any folder: the
// library refuses the folder's opening for reading as the bits would.
TEST(FolderFlush, AFolderThatCannotBeReadIsFlushedThroughItsLists) {
  struct Case {
    int models;                       // 1: fox.vtube.json, else write_ten_models
    std::string unreadable, refused;  // entries of d; refused: opened by no one
    std::string faults;
    std::vector<std::string> after;  // the flushes after the last rename
    std::string line;                // on standard error; empty: the run succeeds
  };
  const std::vector<std::string> kThroughTheList = {"fsync d",
                                                    "syncfs d/Fox_Hotkeys_List.md"};
  for (const Case& c : std::vector<Case>{
           {10, "", "", "", {"fsync d", "syncfs d/M0_Hotkeys_List.md"}, ""},
           {10,
            "",
            "M0_Hotkeys_List.md",
            "",
            {"fsync d", "syncfs d/M1_Hotkeys_List.md"},
            ""},
           {1, "Fox_Hotkeys_List.md", "", "", kThroughTheList, ""},
           {1, "", "", "syncfs:1:" + std::to_string(EIO), kThroughTheList,
            "Error: \"d\": cannot flush the folder to disk: " + reason(EIO) + "\n"},
           {1,
            "",
            "Fox_Hotkeys_List.md",
            "",
            {"fsync d"},
            "Error: \"d\": cannot flush the folder to disk: " + reason(EACCES) + "\n"},
       }) {
    TempDir dir;
    const fs::path d = dir.path() / "d";
    fs::create_directory(d);
    std::vector<std::string> arguments;
    if (c.models == 1) {
      write_file(d / "fox.vtube.json", kFox);
      arguments.push_back("d/fox.vtube.json");
    } else {
      write_ten_models(d);
      for (int i = 0; i < 10; ++i)
        arguments.push_back("d/m" + std::to_string(i) + ".vtube.json");
    }
    const std::string folder = fs::canonical(d).string();
    std::string unreadable = folder;
    if (!c.unreadable.empty()) unreadable += "," + folder + "/" + c.unreadable;
    std::vector<std::pair<std::string, std::string>> settings = {
        {"HOTKEY_LISTER_UNREADABLE", unreadable},
        {"HOTKEY_LISTER_FS_TYPE", kWholeFlush},
        {"HOTKEY_LISTER_FAULTS", c.faults}};
    if (!c.refused.empty()) {
      settings.emplace_back("HOTKEY_LISTER_LOOKUP_FAULTS",
                            folder + "/" + c.refused + ":" + std::to_string(EACCES));
    }
    std::vector<std::string> trace;
    ToolRun run = run_traced(dir.path(), arguments, settings, &trace);
    const std::string shown = c.unreadable + c.refused + c.faults;
    EXPECT_EQ(run.exit_status, c.line.empty() ? 0 : 1) << shown;
    EXPECT_EQ(run.err, c.line) << shown;
    EXPECT_EQ(count_of(run.out, "Processed"), arguments.size()) << shown;
    std::vector<std::string> calls = only(trace, {"fsync", "syncfs", "rename"});
    auto last_rename = std::find_if(
        calls.rbegin(), calls.rend(),
        [](const std::string& call) { return call.rfind("rename ", 0) == 0; });
    ASSERT_NE(last_rename, calls.rend()) << shown;
    EXPECT_EQ(std::vector<std::string>(calls.end() - (last_rename - calls.rbegin()),
                                       calls.end()),
              c.after)
        << shown;
    if (c.models == 1) {
      EXPECT_EQ(read_file(d / "Fox_Hotkeys_List.md"), kFoxList) << shown;
    }
  }
}

// Each failure on the way to a list's rename is one line naming the list,
// leaves the old list as it was and no temporary file behind.
TEST(ListWrite, EachFailureKeepsTheOldListAndLeavesNothingBehind) {
  struct Case {
    std::string faults;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {"write:1:" + std::to_string(ENOSPC), reason(ENOSPC)},
           {"fsync:1:" + std::to_string(EIO), reason(EIO)},
           {"fchown:1:" + std::to_string(EIO), reason(EIO)},
           {"fchmod:1:" + std::to_string(EIO), reason(EIO)},
           {"rename:1:" + std::to_string(EXDEV), reason(EXDEV)},
           {"rename:1:" + std::to_string(EIO) + ",unlink:1:" + std::to_string(EACCES),
            reason(EIO) + "; the temporary file \"" + kTemporary +
                "\" beside it could not be removed either: " + reason(EACCES)},
       }) {
    TempDir dir;
    write_file(dir.path() / "fox.vtube.json", kFox);
    write_file(dir.path() / "Fox_Hotkeys_List.md", "old list");
    ToolRun run = run_traced(dir.path(), {}, {{"HOTKEY_LISTER_FAULTS", c.faults}});
    EXPECT_EQ(run.exit_status, 1) << c.faults;
    EXPECT_EQ(run.out, "") << c.faults;
    EXPECT_EQ(run.err,
              "Error: \"fox.vtube.json\": cannot write \"Fox_Hotkeys_List.md\": " +
                  c.reason + "\n")
        << c.faults;
    EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), "old list") << c.faults;
    std::vector<std::string> left = {"Fox_Hotkeys_List.md", "fox.vtube.json"};
    if (c.faults.find("unlink") != std::string::npos)
      left.insert(left.begin(), kTemporary);
    EXPECT_EQ(entry_names(dir.path()), left) << c.faults;
  }
}

// The temporary file's close is checked too: the next call after its flush.
TEST(ListWrite, FailedCloseKeepsTheOldList) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  write_file(dir.path() / "Fox_Hotkeys_List.md", "old list");
  std::vector<std::string> trace;
  run_traced(dir.path(), {"fox.vtube.json"}, {}, &trace);
  std::vector<std::string> closes = only(trace, {"close"});
  auto temporary = std::find(closes.begin(), closes.end(), "close " + kTemporary);
  ASSERT_NE(temporary, closes.end());
  std::string nth = std::to_string(temporary - closes.begin() + 1);
  write_file(dir.path() / "Fox_Hotkeys_List.md", "old list");
  ToolRun run =
      run_traced(dir.path(), {"fox.vtube.json"},
                 {{"HOTKEY_LISTER_FAULTS", "close:" + nth + ":" + std::to_string(EIO)}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Error: \"fox.vtube.json\": cannot write \"Fox_Hotkeys_List.md\": " +
                         reason(EIO) + "\n");
  EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), "old list");
  EXPECT_EQ(entry_names(dir.path()),
            (std::vector<std::string>{"Fox_Hotkeys_List.md", "fox.vtube.json"}));
}

// Where the ACL cannot be kept, those it let in are not handed to the
// group instead: the group's and others' bits go. So too where the old
// list had none and the one its folder gives new files cannot be removed.
TEST(ListWrite, AnAclThatCannotBeKeptNarrowsTheMode) {
  struct Case {
    bool old_acl;  // else the folder's default ACL
    std::string faults;
  };
  for (const Case& c : std::vector<Case>{
           {true, "fsetxattr:1:" + std::to_string(EOPNOTSUPP)},
           {false, "fremovexattr:1:" + std::to_string(EIO)},
       }) {
    TempDir dir;
    write_file(dir.path() / "fox.vtube.json", kFox);
    const fs::path list = dir.path() / "Fox_Hotkeys_List.md";
    write_file(list, "old list");
    ASSERT_EQ(::chmod(list.c_str(), 0604), 0);
    const std::string acl = shared_with_one_user_acl(4242);
    if (!(c.old_acl ? set_acl(list, acl) : set_default_acl(dir.path(), acl))) {
      GTEST_SKIP() << "no POSIX ACLs here: " << std::strerror(errno);
    }
    ToolRun run = run_traced(dir.path(), {}, {{"HOTKEY_LISTER_FAULTS", c.faults}});
    EXPECT_EQ(run.exit_status, 0) << c.faults << run.err;
    EXPECT_EQ(read_file(list), kFoxList) << c.faults;
    struct stat st {};
    ASSERT_EQ(::stat(list.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.faults;
  }
}

// A temporary file with the very name the run would give its own: a
// killed run's with the same process ID (a container's tool has the same
// one every time) is removed; a live run's, in another PID namespace where
// the ID is the same, is passed over, never replaced or removed.
TEST(ListWrite, TemporaryNameOfTheSameProcessId) {
  for (bool live : {false, true}) {
    TempDir dir;
    write_file(dir.path() / "fox.vtube.json", kFox);
    write_file(dir.path() / kTemporary, "another run's");
    int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    if (live) {
      ASSERT_EQ(::flock(held, LOCK_SH), 0);
    }
    ToolRun run = run_traced(dir.path(), {}, {});
    ::close(held);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), kFoxList);
    std::vector<std::string> left = {"Fox_Hotkeys_List.md", "fox.vtube.json"};
    if (live) {
      EXPECT_EQ(read_file(dir.path() / kTemporary), "another run's");
      left.insert(left.begin(), kTemporary);
    }
    EXPECT_EQ(entry_names(dir.path()), left) << "live: " << live;
  }
}

// The command that runs a program as the first process of a PID namespace
// of its own, or none where this system does not let the tests make one.
std::vector<std::string> in_pid_namespace() {
  for (std::vector<std::string> command :
       {std::vector<std::string>{"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"},
        std::vector<std::string>{"/usr/bin/unshare", "--user", "--map-root-user", "--pid",
                                 "--fork", "--mount-proc"}}) {
    std::string line;
    for (const std::string& word : command) line += word + " ";
    if (std::system((line + "true >/dev/null 2>&1").c_str()) == 0) return command;
  }
  return {};
}

// A run in another PID namespace (a sandbox, a container on the same
// folder), where the live run's process ID names no process, leaves the
// live run's temporary files, as the lock it holds on their folder says.
TEST(StaleTemporaries, ARunInAnotherPidNamespaceLeavesALiveRunsFiles) {
  std::vector<std::string> command = in_pid_namespace();
  if (command.empty()) GTEST_SKIP() << "no PID namespace can be made here (needs root)";
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  // A live run of the test's own process ID, as the tool would name its
  // files, holding their folder as the tool does.
  const std::string live =
      ".hotkey-lister-" + host_name() + "-" + std::to_string(::getpid()) + "-0.tmp";
  write_file(dir.path() / live, "waiting for its rename");
  int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  std::vector<std::string> arguments(command.begin() + 1, command.end());
  arguments.push_back(kTool.string());
  ToolRun run = run_tool(command[0], dir.path(), arguments);
  ::close(held);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(entry_names(dir.path()),
            (std::vector<std::string>{live, "Fox_Hotkeys_List.md", "fox.vtube.json"}));
}

// As the first process of a PID namespace (a container's entry point), the
// tool is ended by a signal all the same, which the kernel would drop with
// its default action there: no list is renamed after it, and none of its
// temporary files remains.
TEST(PowerCut, AnInterruptEndsTheFirstProcessOfAPidNamespace) {
  std::vector<std::string> command = in_pid_namespace();
  if (command.empty()) GTEST_SKIP() << "no PID namespace can be made here (needs root)";
  TempDir dir;
  std::vector<std::string> lists = write_ten_models(dir.path());
  for (const std::string& list : lists) write_file(dir.path() / list, "old");
  ToolRun run = run_traced(
      dir.path(), {}, {{"HOTKEY_LISTER_RAISE", "rename:3:" + std::to_string(SIGTERM)}},
      nullptr, {}, command);
  // The status a shell gives a run that SIGTERM ended, and no line of lists
  // failing after it.
  EXPECT_EQ(run.exit_status, 128 + SIGTERM);
  EXPECT_EQ(run.err, "");
  int replaced = 0;
  for (const std::string& list : lists) replaced += read_file(dir.path() / list) != "old";
  EXPECT_EQ(replaced, 2);
  EXPECT_EQ(entry_names(dir.path()).size(), 20u);  // no temporary file left
}

// An input swapped for a FIFO between its check and its opening is found
// out after the opening, and never read.
TEST(InputRecheck, AnEntrySwappedForAFifoIsRefusedAfterOpening) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  ToolRun run = run_traced(dir.path(), {"fox.vtube.json"},
                           {{"HOTKEY_LISTER_FIFO_AT", "fox.vtube.json"}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Error: \"fox.vtube.json\": a FIFO, not a regular file\n");
  EXPECT_EQ(run.out, "");
}

// Over the file size limit, the list's write fails with the system's
// reason instead of the signal ending the run.
TEST(ListWrite, FileSizeLimitIsOneLine) {
  TempDir dir;
  std::string hotkeys;
  for (int i = 0; i < 200; ++i) {
    hotkeys += std::string(i ? "," : "") + R"({"Name": "Wave)" + std::to_string(i) +
               R"(", "Action": "Greet", "Triggers": ["Q"]})";
  }
  write_file(dir.path() / "fox.vtube.json",
             R"({"Name": "Fox", "Hotkeys": [)" + hotkeys + "]}");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 2000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ToolRun run = run_traced(dir.path(), {}, {});
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Error: \"fox.vtube.json\": cannot write \"Fox_Hotkeys_List.md\": " +
                         reason(EFBIG) + "\n");
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"fox.vtube.json"});
}

// A re-run that finds its list as it would write it leaves the file alone:
// no new file, no rename; only its time is set. It is still flushed, with
// its folder: it may be the copy of a run killed before its flush.
TEST(Rerun, AnUnchangedListIsOnlyTouched) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  write_file(dir.path() / "Fox_Hotkeys_List.md", kFoxList);
  std::vector<std::string> trace;
  ToolRun run = run_traced(dir.path(), {}, {}, &trace);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(only(trace, {"fsync", "rename", "futimens"}),
            (std::vector<std::string>{"futimens Fox_Hotkeys_List.md",
                                      "fsync Fox_Hotkeys_List.md", "fsync ."}));
  // One that cannot be touched is replaced instead.
  run = run_traced(dir.path(), {},
                   {{"HOTKEY_LISTER_FAULTS", "futimens:1:" + std::to_string(EPERM)}},
                   &trace);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(only(trace, {"rename"}).size(), 1u);
  EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), kFoxList);
}

// --check reads what a run reads and changes nothing: no file made, named,
// removed, touched or flushed, whether a list is current, stale or
// missing.
TEST(Check, MakesNoCallThatChangesAFile) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  write_file(dir.path() / "Fox_Hotkeys_List.md", kFoxList);
  write_file(dir.path() / "owl.vtube.json", kOwl);
  write_file(dir.path() / "Owl_Hotkeys_List.md", "stale");
  write_file(dir.path() / "cat.vtube.json", R"({"Name": "Cat"})");
  const std::vector<std::string> changing = {"create", "rename",    "unlink", "futimens",
                                             "fsync",  "fdatasync", "syncfs", "fchmod",
                                             "fchown", "fsetxattr"};
  std::vector<std::string> trace;
  ToolRun run = run_traced(dir.path(), {"--check"}, {}, &trace);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(sorted(lines_of(run.out)),
            (std::vector<std::string>{
                "Stale \"cat.vtube.json\": \"Cat_Hotkeys_List.md\" is missing",
                "Stale \"owl.vtube.json\": \"Owl_Hotkeys_List.md\" would change"}));
  EXPECT_EQ(only(trace, changing), std::vector<std::string>{});
  // The same run without --check makes them, as the trace shows.
  run = run_traced(dir.path(), {}, {}, &trace);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(only(trace, changing), std::vector<std::string>{});
}

}  // namespace

namespace {

std::string processed(const std::string& input, const std::string& list) {
  return "Processed \"" + input + "\" and output to \"" + list + "\"";
}

std::string model(const std::string& title) {
  return R"({"Name": ")" + title +
         R"(", "Hotkeys": [{"Name": "Wave", "Action": "Greet", "Triggers": ["Q"]}]})";
}

// A walk that goes round a circle writes megabytes of lines in seconds:
// it is ended long before that matters, and shown by its start.
const RunLimits kWalkLimits{60, 0, 16ul << 20};
std::string start_of(const std::string& text) {
  return text.substr(0, 600);
}

// A folder that is the folder above it again (mounted inside itself, as
// the stat calls show it) is not entered: the walk ends, and nothing in
// it is read.
TEST(Walk, AFolderThatIsItsParentAgainIsNotEntered) {
  TempDir dir;
  fs::create_directories(dir.path() / "Top" / "Inner");
  fs::create_directories(dir.path() / "Top" / "Owl");
  write_file(dir.path() / "Top" / "fox.vtube.json", kFox);
  write_file(dir.path() / "Top" / "Owl" / "owl.vtube.json", kOwl);
  write_file(dir.path() / "Top" / "Inner" / "chick.vtube.json", model("Chick"));
  const std::string inner = (fs::canonical(dir.path()) / "Top" / "Inner").string();
  ToolRun run =
      run_traced(dir.path(), {"-r", "Top"}, {{"HOTKEY_LISTER_SAME_AS_PARENT", inner}},
                 nullptr, kWalkLimits);
  EXPECT_EQ(run.exit_status, 0) << start_of(run.err);
  EXPECT_EQ(start_of(run.err), "");
  ASSERT_LT(run.out.size(), 1000u) << "the walk went round: " << start_of(run.out);
  EXPECT_EQ(sorted(lines_of(run.out)),
            sorted({processed("Top/fox.vtube.json", "Top/Fox_Hotkeys_List.md"),
                    processed("Top/Owl/owl.vtube.json", "Top/Owl/Owl_Hotkeys_List.md")}));
  EXPECT_FALSE(fs::exists(dir.path() / "Top" / "Inner" / "Chick_Hotkeys_List.md"));
}

// In a folder that can be listed but not entered, a symbolic link needs
// no look: links are never followed, and the listing says it is one. So
// it is no error, and the run ends as if it were not there.
TEST(Walk, ALinkInAFolderThatCannotBeEnteredIsNoError) {
  struct Case {
    bool with_model;  // a model beside the link, which cannot be read
  };
  for (const Case& c : std::vector<Case>{{false}, {true}}) {
    TempDir dir;
    const fs::path shut = dir.path() / "Models" / "Shut";
    fs::create_directories(shut);
    fs::create_directories(dir.path() / "Models" / "Fox");
    write_file(dir.path() / "Models" / "Fox" / "fox.vtube.json", kFox);
    fs::create_directory_symlink("../Fox", shut / "ToFox");
    if (c.with_model) write_file(shut / "owl.vtube.json", kOwl);
    fs::permissions(shut, fs::perms::owner_read);
    // Root's look-ups pass the permission bits: they are failed as the
    // bits would fail anyone else's.
    std::vector<std::pair<std::string, std::string>> settings;
    if (running_as_root()) {
      settings.emplace_back("HOTKEY_LISTER_LOOKUP_FAULTS",
                            (fs::canonical(dir.path()) / "Models" / "Shut").string() +
                                "/:" + std::to_string(EACCES));
    }
    ToolRun run =
        run_traced(dir.path(), {"-r", "Models"}, settings, nullptr, kWalkLimits);
    fs::permissions(shut, fs::perms::owner_all);
    EXPECT_EQ(run.exit_status, c.with_model ? 1 : 0) << c.with_model << run.err;
    EXPECT_EQ(
        run.out,
        processed("Models/Fox/fox.vtube.json", "Models/Fox/Fox_Hotkeys_List.md") + "\n");
    EXPECT_EQ(run.err,
              c.with_model
                  ? "Error: \"Models/Shut/owl.vtube.json\": " + reason(EACCES) + "\n"
                  : "")
        << c.with_model;
  }
}

// Only a list put in place replaced anything: the next list of its title
// names no file whose list failed.
TEST(SameTitle, AListThatFailedIsNotNamedAsReplaced) {
  const std::string x =
      R"({"Name": "Fox", "Hotkeys": [{"Name": "X", "Action": "Greet", "Triggers": ["Q"]}]})";
  const std::string y =
      R"({"Name": "Fox", "Hotkeys": [{"Name": "Y", "Action": "Greet", "Triggers": ["Q"]}]})";
  const std::string y_list =
      "# Fox\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Y | Q |\n\n";
  // x's list is the first flushed and the first renamed; each list is
  // flushed by itself.
  for (const std::string& faults : std::vector<std::string>{
           "rename:1:" + std::to_string(EIO), "fsync:1:" + std::to_string(EIO)}) {
    TempDir dir;
    write_file(dir.path() / "x.vtube.json", x);
    write_file(dir.path() / "y.vtube.json", y);
    // The list an earlier run left, which x's would have replaced.
    write_file(dir.path() / "Fox_Hotkeys_List.md", "old list");
    ToolRun run = run_traced(dir.path(), {"x.vtube.json", "y.vtube.json"},
                             {{"HOTKEY_LISTER_FAULTS", faults},
                              {"HOTKEY_LISTER_FS_TYPE", kUnknownFileSystem}});
    EXPECT_EQ(run.exit_status, 1) << faults;
    EXPECT_EQ(run.out, processed("y.vtube.json", "Fox_Hotkeys_List.md") + "\n") << faults;
    EXPECT_EQ(run.err, "Error: \"x.vtube.json\": cannot write \"Fox_Hotkeys_List.md\": " +
                           reason(EIO) + "\n")
        << faults;
    EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), y_list) << faults;
  }
}

// A list found as it would be written is flushed like a new one; a flush
// that fails fails it, as it would a new list.
TEST(Rerun, AnUnchangedListWhoseFlushFailsIsAnError) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  write_file(dir.path() / "Fox_Hotkeys_List.md", kFoxList);
  // The list's fsync comes before its folder's.
  ToolRun run = run_traced(dir.path(), {},
                           {{"HOTKEY_LISTER_FAULTS", "fsync:1:" + std::to_string(EIO)},
                            {"HOTKEY_LISTER_FS_TYPE", kUnknownFileSystem}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: \"fox.vtube.json\": cannot write \"Fox_Hotkeys_List.md\": " +
                         reason(EIO) + "\n");
  EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), kFoxList);
}

// Folders on two file systems may have one inode number: a folder is
// known by its device and inode together, so both are handled.
TEST(FolderIdentity, FoldersThatShareAnInodeOnTwoDevicesAreTwo) {
  TempDir dir;
  fs::create_directories(dir.path() / "A");
  fs::create_directories(dir.path() / "B");
  write_file(dir.path() / "A" / "fox.vtube.json", kFox);
  write_file(dir.path() / "B" / "owl.vtube.json", kOwl);
  ToolRun run =
      run_traced(dir.path(), {"A", "B"}, {{"HOTKEY_LISTER_FOLDERS_SHARE_INODE", "1"}});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, processed("A/fox.vtube.json", "A/Fox_Hotkeys_List.md") + "\n" +
                         processed("B/owl.vtube.json", "B/Owl_Hotkeys_List.md") + "\n");
  EXPECT_EQ(read_file(dir.path() / "A" / "Fox_Hotkeys_List.md"), kFoxList);
  EXPECT_TRUE(fs::exists(dir.path() / "B" / "Owl_Hotkeys_List.md"));
  EXPECT_FALSE(fs::exists(dir.path() / "B" / "Fox_Hotkeys_List.md"));
}

// Where the listing does not tell an entry's kind, the entry is looked
// at; one that cannot be is a line naming it, never passed over in
// silence (it may be a folder, whose files would be left out).
TEST(Walk, AnEntryOfUnknownKindThatCannotBeLookedAtIsOneLine) {
  TempDir dir;
  fs::create_directories(dir.path() / "Models" / "Inner");
  write_file(dir.path() / "Models" / "fox.vtube.json", kFox);
  write_file(dir.path() / "Models" / "Inner" / "owl.vtube.json", kOwl);
  const std::string inner = (fs::canonical(dir.path()) / "Models" / "Inner").string();
  ToolRun run =
      run_traced(dir.path(), {"-r", "Models"},
                 {{"HOTKEY_LISTER_UNKNOWN_TYPES", "1"},
                  {"HOTKEY_LISTER_LOOKUP_FAULTS", inner + ":" + std::to_string(EIO)}},
                 nullptr, kWalkLimits);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out,
            processed("Models/fox.vtube.json", "Models/Fox_Hotkeys_List.md") + "\n");
  std::vector<std::string> errors = lines_of(run.err);
  ASSERT_EQ(errors.size(), 1u) << run.err;
  EXPECT_EQ(errors[0].rfind("Error: \"Models/Inner\": ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find(reason(EIO)), std::string::npos) << errors[0];
}

// A file whose size the system reports as 0 (FUSE, synthetic file
// systems), read a few hundred bytes at a time, is read to its end.
TEST(Reading, AFileOfUnknownSizeIsReadWhole) {
  TempDir dir;
  std::string hotkeys, rows;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "Wave" + std::to_string(i);
    hotkeys += std::string(i ? ", " : "") + R"({"Name": ")" + name +
               R"(", "Action": "Greet", "Triggers": ["Q"]})";
    rows += "| " + name + " | Q |\n";
  }
  write_file(dir.path() / "fox.vtube.json",
             R"({"Name": "Fox", "Hotkeys": [)" + hotkeys + "]}");
  ToolRun run =
      run_traced(dir.path(), {"fox.vtube.json"},
                 {{"HOTKEY_LISTER_NO_SIZE", "1"}, {"HOTKEY_LISTER_READ_AT_MOST", "300"}});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"),
            "# Fox\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n" + rows + "\n");
}

// An interrupt finds every temporary file waiting, however many batches
// came before: here a folder of 600 lists after one of 430, so the places
// that hold the names to remove come round again within a batch.
TEST(PowerCut, AnInterruptInALaterBatchLeavesNoTemporaryFile) {
  TempDir dir;
  for (const auto& [folder, count] :
       {std::pair<std::string, int>{"pre", 430}, {"big", 600}}) {
    fs::create_directories(dir.path() / folder);
    for (int i = 0; i < count; ++i) {
      write_file(dir.path() / folder / ("m" + std::to_string(i) + ".vtube.json"),
                 "{\"Name\": \"M" + std::to_string(i) + "\"}");
    }
  }
  // The 598th list of big/: in its second batch of 512.
  const int create = 430 + 597 + 1;
  ToolRun run = run_traced(dir.path(), {"pre", "big"},
                           {{"HOTKEY_LISTER_RAISE", "create:" + std::to_string(create) +
                                                        ":" + std::to_string(SIGTERM)}},
                           nullptr, kWalkLimits);
  EXPECT_EQ(run.exit_status, -1) << "not interrupted: " << start_of(run.err);
  for (const char* folder : {"pre", "big"}) {
    std::vector<std::string> left;
    for (const std::string& name : entry_names(dir.path() / folder)) {
      if (name.rfind(".hotkey-lister-", 0) == 0) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << folder;
  }
}

}  // namespace

namespace {

// A batch of lists waits about a second at most: with every read made
// slow, the lines of the first files go out before the last file is
// opened, though the batch could hold them all.
TEST(Batch, LinesWaitAboutASecondAtMost) {
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back("m" + std::to_string(i) + ".vtube.json");
    write_file(dir.path() / names.back(), R"({"Name": "M)" + std::to_string(i) + R"("})");
  }
  std::vector<std::string> trace;
  ToolRun run = run_traced(dir.path(), names, {{"HOTKEY_LISTER_READ_DELAY_MS", "400"}},
                           &trace, RunLimits{60, 0, 0});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // Lines go to a file outside the folder: the one write named by its
  // whole path.
  auto line_write = std::find_if(trace.begin(), trace.end(), [](const std::string& call) {
    return call.rfind("write /", 0) == 0;
  });
  auto last_open =
      std::find_if(trace.begin(), trace.end(), [&names](const std::string& call) {
        return call.find(names.back()) != std::string::npos;
      });
  ASSERT_NE(line_write, trace.end());
  ASSERT_NE(last_open, trace.end());
  EXPECT_LT(line_write - trace.begin(), last_open - trace.begin());
  EXPECT_EQ(count_of(run.out, "Processed"), names.size());
}

}  // namespace
