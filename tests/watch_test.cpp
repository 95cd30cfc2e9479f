// --watch: the tool run in the background on a real folder, changed as an
// editor or a file manager changes it. Every wait is bounded: a state is
// polled for a few seconds, and nothing is asserted of how long it took.
// The fallback's faults, the tool's reads and signals are POSIX cases
// (through system_fault_shim.cpp); the rest runs on Windows too, Ctrl-C
// included.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif
#include <csignal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = HOTKEY_LISTER_BINARY;

// How long a state may take to come about: far more than it needs.
constexpr double kPatience = 10;
// How long nothing must happen after things settle: longer than the tool
// waits for a folder to be quiet, and than it holds back a file that
// cannot be read.
constexpr double kSettled = 3;

// A model whose one hotkey has the trigger `trigger`, and its list.
std::string model(const std::string& title, const std::string& trigger) {
  return R"({"Name": ")" + title +
         R"(", "Hotkeys": [{"Name": "Wave", "Action": "Greet", )" + R"("Triggers": [")" +
         trigger + R"("]}]})";
}
std::string list_of(const std::string& title, const std::string& trigger) {
  return as_text_file("# " + title +
                      "\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Wave | " +
                      trigger + " |\n\n");
}
// The line for a list written; the paths below the folders named are
// joined by the system's separator.
std::string processed(std::string input, std::string list) {
  if (kWindows) {
    std::replace(input.begin(), input.end(), '/', '\\');
    std::replace(list.begin(), list.end(), '/', '\\');
  }
  return "Processed \"" + input + "\" and output to \"" + list + "\"\n";
}

#ifndef _WIN32
// The library preloaded, recording the tool's calls into `trace`, with
// `settings` besides.
std::vector<std::pair<std::string, std::string>> with_shim(
    const fs::path& trace,
    std::vector<std::pair<std::string, std::string>> settings = {}) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  settings.emplace_back("LD_PRELOAD", HOTKEY_LISTER_FAULT_SHIM);
  // The sanitizers' runtime would refuse to come after the library.
  settings.emplace_back("ASAN_OPTIONS",
                        std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  settings.emplace_back("HOTKEY_LISTER_TRACE", trace.string());
  return settings;
}

// How often the tool has closed `file` after opening it: once each time it
// read it.
std::size_t reads_of(const fs::path& trace, const fs::path& file) {
  return count_of(read_file_if_there(trace),
                  "close " + fs::canonical(file).string() + "\n");
}
#endif

// The temporary files the tool names as its own, anywhere below `top`.
std::vector<std::string> temporaries(const fs::path& top) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    std::string name = entry.path().filename().u8string();
    if (name.rfind(".hotkey-lister-", 0) == 0) found.push_back(name);
  }
  return found;
}

// Saves `bytes` to `path` the ways editors do.
enum class Save { in_place, by_rename, by_delete_and_create };
void save(const fs::path& path, const std::string& bytes, Save how) {
  switch (how) {
    case Save::in_place: write_file(path, bytes); break;
    case Save::by_rename: {
      fs::path fresh = path;
      fresh += ".new";
      write_file(fresh, bytes);
      fs::rename(fresh, path);
      break;
    }
    case Save::by_delete_and_create:
      fs::remove(path);
      write_file(path, bytes);
      break;
  }
}

class Watch : public ::testing::Test {
 protected:
  TempDir dir_;
  std::unique_ptr<BackgroundRun> tool_;

  fs::path at(const std::string& name) const { return dir_.path() / name; }
  void start(const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& settings = {}) {
    tool_ = std::make_unique<BackgroundRun>(kTool, dir_.path(), arguments, settings);
  }
  // Until `path` holds `bytes`. A list's line comes just after its rename:
  // what the tool writes in the next tenth of a second is read too, so that
  // a later quiet_for() starts after it (a new pass waits 250 ms for quiet,
  // so none can start in it).
  bool becomes(const fs::path& path, const std::string& bytes) {
    if (!tool_->wait_for([&] { return read_file_if_there(path) == bytes; }, kPatience))
      return false;
    tool_->quiet_for(0.1);
    return true;
  }
  // Until standard output holds `count` times `line`.
  bool said(const std::string& line, std::size_t count = 1) {
    return tool_->wait_for([&] { return count_of(tool_->out(), line) >= count; },
                           kPatience);
  }
};

