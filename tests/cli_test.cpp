// The built binary's command line and its output streams, as a user meets
// them: options, paths, and standard output that cannot be written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kFox =
    R"({"Name": "Fox", "Hotkeys": [{"Name": "Wave", "Action": "Greet", "Triggers": ["Q"]}]})";
const std::string kFoxReport =
    "# Fox\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Wave | Q |\n\n";

class CommandLine : public ::testing::Test {
 protected:
  TempDir dir_;
  ToolRun run(const std::vector<std::string>& arguments,
              Output output = Output::captured) {
    return run_tool(HOTKEY_LISTER_BINARY, dir_.path(), arguments, output);
  }
  void put(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_.path() / fs::u8path(name)).parent_path());
    write_file(dir_.path() / fs::u8path(name), bytes);
  }
  std::string report(const std::string& name) {
    return read_file(dir_.path() / fs::u8path(name));
  }
};

// Help, version and a wrong option read and write nothing in the folder.
TEST_F(CommandLine, HelpVersionAndUnknownOptions) {
  put("fox.vtube.json", kFox);
  const std::vector<std::string> before = entry_names(dir_.path());
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out_start, err;
  };
  std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: hotkey-lister [OPTION]... [PATH]...\n", ""},
      {{"-h"}, 0, "Usage: hotkey-lister [OPTION]... [PATH]...\n", ""},
      {{"models", "-h"}, 0, "Usage: hotkey-lister", ""},
      {{"--version"}, 0, "hotkey-lister " HOTKEY_LISTER_EXPECTED_VERSION "\n", ""},
      {{"-V"}, 0, "hotkey-lister " HOTKEY_LISTER_EXPECTED_VERSION "\n", ""},
      {{"--frobnicate"},
       2,
       "",
       "hotkey-lister: unknown option '--frobnicate'; try 'hotkey-lister --help'\n"},
      {{"-x", "--help"},
       2,
       "",
       "hotkey-lister: unknown option '-x'; try 'hotkey-lister --help'\n"},
  };
  if (kWindows) {
    for (const char* help : {"/?", "/h", "/help", "-?"}) {
      cases.push_back({{help}, 0, "Usage: hotkey-lister", ""});
    }
  }
  for (const Case& c : cases) {
    ToolRun r = run(c.arguments);
    EXPECT_EQ(r.exit_status, c.status) << c.arguments.front();
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << c.arguments.front() << ": " << r.out;
    EXPECT_EQ(r.err, c.err) << c.arguments.front();
    if (c.status == 0 && c.out_start.rfind("Usage", 0) == 0) {
      EXPECT_NE(r.out.find("Exit status:"), std::string::npos);
    }
    EXPECT_EQ(entry_names(dir_.path()), before) << c.arguments.front();
  }
}

