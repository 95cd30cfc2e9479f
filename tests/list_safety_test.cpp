// What a list may replace: never an input of the same run; an unchanged
// list keeps its file and is only touched.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = HOTKEY_LISTER_BINARY;

const std::string kOwl = R"({"Name": "Owl"})";
const std::string kFoxList =
    "# Fox\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Wave | Q |\n\n";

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
