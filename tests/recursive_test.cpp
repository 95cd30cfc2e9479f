// The built binary with -r: every folder below the ones asked for, each
// handled as if the tool ran there.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string vtube(const std::string& title) {
  return R"({"Name": ")" + title +
         R"(", "Hotkeys": [{"Name": "Wave", "Action": "Greet", "Triggers": ["Q"]}]})";
}

std::string report_of(const std::string& title) {
  return as_text_file(
      "# " + title +
      "\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Wave | Q |\n\n");
}

std::size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) -
                                  lines.begin());
}

// The separator the tool joins a folder and a name with, as a line shows it
// (Windows' backslash once: no Windows name can hold one).
const std::string kSep = kWindows ? "\\" : "/";

class Recursive : public ::testing::Test {
 protected:
  TempDir dir_;
  void put(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_.path() / name).parent_path());
    write_file(dir_.path() / name, bytes);
  }
  ToolRun run(const std::vector<std::string>& arguments, const std::string& in = "") {
    return run_tool(HOTKEY_LISTER_BINARY, dir_.path() / in, arguments);
  }
  bool listed(const std::string& name) { return fs::exists(dir_.path() / name); }
  // Models/ holds one model file and a folder per model, one of them with a
  // folder of its own.
  void put_models() {
    put("Models/top.vtube.json", vtube("Top"));
    put("Models/Fox/fox.vtube.json", vtube("Fox"));
    put("Models/Fox/notes.md", "not read");
    put("Models/Owl/owl.vtube.json", vtube("Owl"));
    put("Models/Owl/Baby/chick.vtube.json", vtube("Chick"));
  }
  std::string line(const std::string& folder, const std::string& file,
                   const std::string& list) {
    std::string prefix = folder.empty() ? "" : folder + kSep;
    return "Processed \"" + prefix + file + "\" and output to \"" + prefix + list + "\"";
  }
};

