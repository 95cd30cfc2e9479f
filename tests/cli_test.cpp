// The built binary's command line and its output streams, as a user meets
// them: options, paths, and standard output that cannot be written.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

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
      // A long option is shown whole, and the line still points to --help.
      {{"--" + std::string(2000, 'x')},
       2,
       "",
       "hotkey-lister: unknown option '--" + std::string(2000, 'x') +
           "'; try 'hotkey-lister --help'\n"},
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
                              "chse/plain name.json\" and output to "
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

// Everything in a model folder selected and dropped onto the program
// (Ctrl+A in Explorer) names the program itself, the old lists and other
// files beside the vtube files: only the vtube files are read, every list
// is replaced, and the rest is left alone. Without a vtube file among the
// files named, a file is read whatever its name.
TEST_F(CommandLine, BesideVtubeFilesOtherFilesNamedAreLeftAlone) {
  const fs::path program = fs::path(HOTKEY_LISTER_BINARY).filename();
  fs::copy_file(HOTKEY_LISTER_BINARY, dir_.path() / program);
  put("fox.vtube.json", kFox);
  put("owl.vtube.json", R"({"Name": "Owl"})");
  put("Fox_Hotkeys_List.md", "old list");
  put("Owl_Hotkeys_List.md", "old list");
  put("notes.txt", "not read");
  put("cat.json", R"({"Name": "Cat"})");
  put("models/wolf.vtube.json", R"({"Name": "Wolf"})");
  const std::vector<std::string> everything = entry_names(dir_.path());
  ToolRun r = run(everything);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string in_models = kWindows ? "models\\" : "models/";
  EXPECT_EQ(sorted(lines_of(r.out)),
            sorted({"Processed \"fox.vtube.json\" and output to \"Fox_Hotkeys_List.md\"",
                    "Processed \"owl.vtube.json\" and output to \"Owl_Hotkeys_List.md\"",
                    "Processed \"" + in_models + "wolf.vtube.json\" and output to \"" +
                        in_models + "Wolf_Hotkeys_List.md\""}));
  EXPECT_EQ(report("Fox_Hotkeys_List.md"), as_text_file(kFoxReport));
  EXPECT_EQ(report("Owl_Hotkeys_List.md"), as_text_file("# Owl\n\n"));
  EXPECT_EQ(report("models/Wolf_Hotkeys_List.md"), as_text_file("# Wolf\n\n"));
  EXPECT_EQ(report("notes.txt"), "not read");
  EXPECT_EQ(entry_names(dir_.path()), everything);

  struct Case {
    std::vector<std::string> arguments;
    bool cat_read;
  };
  for (const Case& c : std::vector<Case>{{{"cat.json"}, true},
                                         {{"cat.json", "models"}, true},
                                         {{"cat.json", "fox.vtube.json"}, false}}) {
    fs::remove(dir_.path() / "Cat_Hotkeys_List.md");
    ToolRun named = run(c.arguments);
    EXPECT_EQ(named.exit_status, 0) << c.arguments.back() << ": " << named.err;
    EXPECT_EQ(named.err, "") << c.arguments.back();
    EXPECT_EQ(named.out.find("Processed \"cat.json\" and output to "
                             "\"Cat_Hotkeys_List.md\"\n") != std::string::npos,
              c.cat_read)
        << c.arguments.back() << ": " << named.out;
    EXPECT_EQ(fs::exists(dir_.path() / "Cat_Hotkeys_List.md"), c.cat_read)
        << c.arguments.back();
  }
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
      std::string("Error: \"absent\": ") + std::strerror(ENOENT),
      kWindows ? std::string("Error: \"file.txt/inner\": ") + std::strerror(ENOENT)
               : std::string("Error: \"file.txt/inner\": ") + std::strerror(ENOTDIR),
  };
  EXPECT_EQ(r.err, expected[0] + "\n" + expected[1] + "\n");
  EXPECT_EQ(report("good/Fox_Hotkeys_List.md"), as_text_file(kFoxReport));
}