// A model saved in place, by a rename over it, or removed and made again,
// in a folder watched or named on its own: its list follows, with one
// line for each save.
TEST_F(Watch, ASavedModelGetsItsListEachTime) {
  for (Save how : {Save::in_place, Save::by_rename, Save::by_delete_and_create}) {
    for (bool named : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(how)) +
                   (named ? " named" : " folder"));
      TempDir dir;
      const fs::path model_file = dir.path() / "fox.vtube.json";
      const fs::path list = dir.path() / "Fox_Hotkeys_List.md";
      write_file(model_file, model("Fox", "Q"));
      tool_ = std::make_unique<BackgroundRun>(
          kTool, dir.path(),
          named ? std::vector<std::string>{"--watch", "fox.vtube.json"}
                : std::vector<std::string>{"-w"});
      const std::string line = processed("fox.vtube.json", "Fox_Hotkeys_List.md");
      ASSERT_TRUE(said(line)) << tool_->err();
      for (const char* trigger : {"R", "S"}) {
        save(model_file, model("Fox", trigger), how);
        EXPECT_TRUE(becomes(list, list_of("Fox", trigger))) << trigger;
      }
      EXPECT_TRUE(said(line, 3)) << tool_->out();
      EXPECT_TRUE(tool_->quiet_for(1));
      EXPECT_EQ(count_of(tool_->out(), line), 3u) << tool_->out();
      EXPECT_EQ(tool_->err(), "");
      tool_.reset();  // before its folder goes
    }
  }
}

// A new model gets its list; so does one in a new folder under -r, and in
// a folder moved in, at any depth.
TEST_F(Watch, NewModelsAndFoldersUnderRecursive) {
  write_file(at("fox.vtube.json"), model("Fox", "Q"));
  fs::create_directories(dir_.path() / "outside" / "kit");
  write_file(dir_.path() / "outside" / "kit" / "kit.vtube.json", model("Kit", "K"));
  fs::create_directories(at("models"));
  start({"--watch", "-r", "models", "fox.vtube.json"});
  ASSERT_TRUE(said(processed("fox.vtube.json", "Fox_Hotkeys_List.md"))) << tool_->err();

  write_file(at("models/owl.vtube.json"), model("Owl", "W"));
  EXPECT_TRUE(becomes(at("models/Owl_Hotkeys_List.md"), list_of("Owl", "W")));
  EXPECT_TRUE(said(processed("models/owl.vtube.json", "models/Owl_Hotkeys_List.md")));

  if (kWindows) {
    // Seen to fail there, the tool's own trace showing no notification.
    GTEST_SKIP() << "Wine tells a watched folder nothing of a folder made or moved "
                    "into it";
  }
  fs::create_directories(at("models/a/b"));
  write_file(at("models/a/b/bat.vtube.json"), model("Bat", "B"));
  EXPECT_TRUE(becomes(at("models/a/b/Bat_Hotkeys_List.md"), list_of("Bat", "B")));
  EXPECT_TRUE(
      said(processed("models/a/b/bat.vtube.json", "models/a/b/Bat_Hotkeys_List.md")));
  // Watched from then on.
  write_file(at("models/a/b/bat.vtube.json"), model("Bat", "C"));
  EXPECT_TRUE(becomes(at("models/a/b/Bat_Hotkeys_List.md"), list_of("Bat", "C")));

  fs::rename(dir_.path() / "outside" / "kit", at("models/kit"));
  EXPECT_TRUE(becomes(at("models/kit/Kit_Hotkeys_List.md"), list_of("Kit", "K")));
  write_file(at("models/kit/kit.vtube.json"), model("Kit", "L"));
  EXPECT_TRUE(becomes(at("models/kit/Kit_Hotkeys_List.md"), list_of("Kit", "L")));
  // A file outside the tree and the names given is not watched.
  write_file(dir_.path() / "outside" / "cat.vtube.json", model("Cat", "C"));
  write_file(at("dog.vtube.json"), model("Dog", "D"));
  EXPECT_TRUE(tool_->quiet_for(1));
  EXPECT_FALSE(fs::exists(dir_.path() / "outside" / "Cat_Hotkeys_List.md"));
  EXPECT_FALSE(fs::exists(at("Dog_Hotkeys_List.md")));
  EXPECT_EQ(tool_->err(), "");
}