// Folders are processed as if the tool ran in them, files alone whatever
// their names; lines name them by the path as given. The names hold blanks
// and non-ASCII characters, as dropped files often do.
TEST_F(CommandLine, FolderAndFilePaths) {
  const std::string folder = "my models", other =
                                              "F\xC3\xBC"
                                              "chse";
  put(folder + "/fox.vtube.json", kFox);
  put(folder + "/notes.md", "not read");
  put(folder + "/deeper/wolf.vtube.json", R"({"Name": "Wolf"})");
  put(other + "/plain name.json", R"({"Name": "B\u00e4r"})");
  put("here.vtube.json", R"({"Name": "Here"})");  // the working folder: not asked for

  ToolRun r = run({folder, other + "/plain name.json"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Windows joins with its own separator, which a line shows once: no
  // Windows name can hold a backslash, so none needs an escape.
  EXPECT_EQ(r.out, kWindows ? "Processed \"my models\\fox.vtube.json\" and output to "
                              "\"my models\\Fox_Hotkeys_List.md\"\n"
                              "Processed \"F\xC3\xBC"
                              "chse\\plain name.json\" and output to "
                              "\"F\xC3\xBC"
                              "chse\\B\xC3\xA4r_Hotkeys_List.md\"\n"
                            : "Processed \"my models/fox.vtube.json\" and output to "
                              "\"my models/Fox_Hotkeys_List.md\"\n"
                              "Processed \"F\xC3\xBC"
                              "chse/plain name.json\" and output to "
                              "\"F\xC3\xBC"
                              "chse/B\xC3\xA4r_Hotkeys_List.md\"\n");
  EXPECT_EQ(report(folder + "/Fox_Hotkeys_List.md"), as_text_file(kFoxReport));
  EXPECT_EQ(report(other + "/B\xC3\xA4r_Hotkeys_List.md"),
            as_text_file("# B\xC3\xA4r\n\n"));
  EXPECT_FALSE(fs::exists(dir_.path() / "Here_Hotkeys_List.md"));
  EXPECT_FALSE(
      fs::exists(dir_.path() / fs::u8path(folder) / "deeper" / "Wolf_Hotkeys_List.md"));

  // "--" ends the options, so a folder may start with a dash.
  put("-dash/fox.vtube.json", kFox);
  ToolRun dashed = run({"--", "-dash"});
  EXPECT_EQ(dashed.exit_status, 0) << dashed.err;
  EXPECT_EQ(dashed.out, kWindows ? "Processed \"-dash\\fox.vtube.json\" and output to "
                                   "\"-dash\\Fox_Hotkeys_List.md\"\n"
                                 : "Processed \"-dash/fox.vtube.json\" and output to "
                                   "\"-dash/Fox_Hotkeys_List.md\"\n");
}

// A path that cannot be used is one line naming it; the others still go on.
TEST_F(CommandLine, PathsThatCannotBeUsed) {
  put("good/fox.vtube.json", kFox);
  put("file.txt", "{}");
  ToolRun r = run({"absent", "good", "file.txt/inner"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, kWindows ? "Processed \"good\\fox.vtube.json\" and output to "
                              "\"good\\Fox_Hotkeys_List.md\"\n"
                            : "Processed \"good/fox.vtube.json\" and output to "
                              "\"good/Fox_Hotkeys_List.md\"\n");
  // The standard library's words on every platform: it reports these.
  std::vector<std::string> expected = {
      "Error: \"absent\": No such file or directory",
      kWindows ? "Error: \"file.txt/inner\": No such file or directory"
               : "Error: \"file.txt/inner\": Not a directory",
  };
  EXPECT_EQ(r.err, expected[0] + "\n" + expected[1] + "\n");
  EXPECT_EQ(report("good/Fox_Hotkeys_List.md"), as_text_file(kFoxReport));
}

TEST_F(CommandLine, UnreadableFolder) {
  if (kWindows)
    GTEST_SKIP() << "Windows has no POSIX permission bits to take listing away";
  if (running_as_root()) GTEST_SKIP() << "root can list folders without permission";
  put("locked/fox.vtube.json", kFox);
  fs::permissions(dir_.path() / "locked", fs::perms::none);
  ToolRun r = run({"locked"});
  fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: \"locked\": cannot list the directory: Permission denied\n");
}

// Standard output that cannot be written: every report is still written,
// the run fails, and standard error says why, once.
TEST_F(CommandLine, StandardOutputThatCannotBeWritten) {
  if (kWindows) GTEST_SKIP() << "the cases are POSIX file descriptors and pipes";
  const std::vector<std::string> titles = {"A", "B", "C"};
  struct Case {
    Output output;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {Output::full, "No space left on device"},
           {Output::closed, "Bad file descriptor"},
           {Output::closed_pipe, "Broken pipe"},
       }) {
    TempDir dir;
    for (const std::string& title : titles) {
      write_file(dir.path() / (title + ".vtube.json"), R"({"Name": ")" + title + "\"}");
    }
    ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path(), {}, c.output);
    EXPECT_EQ(r.exit_status, 1) << c.reason;  // -1 would be death by a signal
    EXPECT_EQ(r.err, "Error: cannot write to standard output: " + c.reason + "\n");
    for (const std::string& title : titles) {
      // A closed standard output must not make a report the place lines go.
      EXPECT_EQ(read_file(dir.path() / (title + "_Hotkeys_List.md")),
                "# " + title + "\n\n")
          << c.reason;
    }
  }
}

}  // namespace
