#include "driver/messages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "test_support.h"

namespace {

// A stream whose writes are appended to `text`.
StreamWriter into(std::string* text) {
  return [text](std::string_view bytes, std::string*) {
    text->append(bytes);
    return true;
  };
}

TEST(Messages, LinesAndTheirStreams) {
  std::string out, errors;
  Messages messages = messages_into(&out, &errors);
  report_processed(messages, "models\\c.vtube.json", "models\\Fox_Hotkeys_List.md");
  report_failure(messages, "x.vtube.json", "a directory, not a regular file");
  report_run_failure(messages, "cannot determine the working directory: gone");
  EXPECT_EQ(out, kWindows ? "Processed \"models\\c.vtube.json\" and output to "
                            "\"models\\Fox_Hotkeys_List.md\"\n"
                          : "Processed \"models\\\\c.vtube.json\" and output to "
                            "\"models\\\\Fox_Hotkeys_List.md\"\n");
  EXPECT_EQ(errors,
            "Error: \"x.vtube.json\": a directory, not a regular file\n"
            "Error: cannot determine the working directory: gone\n");
  EXPECT_EQ(finish_run(messages), 1);
}

TEST(Messages, ProblemsAreHeldUntilTheFilesNextLine) {
  std::string out;
  std::vector<std::string> writes;  // what each write to standard error held
  StreamWriter record = [&writes](std::string_view text, std::string*) {
    writes.emplace_back(text);
    return true;
  };
  Messages messages = messages_to(into(&out), record);
  report_problem(messages, HotkeyProblem::name_not_string);
  report_problem(messages, HotkeyProblem::trigger_not_string);
  EXPECT_TRUE(writes.empty());
  report_processed(messages, "in", "out");
  report_problem(messages, HotkeyProblem::action_not_string);
  report_problem(messages, HotkeyProblem::hotkey_not_object);
  report_failure(messages, "in", "broken");
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0],
            "Error: Hotkey Name is not a string!\nError: Trigger is not a string!\n");
  EXPECT_EQ(writes[1],
            "Error: Hotkey Action is not a string!\nError: Hotkey is not an object!\n");
  EXPECT_EQ(writes[2], "Error: \"in\": broken\n");
  // Problems alone do not fail a run; the failure above does.
  EXPECT_EQ(finish_run(messages), 1);

  // Many problems go out in pieces of about 64 KiB, every line whole.
  writes.clear();
  Messages many = messages_to(into(&out), record);
  for (int i = 0; i < 5000; ++i) {
    if (report_problem(many, HotkeyProblem::trigger_not_string))
      write_held_problems(many);
  }
  EXPECT_EQ(writes.size(), 2u);
  EXPECT_EQ(finish_run(many), 0);
  std::string all;
  for (const std::string& w : writes) {
    EXPECT_LE(w.size(), 64u * 1024u + 64u);
    EXPECT_EQ(w.back(), '\n');
    all += w;
  }
  ASSERT_EQ(writes.size(), 3u);
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "Error: Trigger is not a string!\n";
  EXPECT_EQ(all, expected);
}

// Output that cannot be written fails the run, once, after everything else
// was done; lines to a broken standard output are not tried again.
TEST(Messages, FailedStandardOutputIsReportedOnceAtTheEnd) {
  std::string out, errors;
  int attempts = 0;
  Messages messages = messages_to(
      [&attempts](std::string_view, std::string* reason) {
        ++attempts;
        *reason = "No space left on device";
        return false;
      },
      into(&errors));
  report_processed(messages, "a", "A");
  report_processed(messages, "b", "B");
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(finish_run(messages), 1);
  EXPECT_EQ(errors, "Error: cannot write to standard output: No space left on device\n");
}

TEST(Messages, FailedStandardErrorStillFailsTheRun) {
  std::string out, errors;
  Messages messages =
      messages_to(into(&out), [](std::string_view, std::string*) { return false; });
  report_problem(messages, HotkeyProblem::trigger_not_string);
  report_processed(messages, "a", "A");
  EXPECT_EQ(finish_run(messages), 1);
  EXPECT_EQ(out, "Processed \"a\" and output to \"A\"\n");
}

// Names the user gave are shown whole, however long; only an unforeseen
// failure's words are shortened, in the middle, so the line keeps its end.
TEST(Messages, LongNamesStayWholeAndLinesKeepTheirEnds) {
  std::string out, errors;
  Messages messages = messages_into(&out, &errors);
  // 160 characters of three bytes each, as a folder of Japanese names.
  std::string folder;
  for (int i = 0; i < 160; ++i) folder += "\xE6\x97\xA5";
  const std::string input = folder + "/" + std::string(250, 'f') + ".vtube.json";
  const std::string report = folder + "/" + std::string(200, 'F') + "_Hotkeys_List.md";
  report_processed(messages, input, report);
  EXPECT_EQ(out, "Processed \"" + input + "\" and output to \"" + report + "\"\n");

  report_failure(messages, input, "Permission denied");
  report_list_failure(messages, input, report, "File name too long");
  const std::string option = "--" + std::string(2000, 'x');
  report_usage_error(messages, option);
  EXPECT_EQ(errors, "Error: \"" + input + "\": Permission denied\n" + "Error: \"" +
                        input + "\": cannot write \"" + report +
                        "\": File name too long\n" + "hotkey-lister: unknown option '" +
                        option + "'; try 'hotkey-lister --help'\n");

  errors.clear();
  report_run_failure(messages, "start " + std::string(100000, '\n') + " end");
  EXPECT_LE(errors.size(), 1100u);
  EXPECT_EQ(errors.rfind("Error: start ", 0), 0u);
  EXPECT_EQ(errors.substr(errors.size() - 5), " end\n");
  EXPECT_EQ(finish_run(messages), 1);
}

