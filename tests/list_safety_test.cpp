// What a list may replace: never an input of the same run; an unchanged
// list keeps its file and is only touched.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/interrupt.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = HOTKEY_LISTER_BINARY;

const std::string kOwl = R"({"Name": "Owl"})";

const std::string kFoxList =
    "# Fox\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Wave | Q |\n\n";

std::size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) -
                                  lines.begin());
}

// A file named like its own list, a later argument, or a hard link to the
// input: the list would destroy an input of the run, so it is not written.
TEST(InputsAreKept, AListNeverReplacesAFileTheRunReads) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"Owl_Hotkeys_List.md"},
            "Error: \"Owl_Hotkeys_List.md\": cannot write \"Owl_Hotkeys_List.md\": it is "
            "an "
            "input of this run\n"},
           {{"owl.json", "Owl_Hotkeys_List.md"},
            "Error: \"owl.json\": cannot write \"Owl_Hotkeys_List.md\": it is an input "
            "of "
            "this run\n"
            "Error: \"Owl_Hotkeys_List.md\": cannot write \"Owl_Hotkeys_List.md\": it is "
            "an "
            "input of this run\n"},
       }) {
    TempDir dir;
    write_file(dir.path() / "Owl_Hotkeys_List.md", kOwl);
    write_file(dir.path() / "owl.json", kOwl);
    ToolRun run = run_tool(kTool, dir.path(), c.arguments);
    EXPECT_EQ(run.exit_status, 1) << c.arguments[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(read_file(dir.path() / "Owl_Hotkeys_List.md"), kOwl);
  }

  // A folder scanned: the input's other name is found by its identity.
  TempDir dir;
  write_file(dir.path() / "owl.vtube.json", kOwl);
  fs::create_hard_link(dir.path() / "owl.vtube.json", dir.path() / "Owl_Hotkeys_List.md");
  ToolRun run = run_tool(kTool, dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      run.err,
      "Error: \"owl.vtube.json\": cannot write \"Owl_Hotkeys_List.md\": it is an input "
      "of this run\n");
  EXPECT_EQ(read_file(dir.path() / "owl.vtube.json"), kOwl);
  // Still one file with two names.
  write_file(dir.path() / "Owl_Hotkeys_List.md", "changed");
  EXPECT_EQ(read_file(dir.path() / "owl.vtube.json"), "changed");
}

// A re-run keeps a list that already holds what it would write (its file
// stays: a second name for it still reaches it) and gives it a new
// modification time; a list that differs, or a link, is replaced.
TEST(Rerun, AnUnchangedListKeepsItsFileButIsTouched) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  const fs::path list = dir.path() / "Fox_Hotkeys_List.md";
  const fs::path alias = dir.path() / "alias.md";
  struct Case {
    std::string old_text;
    bool kept;
  };
  for (const Case& c : std::vector<Case>{
           {as_text_file(kFoxList), true},
           {as_text_file(kFoxList) + "\n", false},
           {as_text_file(kFoxList).substr(0, 20), false},
           {"", false},
           {as_text_file(kFoxList.substr(0, kFoxList.size() - 2) + "R |\n\n"), false},
       }) {
    fs::remove(alias);
    write_file(list, c.old_text);
    fs::create_hard_link(list, alias);
    const auto past = fs::last_write_time(list) - std::chrono::hours(2);
    fs::last_write_time(list, past);
    ToolRun run = run_tool(kTool, dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Processed \"fox.vtube.json\" and output to \"Fox_Hotkeys_List.md\"\n");
    EXPECT_EQ(read_file(list), as_text_file(kFoxList)) << c.old_text;
    EXPECT_EQ(read_file(alias), c.kept ? as_text_file(kFoxList) : c.old_text);
    EXPECT_GT(fs::last_write_time(list), past + std::chrono::hours(1)) << c.old_text;
    // Still one file with two names, or two files.
    write_file(alias, "changed");
    EXPECT_EQ(read_file(list), c.kept ? "changed" : as_text_file(kFoxList)) << c.old_text;
  }
  if (kWindows) return;  // symbolic links need a privilege there
  fs::remove(list);
  fs::remove(alias);
  write_file(alias, as_text_file(kFoxList));
  fs::create_symlink("alias.md", list);
  ToolRun run = run_tool(kTool, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(fs::symlink_status(list).type(), fs::file_type::regular);
  EXPECT_EQ(read_file(list), as_text_file(kFoxList));
}

}  // namespace

