/*
 * Checks the parser and the help and version texts, passing the platform as an argument so that
 * both variants are tested wherever the tests run. Most parser tests are tables: each row holds
 * the arguments and the expected fields, and a loop parses the row and compares. The text tests
 * look for required pieces in the help, then hold the Windows help against the other one line by
 * line. A new option or message line needs a row or an entry here as well as its place in the
 * help.
 */
#include "driver/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Request = CommandLine::Request;

// Covers the options that end parsing and the rules for what counts as a path. Rows with two such
// options, like "--version --help" and "--help -x", show that the first one wins.
TEST(ParseCommandLine, OptionsAndPaths) {
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::vector<std::string> paths;
    std::string unknown;
  };
  // The rows are spelled in UTF-8 bytes. The literal with the umlaut is split after its last
  // escape, because a hex escape takes in every hex digit that follows, and the "c" of the next
  // word is one.
  for (const Case& c : std::vector<Case>{
           {{}, Request::run, {}, ""},
           {{"models", "fox.vtube.json"}, Request::run, {"models", "fox.vtube.json"}, ""},
           {{"-h"}, Request::help, {}, ""},
           {{"--help"}, Request::help, {}, ""},
           {{"models", "--help"}, Request::help, {}, ""},
           {{"-V"}, Request::version, {}, ""},
           {{"--version", "--help"}, Request::version, {}, ""},
           {{"--frobnicate"}, Request::unknown_option, {}, "--frobnicate"},
           {{"-x", "--help"}, Request::unknown_option, {}, "-x"},
           {{"--help", "-x"}, Request::help, {}, ""},
           {{"-hV"}, Request::unknown_option, {}, "-hV"},
           {{"--help=yes"}, Request::unknown_option, {}, "--help=yes"},
           // "--" ends the options: what follows is a path, whatever it
           // looks like.
           {{"--", "--help", "-V", "--"}, Request::run, {"--help", "-V", "--"}, ""},
           {{"a", "--", "-b"}, Request::run, {"a", "-b"}, ""},
           // A lone "-" is a name, as is "/?" off Windows.
           {{"-", "/?"}, Request::run, {"-", "/?"}, ""},
           {{"F\xC3\xBC"
             "chse mit Leerzeichen"},
            Request::run,
            {"F\xC3\xBC"
             "chse mit Leerzeichen"},
            ""},
       }) {
    CommandLine command = parse_command_line(c.arguments, /*windows=*/false);
    // front() on an empty vector is undefined, and the first row has no arguments.
    std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(command.request, c.request) << shown;
    std::vector<std::string> paths;
    for (const auto& path : command.paths) paths.push_back(path.u8string());
    // Paths seen before a deciding option stay in the result: "models --help" leaves "models"
    // there while its row lists none. They are therefore compared only for a run.
    if (c.request == Request::run) {
      EXPECT_EQ(paths, c.paths) << shown;
    }
    // Compared for every row, so it also shows that the field stays empty unless the request is
    // unknown_option.
    EXPECT_EQ(command.unknown_option, c.unknown) << shown;
  }
}