// Only a terminal gets names and reasons with their controls made visible;
// a file or a pipe gets the bytes as they are.
TEST(Messages, ControlCharactersAreMadeVisibleOnATerminalOnly) {
  const std::string name = "a\x1b[2K\r\xFF.vtube.json";
  const std::string shown = "a\\033[2K\\r\\377.vtube.json";
  for (bool terminal : {false, true}) {
    std::string out, errors;
    Messages messages = messages_to(into(&out), into(&errors), terminal, terminal);
    const std::string& as = terminal ? shown : name;
    report_processed(messages, name, "C\nat");
    report_failure(messages, name, "parse error; last read: '\x07'");
    report_list_failure(messages, name, "\xC2\x9B", "x");
    report_usage_error(messages, "-\x1b");
    EXPECT_EQ(out, "Processed \"" + as + "\" and output to \"" +
                       (terminal ? "C\\nat" : "C\nat") + "\"\n");
    EXPECT_EQ(errors, "Error: \"" + as + "\": parse error; last read: '" +
                          (terminal ? "\\a" : "\x07") + "'\n" + "Error: \"" + as +
                          "\": cannot write \"" + (terminal ? "\\302\\233" : "\xC2\x9B") +
                          "\": x\n" + "hotkey-lister: unknown option '-" +
                          (terminal ? "\\033" : "\x1b") +
                          "'; try 'hotkey-lister --help'\n");
  }
}

// Quoting keeps every POSIX name unambiguous; a Windows name can hold
// neither a double quote nor a backslash, so there only the quotes remain.
TEST(QuotedName, EscapesOnlyWhereNamesCanHoldQuotesAndBackslashes) {
  struct Case {
    std::string name, posix, windows;
  };
  for (const Case& c : std::vector<Case>{
           {"fox.vtube.json", "\"fox.vtube.json\"", "\"fox.vtube.json\""},
           {"", "\"\"", "\"\""},
           {"C:\\Models\\fox.vtube.json", "\"C:\\\\Models\\\\fox.vtube.json\"",
            "\"C:\\Models\\fox.vtube.json\""},
           {"\\\\?\\C:\\a", "\"\\\\\\\\?\\\\C:\\\\a\"", "\"\\\\?\\C:\\a\""},
           {"we\"ird", "\"we\\\"ird\"", "\"we\"ird\""},
           {"F\xC3\xBC"
            "chse",
            "\"F\xC3\xBC"
            "chse\"",
            "\"F\xC3\xBC"
            "chse\""},
       }) {
    EXPECT_EQ(quoted_name(c.name, /*windows=*/false), c.posix) << c.name;
    EXPECT_EQ(quoted_name(c.name, /*windows=*/true), c.windows) << c.name;
  }
}

// The line a closing window shows last: what the run came to.
TEST(Messages, SummaryForAWindowAboutToClose) {
  struct Case {
    int written, failed;
    bool problems;
    std::vector<std::string> folders;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {0,
            0,
            false,
            {"Models"},
            "No vtube file (*.vtube*.json) was found in \"Models\".\n"},
           {0,
            0,
            false,
            {"a", "b"},
            "No vtube file (*.vtube*.json) was found in \"a\", \"b\".\n"},
           {1, 0, false, {"a"}, "1 list written, 0 files failed.\n"},
           {3, 1, true, {"a"}, "3 lists written, 1 file failed.\n"},
           {0, 2, false, {"a"}, "0 lists written, 2 files failed.\n"},
       }) {
    std::string out, errors;
    Messages messages = messages_into(&out, &errors);
    if (c.problems) report_problem(messages, HotkeyProblem::trigger_not_string);
    for (int i = 0; i < c.written; ++i) report_processed(messages, "in", "out");
    for (int i = 0; i < c.failed; ++i) report_failure(messages, "in", "broken");
    out.clear();
    report_summary(messages, c.folders);
    EXPECT_EQ(out, c.line);
    // Problems inside hotkeys do not fail a file; they are written first.
    EXPECT_EQ(errors.find("Trigger") != std::string::npos, c.problems);
  }
}

TEST(Messages, UsageError) {
  std::string out, errors;
  Messages messages = messages_into(&out, &errors);
  report_usage_error(messages, "--frobnicate");
  EXPECT_EQ(errors,
            "hotkey-lister: unknown option '--frobnicate'; try 'hotkey-lister --help'\n");
  EXPECT_EQ(out, "");
}

}  // namespace