// Every folder below the one named, lists beside their files; a folder's
// own files come before those of the folders it holds.
TEST_F(Recursive, EveryFolderBelowGetsItsLists) {
  put_models();
  const std::string models = "Models", fox = "Models" + kSep + "Fox",
                    owl = "Models" + kSep + "Owl", baby = owl + kSep + "Baby";
  for (const char* option : {"-r", "--recursive"}) {
    ToolRun r = run({option, "Models"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = lines_of(r.out);
    EXPECT_EQ(sorted(lines), sorted({
                                 line(fox, "fox.vtube.json", "Fox_Hotkeys_List.md"),
                                 line(owl, "owl.vtube.json", "Owl_Hotkeys_List.md"),
                                 line(baby, "chick.vtube.json", "Chick_Hotkeys_List.md"),
                                 line(models, "top.vtube.json", "Top_Hotkeys_List.md"),
                             }));
    EXPECT_EQ(index_of(lines, line(models, "top.vtube.json", "Top_Hotkeys_List.md")), 0u);
    EXPECT_LT(index_of(lines, line(owl, "owl.vtube.json", "Owl_Hotkeys_List.md")),
              index_of(lines, line(baby, "chick.vtube.json", "Chick_Hotkeys_List.md")));
  }
  EXPECT_EQ(read_file(dir_.path() / "Models/Top_Hotkeys_List.md"), report_of("Top"));
  EXPECT_EQ(read_file(dir_.path() / "Models/Fox/Fox_Hotkeys_List.md"), report_of("Fox"));
  EXPECT_EQ(read_file(dir_.path() / "Models/Owl/Owl_Hotkeys_List.md"), report_of("Owl"));
  EXPECT_EQ(read_file(dir_.path() / "Models/Owl/Baby/Chick_Hotkeys_List.md"),
            report_of("Chick"));
  EXPECT_EQ(
      entry_names(dir_.path() / "Models/Fox"),
      (std::vector<std::string>{"Fox_Hotkeys_List.md", "fox.vtube.json", "notes.md"}));

  // With no folder named, the working folder is the top; names are relative
  // to it, as without -r.
  ToolRun here = run({"-r"}, "Models/Owl");
  EXPECT_EQ(here.exit_status, 0) << here.err;
  EXPECT_EQ(sorted(lines_of(here.out)),
            sorted({
                line("Baby", "chick.vtube.json", "Chick_Hotkeys_List.md"),
                line("", "owl.vtube.json", "Owl_Hotkeys_List.md"),
            }));
}

// Without -r the folders below are left alone, with a folder named or none.
TEST_F(Recursive, WithoutTheOptionOnlyTheFolderItself) {
  put_models();
  ToolRun named = run({"Models"});
  EXPECT_EQ(named.exit_status, 0) << named.err;
  EXPECT_EQ(named.out, line("Models", "top.vtube.json", "Top_Hotkeys_List.md") + "\n");
  ToolRun here = run({}, "Models");
  EXPECT_EQ(here.exit_status, 0) << here.err;
  EXPECT_EQ(here.out, line("", "top.vtube.json", "Top_Hotkeys_List.md") + "\n");
  EXPECT_FALSE(listed("Models/Fox/Fox_Hotkeys_List.md"));
  EXPECT_FALSE(listed("Models/Owl/Owl_Hotkeys_List.md"));
  EXPECT_FALSE(listed("Models/Owl/Baby/Chick_Hotkeys_List.md"));
}

// A run that finds no vtube file says so in one note, and without -r
// that -r would look below; it is no failure. A folder per model, named
// without -r, is the case the note is for.
TEST_F(Recursive, ARunThatFindsNothingSaysWhereItLooked) {
  put("Models/Fox/fox.vtube.json", vtube("Fox"));
  put("Models/Owl/owl.vtube.json", vtube("Owl"));
  put("Models/notes.md", "not read");
  put("Bare/Empty/notes.md", "not read");
  fs::create_directory(dir_.path() / "Empty");
  const std::string none = "Note: no vtube file (*.vtube*.json) was found in ";
  const std::string below = "; -r also looks in the folders below\n";
  // Each folder in full: "Empty" or "C:" alone would not say where it is.
  auto full = [this](const std::string& name) {
    return "\"" + (fs::canonical(dir_.path()) / fs::u8path(name)).u8string() + "\"";
  };
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"Models"}, none + full("Models") + below},
           {{"Empty"}, none + full("Empty") + below},
           {{"Empty", "Bare"}, none + full("Empty") + ", " + full("Bare") + below},
           {{"-r", "Bare"}, none + full("Bare") + "\n"},
           {{"-r", "Empty"}, none + full("Empty") + "\n"},
       }) {
    ToolRun r = run(c.arguments);
    EXPECT_EQ(r.exit_status, 0) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  if (kWindows) {
    // As Windows shows a path in full: ".." resolved.
    ToolRun r = run({"..\\" + dir_.path().filename().u8string() + "\\Empty"});
    EXPECT_EQ(r.err, none + full("Empty") + below);
  }
  EXPECT_FALSE(listed("Models/Fox/Fox_Hotkeys_List.md"));
  // Found, the files get their lists, and no note.
  ToolRun found = run({"-r", "Models"});
  EXPECT_EQ(found.exit_status, 0);
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(lines_of(found.out).size(), 2u);
}