// A folder removed, or moved away (one below, or one given), is no error
// and is watched no more; one made again in its place is.
TEST_F(Watch, RemovedAndMovedFolders) {
  fs::create_directories(at("models/owl"));
  fs::create_directories(at("models/kit"));
  fs::create_directories(at("solo"));
  write_file(at("models/owl/owl.vtube.json"), model("Owl", "W"));
  write_file(at("models/kit/kit.vtube.json"), model("Kit", "K"));
  write_file(at("solo/cat.vtube.json"), model("Cat", "C"));
  start({"-w", "-r", "models", "solo"});
  ASSERT_TRUE(
      said(processed("models/owl/owl.vtube.json", "models/owl/Owl_Hotkeys_List.md")));
  ASSERT_TRUE(
      said(processed("models/kit/kit.vtube.json", "models/kit/Kit_Hotkeys_List.md")));
  ASSERT_TRUE(said(processed("solo/cat.vtube.json", "solo/Cat_Hotkeys_List.md")));

  fs::remove_all(at("models/owl"));
  fs::rename(at("models/kit"), at("kit-away"));
  fs::rename(at("solo"), at("solo-away"));
  EXPECT_TRUE(tool_->quiet_for(kSettled)) << tool_->out() << tool_->err();
  write_file(at("kit-away/kit.vtube.json"), model("Kit", "L"));
  write_file(at("solo-away/cat.vtube.json"), model("Cat", "D"));
  EXPECT_TRUE(tool_->quiet_for(kSettled)) << tool_->out() << tool_->err();
  EXPECT_EQ(read_file(at("kit-away/Kit_Hotkeys_List.md")), list_of("Kit", "K"));
  EXPECT_EQ(read_file(at("solo-away/Cat_Hotkeys_List.md")), list_of("Cat", "C"));

  fs::create_directories(at("models/owl"));
  write_file(at("models/owl/owl.vtube.json"), model("Owl", "X"));
  EXPECT_TRUE(becomes(at("models/owl/Owl_Hotkeys_List.md"), list_of("Owl", "X")));
  write_file(at("models/owl/owl.vtube.json"), model("Owl", "Y"));
  EXPECT_TRUE(becomes(at("models/owl/Owl_Hotkeys_List.md"), list_of("Owl", "Y")));
  EXPECT_EQ(tool_->err(), "");
}

// Two saves in quick succession are one pass: one line, the later list.
TEST_F(Watch, TwoQuickSavesAreOnePass) {
  write_file(at("fox.vtube.json"), model("Fox", "Q"));
  start({"--watch"});
  const std::string line = processed("fox.vtube.json", "Fox_Hotkeys_List.md");
  ASSERT_TRUE(said(line));
  write_file(at("fox.vtube.json"), model("Fox", "R"));
  save(at("fox.vtube.json"), model("Fox", "S"), Save::by_rename);
  EXPECT_TRUE(becomes(at("Fox_Hotkeys_List.md"), list_of("Fox", "S")));
  EXPECT_TRUE(tool_->quiet_for(1));
  EXPECT_EQ(count_of(tool_->out(), line), 2u) << tool_->out();
  EXPECT_EQ(tool_->err(), "");
}

