// --check: every input read as a run reads it and nothing written; a line
// for each list missing or out of date, and an exit status that says
// whether there is one.
#include <chrono>
#include <functional>
#include <map>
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
const std::string kCat = R"({"Name": "Cat"})";

// A path as the tool's lines show it: the separators the walk adds are the
// platform's.
std::string shown(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) {
    path += (path.empty() ? "" : kWindows ? "\\" : "/") + part;
  }
  return path;
}

// Everything a tree holds: each entry's bytes (none for a folder) and
// modification time, by its path.
using Contents = std::map<std::string, std::pair<std::string, fs::file_time_type>>;
Contents contents(const fs::path& top) {
  Contents found;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    std::string bytes = entry.is_regular_file() ? read_file(entry.path()) : "";
    found[fs::relative(entry.path(), top).u8string()] = {
        bytes, fs::last_write_time(entry.path())};
  }
  return found;
}

// Models in a tree and a file named, their lists written by a run, each
// list's time set back two hours, and a second name for each list, which
// a list replaced would no longer be.
struct Models {
  TempDir dir;
  std::vector<std::string> arguments = {"-r", "models", "cat.json"};
  std::vector<std::pair<fs::path, fs::path>> aliases;

  Models() {
    fs::create_directories(dir.path() / "models" / "owl");
    fs::create_directories(dir.path() / "aliases");
    write_file(dir.path() / "models" / "fox.vtube.json", kFox);
    write_file(dir.path() / "models" / "owl" / "owl.vtube.json", kOwl);
    write_file(dir.path() / "cat.json", kCat);
    ToolRun run = run_tool(kTool, dir.path(), arguments);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    for (const fs::path& list : {fs::path("models") / "Fox_Hotkeys_List.md",
                                 fs::path("models") / "owl" / "Owl_Hotkeys_List.md",
                                 fs::path("Cat_Hotkeys_List.md")}) {
      fs::path path = dir.path() / list;
      fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(2));
      fs::path alias = dir.path() / "aliases" / list.filename();
      fs::create_hard_link(path, alias);
      aliases.emplace_back(path, alias);
    }
  }
};

TEST(Check, CurrentStaleAndMissingListsAndNothingWritten) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> change;
    int status;
    std::string out;
  };
  const std::string fox = shown({"models", "fox.vtube.json"});
  const std::string fox_list = shown({"models", "Fox_Hotkeys_List.md"});
  const std::string owl = shown({"models", "owl", "owl.vtube.json"});
  const std::string owl_list = shown({"models", "owl", "Owl_Hotkeys_List.md"});
  for (const Case& c : std::vector<Case>{
           {"every list current", [](const fs::path&) {}, 0, ""},
           {"a model changed",
            [](const fs::path& dir) {
              write_file(
                  dir / "models" / "fox.vtube.json",
                  R"({"Name": "Fox", "Hotkeys": [{"Name": "Wave", "Action": "Greet",
                             "Triggers": ["R"]}]})");
            },
            1, "Stale \"" + fox + "\": \"" + fox_list + "\" would change\n"},
           {"a model's ignored member changed",
            [](const fs::path& dir) {
              write_file(dir / "models" / "fox.vtube.json",
                         kFox.substr(0, kFox.size() - 1) + R"(, "Id": 7})");
            },
            0, ""},
           {"lists missing, in the order of their files",
            [](const fs::path& dir) {
              fs::remove(dir / "models" / "owl" / "Owl_Hotkeys_List.md");
              fs::remove(dir / "Cat_Hotkeys_List.md");
            },
            1,
            "Stale \"" + owl + "\": \"" + owl_list +
                "\" is missing\n"
                "Stale \"cat.json\": \"Cat_Hotkeys_List.md\" is missing\n"},
           {"a list edited by hand",
            [](const fs::path& dir) {
              fs::path list = dir / "Cat_Hotkeys_List.md";
              auto time = fs::last_write_time(list);
              write_file(list, as_text_file("# Cat\n\nnotes\n"));
              fs::last_write_time(list, time);
            },
            1, "Stale \"cat.json\": \"Cat_Hotkeys_List.md\" would change\n"},
           {"a list one byte longer",
            [](const fs::path& dir) {
              fs::path list = dir / "Cat_Hotkeys_List.md";
              write_file(list, read_file(list) + "\n");
            },
            1, "Stale \"cat.json\": \"Cat_Hotkeys_List.md\" would change\n"},
       }) {
    Models models;
    c.change(models.dir.path());
    const Contents before = contents(models.dir.path());
    for (const char* option : {"--check", "-c"}) {
      std::vector<std::string> arguments = models.arguments;
      arguments.insert(arguments.begin() + 1, option);
      ToolRun r = run_tool(kTool, models.dir.path(), arguments);
      EXPECT_EQ(r.exit_status, c.status) << c.what;
      EXPECT_EQ(r.out, c.out) << c.what;
      EXPECT_EQ(r.err, "") << c.what;
      // Not a byte, a time or a name changed, no temporary file left: each
      // list is still the file its second name reaches.
      EXPECT_EQ(contents(models.dir.path()), before) << c.what;
      for (const auto& [list, alias] : models.aliases) {
        if (fs::exists(list)) {
          EXPECT_TRUE(fs::equivalent(list, alias)) << c.what;
        }
      }
    }
    // A run then brings every list up to date, and the check agrees.
    ToolRun run = run_tool(kTool, models.dir.path(), models.arguments);
    EXPECT_EQ(run.exit_status, 0) << c.what << run.err;
    ToolRun again =
        run_tool(kTool, models.dir.path(), {"--check", "-r", "models", "cat.json"});
    EXPECT_EQ(again.exit_status, 0) << c.what << again.out;
    EXPECT_EQ(again.out, "") << c.what;
  }
}