namespace {

// Two models of one title in one folder, each with a hotkey of its own.
const std::string kSameX =
    R"({"Name": "Same", "Hotkeys": [{"Name": "X", "Action": "Greet", "Triggers": ["Q"]}]})";
const std::string kSameY =
    R"({"Name": "Same", "Hotkeys": [{"Name": "Y", "Action": "Greet", "Triggers": ["Q"]}]})";
const std::string kSameYList =
    "# Same\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Y | Q |\n\n";

// The later of two files with one title wins, however the folder is
// spelled: its list is found by the folder's identity, so it replaces the
// earlier one's (or finds the old list of its own unchanged) and never
// loses to it; a line says which list it replaced, and the run succeeds.
TEST(SameTitle, TheLaterFileWinsHoweverItsFolderIsSpelled) {
  if (kWindows) GTEST_SKIP() << "the spellings are POSIX paths and a symbolic link";
  for (const std::string spelling : {"A/", "./A/", "A/../A/", "L/", "ABSOLUTE/"}) {
    TempDir dir;
    fs::create_directory(dir.path() / "A");
    fs::create_directory_symlink("A", dir.path() / "L");
    write_file(dir.path() / "A" / "x.vtube.json", kSameX);
    write_file(dir.path() / "A" / "y.vtube.json", kSameY);
    const std::string folder =
        spelling == "ABSOLUTE/" ? (dir.path() / "A").string() + "/" : spelling;
    // y's list is on disk already, as an earlier run left it.
    ASSERT_EQ(run_tool(kTool, dir.path(), {"A/y.vtube.json"}).exit_status, 0);
    ToolRun run =
        run_tool(kTool, dir.path(), {"A/x.vtube.json", folder + "y.vtube.json"});
    EXPECT_EQ(run.exit_status, 0) << spelling << run.err;
    EXPECT_EQ(read_file(dir.path() / "A" / "Same_Hotkeys_List.md"), kSameYList)
        << spelling;
    EXPECT_EQ(run.out,
              "Processed \"A/x.vtube.json\" and output to \"A/Same_Hotkeys_List.md\"\n"
              "Processed \"" +
                  folder + "y.vtube.json\" and output to \"" + folder +
                  "Same_Hotkeys_List.md\"\n")
        << spelling;
    EXPECT_EQ(run.err, "Note: \"" + folder + "y.vtube.json\": its list \"" + folder +
                           "Same_Hotkeys_List.md\" replaces the one written for "
                           "\"A/x.vtube.json\" (same title)\n")
        << spelling;
  }
}

// The lines that say a list replaced one written earlier in the run.
std::vector<std::string> replacement_lines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.find("replaces the one written for") != std::string::npos)
      lines.push_back(line);
  }
  return lines;
}

// One file reached twice, by two spellings of its folder or as a file
// and as a member of its folder, is one input: its list replaces nothing
// but its own, and no line says it replaced another's.
TEST(SameTitle, OneFileReachedTwiceReplacesNothing) {
  struct Case {
    std::string in;  // where the tool runs, in the test's folder
    std::vector<std::string> arguments;
  };
  for (const Case& c : std::vector<Case>{
           {"A", {"fox.vtube.json", "fox.vtube.json"}},
           {"", {"A", "./A"}},
           {"", {"-r", ".", "A"}},
           {"", {"A", "A/fox.vtube.json"}},
           {"", {"A/fox.vtube.json", "A"}},
       }) {
    TempDir dir;
    fs::create_directory(dir.path() / "A");
    write_file(dir.path() / "A" / "fox.vtube.json", kFox);
    ToolRun run = run_tool(kTool, dir.path() / c.in, c.arguments);
    const std::string shown = c.arguments[0] + " " + c.arguments[1];
    EXPECT_EQ(run.exit_status, 0) << shown << run.err;
    EXPECT_EQ(replacement_lines(run.err), std::vector<std::string>{}) << shown;
    EXPECT_EQ(read_file(dir.path() / "A" / "Fox_Hotkeys_List.md"), as_text_file(kFoxList))
        << shown;
  }
}