// A save in progress (half the file, a pause, the rest) ends in its list
// and no error line; a file that stays broken is said once, and not again
// when the folder is handled for another file.
TEST_F(Watch, HalfWrittenAndBrokenFiles) {
  write_file(at("fox.vtube.json"), model("Fox", "Q"));
  start({"--watch"});
  ASSERT_TRUE(said(processed("fox.vtube.json", "Fox_Hotkeys_List.md")));
  const std::string whole = model("Owl", "W");
  write_file(at("owl.vtube.json"), whole.substr(0, whole.size() / 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  write_file(at("owl.vtube.json"), whole);
  EXPECT_TRUE(becomes(at("Owl_Hotkeys_List.md"), list_of("Owl", "W")));
  EXPECT_TRUE(tool_->quiet_for(kSettled));
  EXPECT_EQ(tool_->err(), "");

  write_file(at("bad.vtube.json"), R"({"Name": "Bad", "Hot)");
  EXPECT_TRUE(tool_->wait_for([&] { return !tool_->err().empty(); }, kPatience));
  write_file(at("fox.vtube.json"), model("Fox", "R"));
  EXPECT_TRUE(becomes(at("Fox_Hotkeys_List.md"), list_of("Fox", "R")));
  EXPECT_TRUE(tool_->quiet_for(kSettled));
  EXPECT_EQ(count_of(tool_->err(), "Error: "), 1u) << tool_->err();
  EXPECT_EQ(tool_->err().rfind("Error: \"bad.vtube.json\": ", 0), 0u) << tool_->err();
  EXPECT_FALSE(fs::exists(at("Bad_Hotkeys_List.md")));
  EXPECT_FALSE(fs::exists(at("Unknown_Hotkeys_List.md")));
}

// The tool's own writes (its lists and temporary files, the lists it
// finds unchanged and touches) start no pass: once things settle, no
// file is read again, no line comes and no list changes. A save that
// leaves a list as it is gets no line and leaves the list untouched.
TEST_F(Watch, OwnWritesStartNothing) {
  TempDir record;
  const fs::path trace = record.path() / "trace";
  write_file(at("fox.vtube.json"), model("Fox", "Q"));
  write_file(at("owl.vtube.json"), model("Owl", "W"));
  write_file(at("Owl_Hotkeys_List.md"), list_of("Owl", "W"));  // touched, not written
#ifdef _WIN32
  // No trace of its reads here: its lines and the lists tell.
  auto reads_of = [](const fs::path&, const fs::path&) { return std::size_t{0}; };
  start({"--watch"});
#else
  start({"--watch"}, with_shim(trace));
#endif
  ASSERT_TRUE(said(processed("owl.vtube.json", "Owl_Hotkeys_List.md")));
  ASSERT_TRUE(said(processed("fox.vtube.json", "Fox_Hotkeys_List.md")));
  auto unchanged = [&](const std::string& why) {
    const std::size_t reads = reads_of(trace, at("fox.vtube.json"));
    const auto fox_time = fs::last_write_time(at("Fox_Hotkeys_List.md"));
    const auto owl_time = fs::last_write_time(at("Owl_Hotkeys_List.md"));
    EXPECT_TRUE(tool_->quiet_for(kSettled)) << why << tool_->out() << tool_->err();
    EXPECT_EQ(reads_of(trace, at("fox.vtube.json")), reads) << why;
    EXPECT_EQ(fs::last_write_time(at("Fox_Hotkeys_List.md")), fox_time) << why;
    EXPECT_EQ(fs::last_write_time(at("Owl_Hotkeys_List.md")), owl_time) << why;
  };
  unchanged("after the run");
  if (!kWindows) {
    ASSERT_EQ(reads_of(trace, at("fox.vtube.json")), 1u);
  }

  write_file(at("fox.vtube.json"), model("Fox", "R"));
  EXPECT_TRUE(becomes(at("Fox_Hotkeys_List.md"), list_of("Fox", "R")));
  unchanged("after a save");

  // Read again, as the trace shows, but nothing to say or write.
  const auto owl_time = fs::last_write_time(at("Owl_Hotkeys_List.md"));
  const std::size_t reads = reads_of(trace, at("owl.vtube.json"));
  write_file(at("owl.vtube.json"), model("Owl", "W") + "\n");
  if (!kWindows) {
    EXPECT_TRUE(tool_->wait_for(
        [&] { return reads_of(trace, at("owl.vtube.json")) > reads; }, kPatience));
  }
  unchanged("after a save that changes no list");
  EXPECT_EQ(fs::last_write_time(at("Owl_Hotkeys_List.md")), owl_time);
  EXPECT_EQ(count_of(tool_->out(), "Processed"), 3u) << tool_->out();
  EXPECT_EQ(tool_->err(), "");
}

#ifndef _WIN32
// Where notifications cannot be had, one line says why, naming the
// folder, and the folder is looked at instead: a save still gets its list.
TEST_F(Watch, WithoutNotificationsItLooks) {
  struct Case {
    std::pair<std::string, std::string> setting;
    std::string cause;
  };
  for (const Case& c : std::vector<Case>{
           {{"HOTKEY_LISTER_FAULTS", "inotify_init1:1:" + std::to_string(EMFILE)},
            "the system's limit is reached: raise fs.inotify.max_user_instances"},
           {{"HOTKEY_LISTER_FAULTS", "inotify_add_watch:1:" + std::to_string(ENOSPC)},
            "the system's limit is reached: raise fs.inotify.max_user_watches"},
           {{"HOTKEY_LISTER_FS_TYPE", "6969"},
            "a network or shared file system, whose changes made elsewhere are not "
            "notified"},
       }) {
    SCOPED_TRACE(c.setting.second);
    TempDir dir, record;
    write_file(dir.path() / "fox.vtube.json", model("Fox", "Q"));
    tool_ = std::make_unique<BackgroundRun>(
        kTool, dir.path(), std::vector<std::string>{"--watch"},
        with_shim(record.path() / "trace", {c.setting}));
    const std::string note = "Note: \".\": no change notifications here (" + c.cause +
                             "); looking for changes every 2 seconds\n";
    ASSERT_TRUE(said(processed("fox.vtube.json", "Fox_Hotkeys_List.md"))) << tool_->err();
    EXPECT_TRUE(tool_->wait_for([&] { return tool_->err() == note; }, kPatience))
        << tool_->err();
    for (const char* trigger : {"R", "S"}) {
      save(dir.path() / "fox.vtube.json", model("Fox", trigger), Save::by_rename);
      EXPECT_TRUE(becomes(dir.path() / "Fox_Hotkeys_List.md", list_of("Fox", trigger)));
    }
    write_file(dir.path() / "owl.vtube.json", model("Owl", "W"));
    EXPECT_TRUE(becomes(dir.path() / "Owl_Hotkeys_List.md", list_of("Owl", "W")));
    EXPECT_EQ(tool_->err(), note);
    tool_.reset();  // before its folder goes
  }
}

// Ctrl-C, SIGTERM and a closed terminal end the tool as the signal does,
// whether it waits or is writing a list: a list not yet in place stays as
// it was, and no temporary file remains.
TEST_F(Watch, SignalsEndItCleanly) {
  struct Case {
    int signal;
    bool while_writing;
  };
  for (const Case& c : std::vector<Case>{{SIGINT, false},
                                         {SIGTERM, false},
                                         {SIGHUP, false},
                                         {SIGINT, true},
                                         {SIGTERM, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.while_writing ? ", writing" : ""));
    TempDir dir, record;
    write_file(dir.path() / "fox.vtube.json", model("Fox", "Q"));
    std::vector<std::pair<std::string, std::string>> settings;
    // The run's list is the first rename; a pass's, the second.
    if (c.while_writing)
      settings.emplace_back("HOTKEY_LISTER_RAISE",
                            "rename:2:" + std::to_string(c.signal));
    tool_ = std::make_unique<BackgroundRun>(kTool, dir.path(),
                                            std::vector<std::string>{"--watch"},
                                            with_shim(record.path() / "trace", settings));
    ASSERT_TRUE(said(processed("fox.vtube.json", "Fox_Hotkeys_List.md")));
    int status = -1;
    if (c.while_writing) {
      write_file(dir.path() / "fox.vtube.json", model("Fox", "R"));
      status = tool_->stop(0, kPatience);
    } else {
      EXPECT_TRUE(tool_->quiet_for(0.5));
      status = tool_->stop(c.signal, kPatience);
    }
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), list_of("Fox", "Q"));
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    tool_.reset();
  }
}
#endif