// A symbolic link to a folder is not followed: neither out of the tree nor
// round in a circle. A named link is followed, as any named folder is.
TEST_F(Recursive, LinksToFoldersAreNotFollowed) {
  if (kWindows) GTEST_SKIP() << "making symbolic links on Windows takes a privilege";
  put("Models/Fox/fox.vtube.json", vtube("Fox"));
  put("Elsewhere/far.vtube.json", vtube("Far"));
  fs::create_directory_symlink("../Elsewhere", dir_.path() / "Models/Far");
  fs::create_directory_symlink("..", dir_.path() / "Models/Fox/Up");
  ToolRun r = run({"-r", "Models"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, line("Models/Fox", "fox.vtube.json", "Fox_Hotkeys_List.md") + "\n");
  EXPECT_FALSE(listed("Elsewhere/Far_Hotkeys_List.md"));

  ToolRun named = run({"-r", "Models/Far"});
  EXPECT_EQ(named.exit_status, 0) << named.err;
  EXPECT_EQ(named.out,
            line("Models/Far", "far.vtube.json", "Far_Hotkeys_List.md") + "\n");
}

// A folder below that cannot be listed is one line; the rest goes on and
// the run fails.
TEST_F(Recursive, FolderThatCannotBeListedIsOneLine) {
  if (kWindows)
    GTEST_SKIP() << "Windows has no POSIX permission bits to take listing away";
  if (running_as_root()) GTEST_SKIP() << "root lists folders without permission";
  put("Models/Fox/fox.vtube.json", vtube("Fox"));
  put("Models/Locked/owl.vtube.json", vtube("Owl"));
  put("Models/Locked/Inner/chick.vtube.json", vtube("Chick"));
  fs::permissions(dir_.path() / "Models/Locked", fs::perms::none);
  ToolRun r = run({"-r", "Models"});
  fs::permissions(dir_.path() / "Models/Locked", fs::perms::owner_all);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, line("Models/Fox", "fox.vtube.json", "Fox_Hotkeys_List.md") + "\n");
  // The reason is the C library's own words for EACCES.
  EXPECT_EQ(r.err, "Error: \"Models/Locked\": cannot list the directory: " +
                       std::string(std::strerror(EACCES)) + "\n");
  EXPECT_FALSE(listed("Models/Locked/Owl_Hotkeys_List.md"));
}

// A folder that can be listed but not entered (read, no search
// permission): each entry the listing shows is one line, never skipped in
// silence.
TEST_F(Recursive, FolderThatCannotBeEnteredNamesWhatItHolds) {
  if (kWindows) GTEST_SKIP() << "Windows has no POSIX permission bits to take entry away";
  if (running_as_root()) GTEST_SKIP() << "root enters folders without permission";
  put("Models/Shut/owl.vtube.json", vtube("Owl"));
  put("Models/Shut/Inner/chick.vtube.json", vtube("Chick"));
  fs::permissions(dir_.path() / "Models/Shut", fs::perms::owner_read);
  ToolRun r = run({"-r", "Models"});
  fs::permissions(dir_.path() / "Models/Shut", fs::perms::owner_all);
  const std::string denied = std::strerror(EACCES);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      sorted(lines_of(r.err)),
      sorted({"Error: \"Models/Shut/owl.vtube.json\": " + denied,
              "Error: \"Models/Shut/Inner\": cannot list the directory: " + denied}));
}

// A tree deeper than the longest path the system takes is walked to its
// bottom: each folder is opened from the one above it.
TEST_F(Recursive, TreeDeeperThanTheLongestPath) {
  if (kWindows) GTEST_SKIP() << "the system's path limit is POSIX's here";
  // 18 levels of 250-byte names: 4,500 bytes, past PATH_MAX (4,096).
  const std::string name(250, 'd');
  const fs::path top = fs::current_path();
  fs::current_path(dir_.path());
  fs::create_directory("Deep");
  fs::current_path("Deep");
  for (int level = 0; level < 18; ++level) {
    write_file("m.vtube.json", vtube("M" + std::to_string(level)));
    fs::create_directory(name);
    fs::current_path(name);
  }
  fs::current_path(top);
  ToolRun r = run({"-r", "Deep"});
  EXPECT_EQ(r.exit_status, 0) << r.err.substr(0, 300);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 18u);
  std::string folder = "Deep";
  for (int level = 0; level < 18; ++level) {
    EXPECT_EQ(
        lines[static_cast<std::size_t>(level)],
        line(folder, "m.vtube.json", "M" + std::to_string(level) + "_Hotkeys_List.md"));
    folder += "/" + name;
  }
  // Taken apart from the bottom, as a path this long cannot be removed.
  fs::current_path(dir_.path() / "Deep");
  for (int level = 0; level < 18; ++level) fs::current_path(name);
  for (int level = 0; level < 18; ++level) {
    fs::current_path("..");
    fs::remove_all(name);
  }
  fs::current_path(top);
}