// Covers the flags that let parsing go on, in both orders around a path, and the clash of -c with
// -w.
TEST(ParseCommandLine, CheckAndWatch) {
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    bool check, watch, recursive;
    std::vector<std::string> paths;
  };
  // Rows that stop early expect the flags set up to that point. In "-w -cw" watch is true, but
  // check stays false, as "-cw" is one unknown option and not two flags.
  for (const Case& c : std::vector<Case>{
           {{"-c"}, Request::run, true, false, false, {}},
           {{"--check", "-r", "models"}, Request::run, true, false, true, {"models"}},
           {{"models", "-w"}, Request::run, false, true, false, {"models"}},
           {{"--watch", "--recursive"}, Request::run, false, true, true, {}},
           {{"-c", "-w"}, Request::conflicting_options, true, true, false, {}},
           {{"--watch", "models", "--check"},
            Request::conflicting_options,
            true,
            true,
            false,
            {"models"}},
           // Help comes first, as does an unknown option.
           {{"-c", "-w", "--help"}, Request::help, true, true, false, {}},
           {{"-w", "-cw"}, Request::unknown_option, false, true, false, {}},
           {{"--", "-c", "-w"}, Request::run, false, false, false, {"-c", "-w"}},
       }) {
    CommandLine command = parse_command_line(c.arguments, /*windows=*/false);
    // back() needs at least one argument, so a row without any must not be added to this table.
    EXPECT_EQ(command.request, c.request) << c.arguments.back();
    EXPECT_EQ(command.check, c.check) << c.arguments.back();
    EXPECT_EQ(command.watch, c.watch) << c.arguments.back();
    EXPECT_EQ(command.recursive, c.recursive) << c.arguments.back();
    std::vector<std::string> paths;
    for (const auto& path : command.paths) paths.push_back(path.u8string());
    // Unlike the table above, this one compares paths whatever the request, so a row for help or a
    // conflict must list the paths gathered before parsing ended.
    EXPECT_EQ(paths, c.paths) << c.arguments.back();
  }
}

TEST(ParseCommandLine, WindowsNamesForHelp) {
  // Each name is tried alone, after a path, and after "--", where it has to become a path again.
  for (const char* help : {"/?", "/h", "/help", "-?"}) {
    EXPECT_EQ(parse_command_line({help}, /*windows=*/true).request, Request::help)
        << help;
    EXPECT_EQ(parse_command_line({"models", help}, /*windows=*/true).request,
              Request::help)
        << help;
    EXPECT_EQ(parse_command_line({"--", help}, /*windows=*/true).request, Request::run)
        << help;
  }
  // Elsewhere they are names, or an option nobody knows.
  EXPECT_EQ(parse_command_line({"/?"}, /*windows=*/false).request, Request::run);
  // A leading slash starts an absolute path here, so these must remain usable as names.
  EXPECT_EQ(parse_command_line({"/help"}, /*windows=*/false).request, Request::run);
  EXPECT_EQ(parse_command_line({"-?"}, /*windows=*/false).request,
            Request::unknown_option);
  // Pins the exact-case match: in capitals the word is a path even on Windows.
  EXPECT_EQ(parse_command_line({"/HELP"}, /*windows=*/true).request, Request::run);
}

// A path as cmd passes "%~dp0" ("C:\Models\" in quotes): the last
// backslash escapes the closing quote.
TEST(ParseCommandLine, TrailingDoubleQuoteDroppedOnWindows) {
  struct Case {
    std::string argument, windows_path, posix_path;
  };
  // At most one character goes, and only from the end: the second row keeps its backslash, a quote
  // in the middle stays, and a lone quote is not reduced to an empty path.
  for (const Case& c : std::vector<Case>{
           {"C:\\My Models\"", "C:\\My Models", "C:\\My Models\""},
           {"Models\\\"", "Models\\", "Models\\\""},
           {"a\"b", "a\"b", "a\"b"},
           {"\"", "\"", "\""},
       }) {
    for (bool windows : {false, true}) {
      CommandLine command = parse_command_line({c.argument}, windows);
      // An ASSERT, as the next line indexes the vector and must not run when it is empty.
      ASSERT_EQ(command.paths.size(), 1u) << c.argument;
      EXPECT_EQ(command.paths[0].u8string(), windows ? c.windows_path : c.posix_path)
          << c.argument;
    }
  }
}

TEST(ParseCommandLine, NoWaitOnWindowsOnly) {
  // The path after the option shows that --no-wait does not end parsing.
  CommandLine command = parse_command_line({"--no-wait", "models"}, /*windows=*/true);
  EXPECT_EQ(command.request, Request::run);
  EXPECT_TRUE(command.no_wait);
  ASSERT_EQ(command.paths.size(), 1u);
  EXPECT_EQ(command.paths[0].u8string(), "models");
  EXPECT_FALSE(parse_command_line({"models"}, /*windows=*/true).no_wait);
  // After "--" the same word is a path and must leave the flag unset.
  EXPECT_FALSE(parse_command_line({"--", "--no-wait"}, /*windows=*/true).no_wait);
  EXPECT_EQ(parse_command_line({"--no-wait"}, /*windows=*/false).request,
            Request::unknown_option);
}