// The same through a folder mounted at a second path: one folder, one
// file.
TEST(SameTitle, OneFolderAtTwoMountsReplacesNothing) {
  TempDir dir;
  fs::create_directory(dir.path() / "A");
  fs::create_directory(dir.path() / "B");
  write_file(dir.path() / "A" / "fox.vtube.json", kFox);
  BindMount twice(dir.path() / "A", dir.path() / "B");
  if (!twice.mounted())
    GTEST_SKIP() << "no second path to the folder: " << twice.why_not();
  ToolRun run = run_tool(kTool, dir.path(), {"A", "B"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(replacement_lines(run.err), std::vector<std::string>{});
  EXPECT_EQ(read_file(dir.path() / "A" / "Fox_Hotkeys_List.md"), kFoxList);
}

// Of three files with one title, each later one's line names the one
// just before it, whose list it replaced.
TEST(SameTitle, EachLineNamesTheListJustBefore) {
  const std::string kSameZ =
      R"({"Name": "Same", "Hotkeys": [{"Name": "Z", "Action": "Greet", "Triggers": ["Q"]}]})";
  TempDir dir;
  write_file(dir.path() / "x.vtube.json", kSameX);
  write_file(dir.path() / "y.vtube.json", kSameY);
  write_file(dir.path() / "z.vtube.json", kSameZ);
  ToolRun run =
      run_tool(kTool, dir.path(), {"x.vtube.json", "y.vtube.json", "z.vtube.json"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> lines = replacement_lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  // Each names the file it is about first, then the earlier one.
  for (const auto& [line, later, earlier] :
       {std::tuple<std::string, std::string, std::string>{lines[0], "y", "x"},
        {lines[1], "z", "y"}}) {
    std::size_t about = line.find("\"" + later + ".vtube.json\"");
    std::size_t named = line.find("\"" + earlier + ".vtube.json\"");
    EXPECT_NE(about, std::string::npos) << line;
    EXPECT_NE(named, std::string::npos) << line;
    EXPECT_LT(about, named) << line;
    for (const char* other : {"x", "y", "z"}) {
      if (other == later || other == earlier) continue;
      EXPECT_EQ(line.find("\"" + std::string(other) + ".vtube.json\""), std::string::npos)
          << line;
    }
  }
  EXPECT_EQ(
      read_file(dir.path() / "Same_Hotkeys_List.md"),
      as_text_file(
          "# Same\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Z | Q |\n\n"));
}

// A file named after a folder is still an input from the start: the
// folder's file whose list would replace it is refused, and the named
// file is read as it was; also when another folder comes between, whose
// turn puts the first folder's lists in place.
TEST(InputsAreKept, AFileNamedAfterItsFolderIsAnInput) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"A", "A/Fox_Hotkeys_List.md"},
           {"A", "B", "A/Fox_Hotkeys_List.md"},
       }) {
    TempDir dir;
    fs::create_directory(dir.path() / "A");
    fs::create_directory(dir.path() / "B");
    write_file(dir.path() / "A" / "fox.vtube.json", kFox);
    write_file(dir.path() / "A" / "Fox_Hotkeys_List.md", kOwl);
    ToolRun run = run_tool(kTool, dir.path(), arguments);
    const std::string shown = arguments[1];
    // The folder's entries are joined to it as the platform joins names.
    const std::string in_a = kWindows ? "A\\" : "A/";
    EXPECT_EQ(run.exit_status, 1) << shown;
    EXPECT_EQ(run.err, "Error: \"" + in_a + "fox.vtube.json\": cannot write \"" + in_a +
                           "Fox_Hotkeys_List.md\": it is an input of this run\n")
        << shown;
    EXPECT_EQ(run.out, "Processed \"A/Fox_Hotkeys_List.md\" and output to \"" + in_a +
                           "Owl_Hotkeys_List.md\"\n")
        << shown;
    EXPECT_EQ(read_file(dir.path() / "A" / "Fox_Hotkeys_List.md"), kOwl) << shown;
    EXPECT_EQ(read_file(dir.path() / "A" / "Owl_Hotkeys_List.md"),
              as_text_file("# Owl\n\n"))
        << shown;
  }
}