// How long a walk may take, and how much it may write, before it counts
// as one that never ends: far more than these trees need.
const RunLimits kWalkLimits{60, 0, 16ul << 20};

// The lines of a run that went round in a circle run to many megabytes:
// shown as their start only.
std::string start_of(const std::string& text) {
  return text.substr(0, 600);
}

// A folder mounted inside itself is the folder above it again: the walk
// does not enter it (no line names it), so the walk ends and each file is
// listed once.
TEST_F(Recursive, AFolderMountedInsideItselfIsNotEnteredAgain) {
  if (kWindows) GTEST_SKIP() << "bind mounts are Linux's";
  put("Top/fox.vtube.json", vtube("Fox"));
  put("Top/Owl/owl.vtube.json", vtube("Owl"));
  fs::create_directory(dir_.path() / "Top" / "Inner");
  BindMount loop(dir_.path() / "Top", dir_.path() / "Top" / "Inner");
  if (!loop.mounted()) GTEST_SKIP() << "no loop to walk: " << loop.why_not();
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir_.path(), {"-r", "Top"}, Output::captured,
                       kWalkLimits);
  EXPECT_EQ(r.exit_status, 0) << start_of(r.err);
  EXPECT_EQ(start_of(r.err), "");
  ASSERT_LT(r.out.size(), 1000u) << "the walk went round: " << start_of(r.out);
  EXPECT_EQ(sorted(lines_of(r.out)),
            sorted({line("Top", "fox.vtube.json", "Fox_Hotkeys_List.md"),
                    line("Top/Owl", "owl.vtube.json", "Owl_Hotkeys_List.md")}));
}

// A tree deep and wide, walked under a limit of open files far below its
// depth: no folder waiting to be walked holds a descriptor.
TEST_F(Recursive, DeepWideTreeUnderFewDescriptors) {
  if (kWindows) GTEST_SKIP() << "a limit on open files is POSIX's";
  // 40 levels of 6 folders, each with a model; one of each level's holds
  // the next level, a different one from level to level.
  std::vector<std::string> expected;
  std::string folder = "Wide";
  for (int level = 0; level < 40; ++level) {
    for (int j = 0; j < 6; ++j) {
      const std::string here = folder + "/d" + std::to_string(j);
      const std::string title = "M" + std::to_string(level) + "_" + std::to_string(j);
      put(here + "/m.vtube.json", vtube(title));
      expected.push_back(line(here, "m.vtube.json", title + "_Hotkeys_List.md"));
    }
    folder += "/d" + std::to_string(level % 6);
  }
  // The sanitizers' runtime holds about four descriptors of its own.
#ifdef __SANITIZE_ADDRESS__
  const unsigned kOpenFiles = 16;
#else
  const unsigned kOpenFiles = 12;
#endif
  RunLimits limits = kWalkLimits;
  limits.open_files = kOpenFiles;
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir_.path(), {"-r", "Wide"},
                       Output::captured, limits);
  EXPECT_EQ(r.exit_status, 0) << start_of(r.err);
  EXPECT_EQ(start_of(r.err), "");
  std::vector<std::string> lines = sorted(lines_of(r.out));
  ASSERT_EQ(lines.size(), expected.size()) << start_of(r.out);
  EXPECT_EQ(lines, sorted(expected));
}

}  // namespace