TEST(ParseCommandLine, HelpAndVersionTexts) {
  for (bool windows : {false, true}) {
    std::string help = help_text(windows);
    // rfind with position 0 can match only at the start, so this tests that the help begins with
    // the usage line.
    EXPECT_EQ(help.rfind("Usage: hotkey-lister [OPTION]... [PATH]...\n", 0), 0u);
    for (const char* part : {"--help", "--version", "-c, --check", "-w, --watch",
                             "--check -r .", "--watch -r", "Exit status:", "  2  "}) {
      EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    // What only the Windows program takes is named in its help alone.
    for (const char* part : {"--no-wait", "/?", "Enter"}) {
      // Comparing with `windows` checks both directions: the piece must be present in one text and
      // absent from the other. A shared line that used the word "Enter" would fail here.
      EXPECT_EQ(help.find(part) != std::string::npos, windows) << part;
    }
  }
  // The expected version comes from a macro of its own, so a wrong value in the program's macro
  // shows up.
  EXPECT_EQ(version_text(), "hotkey-lister " HOTKEY_LISTER_EXPECTED_VERSION "\n");
}

// The help says what the tool does without PATH in plain words, and names
// every line the tool writes, on both platforms.
TEST(ParseCommandLine, HelpNamesEveryLine) {
  for (bool windows : {false, true}) {
    std::string help = help_text(windows);
    EXPECT_NE(help.find("With no PATH, writes a list for each vtube file in the working "
                        "folder.\n"),
              std::string::npos)
        << windows;
    // These are copies of the help's wording, line breaks and indents included, so rewrapping a
    // line there means changing it here.
    for (const char* line : {
             "  Processed \"FILE\" and output to \"LIST\"\n",
             "  Error: Hotkey is not an object!\n",
             "  Error: Hotkey Name is not a string!\n",
             "  Error: Hotkey Action is not a string!\n",
             "  Error: Trigger is not a string!\n",
             "they belong to the file of the next Processed or Error: line",
             "  Error: \"NAME\": REASON\n",
             "\"the file is empty\"",
             "  Error: cannot write to standard output: REASON\n",
             "  Note: \"FILE\": its list \"LIST\" replaces the one written for\n"
             "    \"EARLIER\" (same title)\n",
             "  Note: no vtube file (*.vtube*.json) was found in \"FOLDER\";\n"
             "    -r also looks in the folders below\n",
             "  hotkey-lister: unknown option 'OPTION'; try 'hotkey-lister --help'\n",
         }) {
      EXPECT_NE(help.find(line), std::string::npos) << windows << ": " << line;
    }
  }
  // The Windows help is the other one and what only Windows has: every
  // line of the one is a line of the other, the help option's line
  // longer there; only how a watch ends and the examples' spelling differ.
  const std::string posix = help_text(false), windows = help_text(true);
  // Goes one way only: lines that just the Windows help has are not looked at.
  for (const std::string& line : lines_of(posix)) {
    if (line == "                   (Ctrl-C ends it)") continue;
    // The prefix includes " --", so the "hotkey-lister: unknown option" line, with its colon, is
    // still compared.
    if (line.rfind("  hotkey-lister --", 0) == 0) continue;  // an example
    // Finds the line as a substring without its newline, which lets the help option's line pass
    // although the Windows one goes on after it.
    EXPECT_NE(windows.find(line), std::string::npos) << line;
  }
  // Checks the part the loop cannot see: the whole longer line, up to its newline.
  EXPECT_NE(windows.find("  -h, --help       show this help and exit (also /?, /h, "
                         "/help and -?)\n"),
            std::string::npos);
}

}  // namespace