// A run goes as if each list were put in place as soon as it is written,
// however lists are batched; a file found in a folder is an input from
// when it is reached. So a link in another folder to a list written
// before it is reached reads that list: Markdown, which fails to parse.
TEST(InputsAreKept, ALinkReachedAfterTheListItLeadsToReadsTheList) {
  if (kWindows) GTEST_SKIP() << "making symbolic links on Windows takes a privilege";
  TempDir dir;
  fs::create_directory(dir.path() / "A");
  fs::create_directory(dir.path() / "B");
  write_file(dir.path() / "A" / "fox.vtube.json", kFox);
  write_file(dir.path() / "A" / "Fox_Hotkeys_List.md", kOwl);
  fs::create_symlink("../A/Fox_Hotkeys_List.md", dir.path() / "B" / "z.vtube.json");
  ToolRun run = run_tool(kTool, dir.path(), {"A", "B"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out,
            "Processed \"A/fox.vtube.json\" and output to \"A/Fox_Hotkeys_List.md\"\n");
  std::vector<std::string> errors = lines_of(run.err);
  ASSERT_EQ(errors.size(), 1u) << run.err;
  EXPECT_EQ(errors[0].rfind("Error: \"B/z.vtube.json\": ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[0].find("input of this run"), std::string::npos) << errors[0];
  EXPECT_EQ(read_file(dir.path() / "A" / "Fox_Hotkeys_List.md"), kFoxList);
  EXPECT_EQ(entry_names(dir.path() / "B"), std::vector<std::string>{"z.vtube.json"});
}

// The same within one folder, where the lists wait in one batch: of a
// model and a link to its list (which holds another model), whichever is
// reached first decides. The model first: its list is put in place, and
// the link reads it and fails to parse. The link first: it is an input,
// its own list is written, and the model's list may not replace it.
TEST(InputsAreKept, InOneFolderWhicheverIsReachedFirstDecides) {
  if (kWindows) GTEST_SKIP() << "making symbolic links on Windows takes a privilege";
  TempDir dir;
  const int kPairs = 20;
  auto title = [](const std::string& kind, int i) { return kind + std::to_string(i); };
  // Made in both orders, as some file systems list newest first.
  for (int i = 0; i < kPairs; ++i) {
    auto make_model = [&] {
      write_file(dir.path() / ("a" + std::to_string(i) + ".vtube.json"),
                 R"({"Name": ")" + title("Fox", i) + R"("})");
    };
    auto make_link = [&] {
      write_file(dir.path() / (title("Fox", i) + "_Hotkeys_List.md"),
                 R"({"Name": ")" + title("Owl", i) + R"("})");
      fs::create_symlink(title("Fox", i) + "_Hotkeys_List.md",
                         dir.path() / ("z" + std::to_string(i) + ".vtube.json"));
    };
    if (i % 2 == 0) {
      make_model();
      make_link();
    } else {
      make_link();
      make_model();
    }
  }
  // Both streams in one, in the order the lines come.
  ToolRun run =
      run_tool("/bin/sh", dir.path(), {"-c", "exec \"$0\" 2>&1", kTool.string()});
  EXPECT_EQ(run.exit_status, 1);
  std::vector<std::string> lines = lines_of(run.out);
  int model_first = 0;
  for (int i = 0; i < kPairs; ++i) {
    const std::string model = "\"a" + std::to_string(i) + ".vtube.json\"";
    const std::string link = "\"z" + std::to_string(i) + ".vtube.json\"";
    std::vector<std::string> about_model, about_link;
    for (const std::string& line : lines) {
      if (line.find(model) != std::string::npos) about_model.push_back(line);
      if (line.find(link) != std::string::npos) about_link.push_back(line);
    }
    ASSERT_EQ(about_model.size(), 1u) << run.out;
    ASSERT_EQ(about_link.size(), 1u) << run.out;
    const std::string fox_list = title("Fox", i) + "_Hotkeys_List.md";
    const std::string owl_list = title("Owl", i) + "_Hotkeys_List.md";
    bool model_reached_first =
        index_of(lines, about_model[0]) < index_of(lines, about_link[0]);
    if (model_reached_first) {
      ++model_first;
      EXPECT_EQ(about_model[0],
                "Processed " + model + " and output to \"" + fox_list + "\"");
      EXPECT_EQ(about_link[0].rfind("Error: " + link + ": ", 0), 0u) << about_link[0];
      EXPECT_EQ(about_link[0].find("input of this run"), std::string::npos)
          << about_link[0];
      EXPECT_EQ(read_file(dir.path() / fox_list),
                as_text_file("# " + title("Fox", i) + "\n\n"));
      EXPECT_FALSE(fs::exists(dir.path() / owl_list)) << owl_list;
    } else {
      EXPECT_EQ(about_link[0],
                "Processed " + link + " and output to \"" + owl_list + "\"");
      EXPECT_EQ(about_model[0], "Error: " + model + ": cannot write \"" + fox_list +
                                    "\": it is an input of this run");
      EXPECT_EQ(read_file(dir.path() / fox_list),
                R"({"Name": ")" + title("Owl", i) + R"("})");
      EXPECT_EQ(read_file(dir.path() / owl_list),
                as_text_file("# " + title("Owl", i) + "\n\n"));
    }
  }
  // Both orders came up, or the test showed only one of the two.
  EXPECT_GT(model_first, 0);
  EXPECT_LT(model_first, kPairs);
}

// A file reached through a link to an earlier file's list reads that
// list, as it would if each list were put in place the moment it is
// written, whatever the batch: the list still waiting for its rename when
// the link is opened is put in place first. The model is named first,
// then its folder is scanned, so its list waits while the links are read.
TEST(InputsAreKept, AFileReachedThroughALinkToAnEarlierListReadsThatList) {
  if (kWindows) GTEST_SKIP() << "making symbolic links on Windows takes a privilege";
  TempDir dir;
  fs::create_directory(dir.path() / "A");
  write_file(dir.path() / "A" / "fox.vtube.json", kFox);
  write_file(dir.path() / "A" / "Fox_Hotkeys_List.md", kOwl);
  for (int i = 0; i < 20; ++i) {
    fs::create_symlink("Fox_Hotkeys_List.md",
                       dir.path() / "A" / ("z" + std::to_string(i) + ".vtube.json"));
  }
  ToolRun run = run_tool(kTool, dir.path(), {"A/fox.vtube.json", "A"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(read_file(dir.path() / "A" / "Fox_Hotkeys_List.md"), kFoxReport);
  EXPECT_EQ(run.out.rfind("Processed \"A/fox.vtube.json\" and output to "
                          "\"A/Fox_Hotkeys_List.md\"\n",
                          0),
            0u)
      << run.out;
  // Each link now leads to a Markdown list, which is no JSON.
  EXPECT_EQ(count_of(run.err, ".vtube.json\": parse error at line 1, column 1: "), 20u)
      << run.err;
  EXPECT_EQ(count_of(run.out, "Owl"), 0u) << run.out;
}

// However few files a process may have open, every valid file is listed:
// no list waiting for its rename holds a descriptor. More files than a
// batch holds, or an interrupt can remove at once: each batch frees its
// places.
TEST(OpenFileLimit, ManyFilesUnderTwelveDescriptors) {
  if (kWindows) GTEST_SKIP() << "a limit on open files is POSIX's";
  TempDir dir;
  const int files = 2 * kMaxTemporaryFiles + 22;
  for (int i = 0; i < files; ++i) {
    write_file(dir.path() / ("m" + std::to_string(i) + ".vtube.json"),
               R"({"Name": "M)" + std::to_string(i) + R"("})");
  }
  // The sanitizers' runtime opens a pipe of its own to check memory it
  // reports on: under it the tool gets four descriptors more.
#ifdef __SANITIZE_ADDRESS__
  const std::string limit = "16";
#else
  const std::string limit = "12";
#endif
  ToolRun run =
      run_tool("/bin/sh", dir.path(),
               {"-c", "ulimit -n " + limit + " && exec \"$0\"", kTool.string()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(entry_names(dir.path()).size(), 2u * files);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), files);
}

// This machine's name, as the tool names its temporary files with it.
std::string this_host() {
#ifdef _WIN32
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name, size) : "";
#else
  struct utsname names;
  return ::uname(&names) == 0 ? names.nodename : "";
#endif
}

unsigned long this_process() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

// The temporary files `names` in `folder` held as a live run holds its own
// while this lives, by the test's process: on POSIX by a run's lock on the
// folder, on Windows by a handle to each, holding the lock a run takes on
// its own.
class HeldAsALiveRun {
 public:
  HeldAsALiveRun(const fs::path& folder, const std::vector<std::string>& names) {
#ifdef _WIN32
    for (const std::string& name : names) {
      HANDLE file = CreateFileW((folder / name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE || lock_as_a_run_would(file) != 0) {
        ADD_FAILURE() << name << " not held: " << GetLastError();
      }
      files_.push_back(file);
    }
#else
    (void)names;
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0 || ::flock(folder_, LOCK_SH) != 0) ADD_FAILURE() << "folder not held";
#endif
  }
  ~HeldAsALiveRun() {
#ifdef _WIN32
    for (HANDLE file : files_) CloseHandle(file);
#else
    ::close(folder_);
#endif
  }
  HeldAsALiveRun(const HeldAsALiveRun&) = delete;
  HeldAsALiveRun& operator=(const HeldAsALiveRun&) = delete;

 private:
#ifdef _WIN32
  std::vector<HANDLE> files_;
#else
  int folder_ = -1;
#endif
};

// A run that writes in a folder removes the temporary files killed runs
// left there, whichever way the folder was given: every name made exactly
// as the tool makes them, of any host and any process ID (a live
// process's too: an ID says nothing of a run in another PID namespace, nor
// of a process that took a dead one's ID), if it is the user's own. A name
// not quite the tool's is left, and so is every file a live run holds,
// which the test holds as a run would.
TEST(StaleTemporaries, ADeadRunsAreRemovedTheRestKept) {
  const std::string host = this_host();
  ASSERT_NE(host, "");
  const std::string alive = std::to_string(this_process());
  const std::vector<std::string> not_the_tools = {
      ".hotkey-lister-" + alive + "-0.tmp",
      ".hotkey-lister-" + host + "-" + alive + "x-0.tmp",
      ".hotkey-lister-" + host + "-" + alive + "-x.tmp",
      "hotkey-lister-" + host + "-" + alive + "-0.tmp",
      ".hotkey-lister-" + host + "-" + alive + "-0.tmpx",
  };
  const std::vector<std::string> left_by_killed_runs = {
      ".hotkey-lister-" + host + "-" + alive + "-0.tmp",
      ".hotkey-lister-" + host + "-1-17.tmp",
      ".hotkey-lister-other-" + host + "-99999-3.tmp",
  };
  struct Case {
    std::vector<std::string> arguments;
    bool held_by_a_live_run;
  };
  for (const Case& c : std::vector<Case>{
           {{}, false},
           {{"fox.vtube.json"}, false},
           {{}, true},
           {{"fox.vtube.json"}, true},
       }) {
    TempDir dir;
    write_file(dir.path() / "fox.vtube.json", kFox);
    for (const std::string& name : not_the_tools) write_file(dir.path() / name, "?");
    for (const std::string& name : left_by_killed_runs) write_file(dir.path() / name, "");
    ToolRun run;
    {
      std::optional<HeldAsALiveRun> held;
      if (c.held_by_a_live_run) held.emplace(dir.path(), left_by_killed_runs);
      run = run_tool(kTool, dir.path(), c.arguments);
    }
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> left = not_the_tools;
    if (c.held_by_a_live_run) {
      left.insert(left.end(), left_by_killed_runs.begin(), left_by_killed_runs.end());
    }
    left.push_back("Fox_Hotkeys_List.md");
    left.push_back("fox.vtube.json");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(entry_names(dir.path()), left)
        << c.arguments.size() << " arguments, held: " << c.held_by_a_live_run;
    EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), as_text_file(kFoxReport));
  }
}

// On Windows a temporary file is a live run's by the lock a handle holds
// on it, not by the handle: one a program holds open without it (an
// indexer, sharing everything) is removed, and goes when that program lets
// go. What cannot be opened to look for the lock is left: a file held so
// that it cannot be read (as a run holds its own before it locks them) or
// deleted, and a folder.
TEST(StaleTemporaries, OnWindowsARunsLockTellsALiveRunsFile) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX runs hold folders, not files";
#else
  const std::string stem = ".hotkey-lister-" + this_host() + "-1-";
  const std::string opened = stem + "0.tmp", unreadable = stem + "1.tmp",
                    undeletable = stem + "2.tmp", folder = stem + "3.tmp";
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  for (const std::string& name : {opened, unreadable, undeletable}) {
    write_file(dir.path() / name, "");
  }
  fs::create_directory(dir.path() / folder);
  struct Held {
    std::string name;
    DWORD access, sharing;
  };
  std::vector<HANDLE> handles;
  for (const Held& h : {
           Held{opened, GENERIC_READ,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
           Held{unreadable, GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE},
           Held{undeletable, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
       }) {
    handles.push_back(CreateFileW((dir.path() / h.name).c_str(), h.access, h.sharing,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    ASSERT_NE(handles.back(), INVALID_HANDLE_VALUE) << h.name;
  }
  ToolRun run = run_tool(kTool, dir.path());
  for (HANDLE file : handles) CloseHandle(file);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> left = {unreadable, undeletable, folder, "Fox_Hotkeys_List.md",
                                   "fox.vtube.json"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(entry_names(dir.path()), left);
#endif
}

// Another user's temporary file is never removed (POSIX owners), nor one
// the run writes nothing beside.
TEST(StaleTemporaries, AnotherUsersAndThoseOfFoldersNotWrittenAreKept) {
  const std::string stale = ".hotkey-lister-" + this_host() + "-1-0.tmp";
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  write_file(dir.path() / stale, "");
  ASSERT_EQ(run_tool(kTool, dir.path()).exit_status, 0);
  ASSERT_FALSE(fs::exists(dir.path() / stale));
  write_file(dir.path() / stale, "");
  ToolRun rerun = run_tool(kTool, dir.path());  // the list is as it would be written
  EXPECT_EQ(rerun.exit_status, 0) << rerun.err;
  EXPECT_TRUE(fs::exists(dir.path() / stale)) << "removed by a run that wrote nothing";
#ifndef _WIN32
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((dir.path() / stale).c_str(), 65534, 65534), 0);
    fs::remove(dir.path() / "Fox_Hotkeys_List.md");
    ToolRun run = run_tool(kTool, dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir.path() / stale)) << "another user's file removed";
  }
#endif
}

}  // namespace

namespace {

// With standard output and error on one pipe (`2>&1`), each file's
// problem lines come right before its own line, in the order of the
// files, however the lines of a batch are written.
TEST(OneDestination, LinesOfBothStreamsKeepTheirOrder) {
  if (kWindows) GTEST_SKIP() << "the shell's 2>&1 is POSIX's here";
  TempDir dir;
  const std::string broken =
      R"({"Name": "T", "Hotkeys": [{"Name": 1}, {"Name": "W", "Action": 2}]})";
  std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" 2>&1", kTool.string()};
  std::string expected;
  for (int i = 0; i < 70; ++i) {
    std::string name = "m" + std::to_string(i) + ".vtube.json";
    std::string title = "M" + std::to_string(i);
    bool with_problems = i % 3 == 0;
    write_file(dir.path() / name, with_problems
                                      ? broken.substr(0, 10) + title + broken.substr(11)
                                      : R"({"Name": ")" + title + R"("})");
    arguments.push_back(name);
    if (with_problems) {
      expected +=
          "Error: Hotkey Name is not a string!\n"
          "Error: Hotkey Action is not a string!\n";
    }
    expected +=
        "Processed \"" + name + "\" and output to \"" + title + "_Hotkeys_List.md\"\n";
  }
  ToolRun run = run_tool("/bin/sh", dir.path(), arguments);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

}  // namespace