// Problems in a file are said as in a run and fail nothing; a file that
// cannot be read fails the check whatever the lists.
TEST(Check, ProblemsAndFailuresAsInARun) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json",
             R"({"Name": "Fox", "Hotkeys": [{"Name": "Wave", "Action": "Greet",
                 "Triggers": ["Q", 1]}]})");
  ToolRun run = run_tool(kTool, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  ToolRun current = run_tool(kTool, dir.path(), {"--check"});
  EXPECT_EQ(current.exit_status, 0);
  EXPECT_EQ(current.out, "");
  EXPECT_EQ(current.err, "Error: Trigger is not a string!\n");

  write_file(dir.path() / "broken.vtube.json", "{\"Name\": ");
  ToolRun broken = run_tool(kTool, dir.path(), {"--check"});
  EXPECT_EQ(broken.exit_status, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(broken.err.find("Error: \"broken.vtube.json\": "), 0u) << broken.err;
  EXPECT_FALSE(fs::exists(dir.path() / "Unknown_Hotkeys_List.md"));
}

// Of two files of one title, a run leaves the later one's list: that is
// the list a check compares.
TEST(Check, SameTitleComparesTheLaterFilesList) {
  TempDir dir;
  write_file(dir.path() / "a.json", kFox);
  write_file(
      dir.path() / "b.json",
      R"({"Name": "Fox", "Hotkeys": [{"Name": "Nod", "Action": "Agree", "Triggers": ["Y"]}]})");
  ASSERT_EQ(run_tool(kTool, dir.path(), {"a.json"}).exit_status, 0);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {{"--check", "a.json"}, 0, ""},
           {{"--check", "a.json", "b.json"},
            1,
            "Stale \"b.json\": \"Fox_Hotkeys_List.md\" would change\n"},
           {{"--check", "b.json", "a.json"}, 0, ""},
       }) {
    ToolRun r = run_tool(kTool, dir.path(), c.arguments);
    EXPECT_EQ(r.exit_status, c.status) << c.arguments[1];
    EXPECT_EQ(r.out, c.out) << c.arguments[1];
    EXPECT_EQ(r.err, "") << c.arguments[1];
  }
  ASSERT_EQ(run_tool(kTool, dir.path(), {"a.json", "b.json"}).exit_status, 0);
  ToolRun r = run_tool(kTool, dir.path(), {"--check", "a.json", "b.json"});
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.out, "");
}

// --check and --watch ask for opposite things: the command line is wrong.
TEST(Check, NotWithWatch) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"--check", "--watch"}, {"-w", ".", "-c"}}) {
    ToolRun r = run_tool(kTool, dir.path(), arguments, Output::captured, RunLimits{60});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "hotkey-lister: --check and --watch cannot be used together; try "
              "'hotkey-lister --help'\n");
    EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"fox.vtube.json"});
  }
}

}  // namespace