// A link to nothing is refused in the same words whether it is named on
// the command line or met in a folder.
TEST_F(CommandLine, LinkToNothingArgumentOrInAFolder) {
  if (kWindows) GTEST_SKIP() << "symbolic links need privileges on Windows";
  fs::create_directories(dir_.path() / "models");
  fs::create_symlink("nowhere", dir_.path() / "models" / "gone.vtube.json");
  const std::string reason = ": a symbolic link to nothing, not a regular file\n";
  ToolRun argument = run({"models/gone.vtube.json"});
  EXPECT_EQ(argument.exit_status, 1);
  EXPECT_EQ(argument.err, "Error: \"models/gone.vtube.json\"" + reason);
  ToolRun folder = run({"models"});
  EXPECT_EQ(folder.exit_status, 1);
  EXPECT_EQ(folder.err, "Error: \"models/gone.vtube.json\"" + reason);
  EXPECT_EQ(argument.out + folder.out, "");
}

// Paths are the user's: lines show them whole and as typed, however long,
// and a broken file's reason still ends its line.
TEST_F(CommandLine, PathsAreShownWholeAndAsTyped) {
  put("models/fox.vtube.json", kFox);
  ToolRun doubled = run({"models//fox.vtube.json"});
  EXPECT_EQ(doubled.exit_status, 0) << doubled.err;
  EXPECT_EQ(doubled.out, kWindows ? "Processed \"models//fox.vtube.json\" and output to "
                                    "\"models\\Fox_Hotkeys_List.md\"\n"
                                  : "Processed \"models//fox.vtube.json\" and output to "
                                    "\"models/Fox_Hotkeys_List.md\"\n");

  if (kWindows) return;  // the long folder passes Windows' path length
  // Two folders of 80 characters of three bytes each: past 1 KiB with both
  // names.
  std::string part;
  for (int i = 0; i < 80; ++i) part += "\xE6\x97\xA5";
  const std::string folder = part + "/" + part;
  put(folder + "/fox.vtube.json", kFox);
  put(folder + "/broken.vtube.json", "{\"Name\": " + std::string(5000, ' ') + "x}");
  ToolRun r = run({folder + "/fox.vtube.json", folder + "/broken.vtube.json"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Processed \"" + folder + "/fox.vtube.json\" and output to \"" +
                       folder + "/Fox_Hotkeys_List.md\"\n");
  const std::string named = "Error: \"" + folder + "/broken.vtube.json\": parse error";
  EXPECT_EQ(r.err.rfind(named, 0), 0u) << r.err.substr(0, 100);
  EXPECT_EQ(r.err.substr(r.err.size() - 4), " x'\n") << r.err;
  EXPECT_LE(r.err.size(), named.size() + 1024);
}

// On a terminal, names and reasons cannot act on the screen: their control
// characters and bytes that are not UTF-8 are shown escaped. To a file the
// same run writes the bytes as they are.
TEST_F(CommandLine, TerminalSeesControlCharactersEscaped) {
  if (kWindows) GTEST_SKIP() << "a pseudo-terminal is POSIX's";
  const std::string name = "a\x1b]0;x\x07\r\xFF.vtube.json";
  put(name, R"({"Name": "Cat\u001b]0;x\u0007\r\u001b[2K"})");
  const std::string report = "Cat\x1b]0;x\x07\r\x1b[2K_Hotkeys_List.md";
  // A broken file whose name holds a C1 control and whose parse error
  // quotes a DEL.
  put("b\xC2\x9B.vtube.json", "{\"Name\": \x7F}");

  ToolRun to_file = run({});
  EXPECT_EQ(to_file.exit_status, 1);
  EXPECT_EQ(to_file.out, "Processed \"" + name + "\" and output to \"" + report + "\"\n");
  EXPECT_EQ(to_file.err.rfind("Error: \"b\xC2\x9B.vtube.json\": ", 0), 0u) << to_file.err;
  EXPECT_NE(to_file.err.find('\x7F'), std::string::npos) << to_file.err;

  ToolRun r = run({}, Output::terminal);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("Processed \"a\\033]0;x\\a\\r\\377.vtube.json\" and output to "
                       "\"Cat\\033]0;x\\a\\r\\033[2K_Hotkeys_List.md\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Error: \"b\\302\\233.vtube.json\": "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\\177"), std::string::npos) << r.out;
  for (char c : r.out) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F))
        << static_cast<int>(c) << " in " << r.out;
  }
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
  EXPECT_EQ(r.err, std::string("Error: \"locked\": cannot list the directory: ") +
                       std::strerror(EACCES) + "\n");
}