#ifdef _WIN32
// Ctrl-C ends the tool as it ends any console program, whether it waits
// or a list waits to be put in place: a list not yet in place stays as it
// was (here: not there), and no temporary file remains. A list that
// already holds what the run would write, held open by a viewer that lets
// others only read it, keeps the run trying to flush it for a while
// before it renames the others.
TEST_F(Watch, CtrlCEndsItCleanly) {
  constexpr int kControlCExit = static_cast<int>(0xC000013A);
  for (bool while_writing : {false, true}) {
    SCOPED_TRACE(while_writing ? "writing" : "waiting");
    TempDir dir;
    const fs::path fox = dir.path() / "Fox_Hotkeys_List.md";
    const fs::path owl = dir.path() / "Owl_Hotkeys_List.md";
    write_file(dir.path() / "fox.vtube.json", model("Fox", "Q"));
    write_file(dir.path() / "owl.vtube.json", model("Owl", "W"));
    write_file(owl, list_of("Owl", "W"));
    HANDLE held = INVALID_HANDLE_VALUE;
    if (while_writing) {
      held = CreateFileW(owl.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    tool_ = std::make_unique<BackgroundRun>(kTool, dir.path(),
                                            std::vector<std::string>{"--watch"});
    if (while_writing) {
      EXPECT_TRUE(
          tool_->wait_for([&] { return !temporaries(dir.path()).empty(); }, kPatience));
    } else {
      ASSERT_TRUE(said(processed("fox.vtube.json", "Fox_Hotkeys_List.md")));
      EXPECT_TRUE(tool_->quiet_for(0.5));
    }
    const int status = tool_->stop(SIGINT, kPatience);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(status, kControlCExit) << tool_->out() << tool_->err();
    EXPECT_EQ(read_file_if_there(fox), while_writing ? "" : list_of("Fox", "Q"));
    EXPECT_EQ(read_file(owl), list_of("Owl", "W"));
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    tool_.reset();
  }
}
#endif

}  // namespace