// Standard output that cannot be written: every report is still written,
// the run fails, and standard error says why, once. A reader that has gone
// (`| head`) is no failure: the lines stop quietly, and the run's status is
// that of its lists.
TEST_F(CommandLine, StandardOutputThatCannotBeWritten) {
  const std::vector<std::string> titles = {"A", "B", "C"};
  struct Case {
    Output output;
    bool broken_file;
    int status;
    std::string err;
  };
  const std::string broken = "Error: \"broken.vtube.json\": the file is empty\n";
  std::vector<Case> cases = {
      {Output::closed_pipe, false, 0, ""},
      {Output::closed_pipe, true, 1, broken},
  };
  if (!kWindows) {  // POSIX file descriptors
    const std::string cannot = "Error: cannot write to standard output: ";
    cases.push_back({Output::full, false, 1, cannot + std::strerror(ENOSPC) + "\n"});
    cases.push_back({Output::closed, false, 1, cannot + std::strerror(EBADF) + "\n"});
  }
  for (const Case& c : cases) {
    // A folder each: the lines of one folder go out before the next
    // folder's lists are written, so most lists come after the first
    // line that could not be written.
    TempDir dir;
    for (const std::string& title : titles) {
      fs::create_directory(dir.path() / title);
      write_file(dir.path() / title / "m.vtube.json", R"({"Name": ")" + title + "\"}");
    }
    std::vector<std::string> arguments = {"A", "B", "C"};
    if (c.broken_file) {
      write_file(dir.path() / "broken.vtube.json", "");
      arguments.insert(arguments.begin() + 1, "broken.vtube.json");
    }
    ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path(), arguments, c.output);
    // -1 would be death by a signal.
    EXPECT_EQ(r.exit_status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    for (const std::string& title : titles) {
      // A closed standard output must not make a report the place lines go.
      EXPECT_EQ(read_file(dir.path() / title / (title + "_Hotkeys_List.md")),
                as_text_file("# " + title + "\n\n"))
          << c.err;
    }
  }
}

// A file that needs more memory than the run may have is one line in plain
// words, and the next file is still listed.
TEST_F(CommandLine, OutOfMemoryIsOneLineAndTheRunGoesOn) {
  if (kWindows) GTEST_SKIP() << "a limit on a process's memory is POSIX's";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps terabytes of shadow memory";
#endif
  TempDir dir;
  write_file(dir.path() / "big.vtube.json",
             R"({"Name": ")" + std::string(std::size_t{30} << 20, 'x') + R"("})");
  write_file(dir.path() / "fox.vtube.json", kFox);
  ToolRun r =
      run_tool(HOTKEY_LISTER_BINARY, dir.path(), {"big.vtube.json", "fox.vtube.json"},
               Output::captured, RunLimits{60, 0, 0, std::size_t{48} << 20});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "Error: \"big.vtube.json\": out of memory\n");
  EXPECT_EQ(r.out,
            "Processed \"fox.vtube.json\" and output to \"Fox_Hotkeys_List.md\"\n");
}

}  // namespace
