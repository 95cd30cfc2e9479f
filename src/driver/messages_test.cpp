#include "driver/messages.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A stream whose writes are appended to `text`.
StreamWriter into(std::string* text) {
  return [text](std::string_view bytes, std::string*) {
    text->append(bytes);
    return Written::all;
  };
}

TEST(Messages, LinesAndTheirStreams) {
  std::string out, errors;
  Messages messages = messages_into(&out, &errors);
  Lines lines;
  add_errors(messages, lines, problem_line(HotkeyProblem::name_not_string));
  add_processed(messages, lines, "models\\c.vtube.json", "models\\Fox_Hotkeys_List.md");
  add_failure(messages, lines, "x.vtube.json", "a directory, not a regular file");
  EXPECT_EQ(out, "");
  write_lines(messages, lines);
  report_run_failure(messages, "cannot determine the working directory: gone");
  EXPECT_EQ(out, kWindows ? "Processed \"models\\c.vtube.json\" and output to "
                            "\"models\\Fox_Hotkeys_List.md\"\n"
                          : "Processed \"models\\\\c.vtube.json\" and output to "
                            "\"models\\\\Fox_Hotkeys_List.md\"\n");
  EXPECT_EQ(errors,
            "Error: Hotkey Name is not a string!\n"
            "Error: \"x.vtube.json\": a directory, not a regular file\n"
            "Error: cannot determine the working directory: gone\n");
  EXPECT_EQ(messages.files_failed, 1u);
  EXPECT_EQ(finish_run(messages), 1);
}

// Lines made ready together go out in one write per stream; when both
// streams reach one place, in one write, in their order.
TEST(Messages, LinesGoOutTogetherInTheirOrder) {
  for (bool one : {false, true}) {
    std::vector<std::string> writes;  // each write, after the stream it went to
    auto record = [&writes](const char* stream) {
      return [&writes, stream](std::string_view text, std::string*) {
        writes.push_back(stream + std::string(text));
        return Written::all;
      };
    };
    Messages messages = messages_to(record("out:"), record("err:"));
    messages.one_destination = one;
    Lines lines;
    add_errors(messages, lines, problem_line(HotkeyProblem::trigger_not_string));
    add_processed(messages, lines, "a", "A");
    add_same_title(messages, lines, "b", "A", "a");
    add_processed(messages, lines, "b", "A");
    write_lines(messages, lines);
    const std::string trigger = "Error: Trigger is not a string!\n";
    const std::string same =
        "Note: \"b\": its list \"A\" replaces the one written for "
        "\"a\" (same title)\n";
    const std::string processed_a = "Processed \"a\" and output to \"A\"\n";
    const std::string processed_b = "Processed \"b\" and output to \"A\"\n";
    if (one) {
      EXPECT_EQ(writes, std::vector<std::string>{"out:" + trigger + processed_a + same +
                                                 processed_b});
    } else {
      EXPECT_EQ(writes, (std::vector<std::string>{"err:" + trigger + same,
                                                  "out:" + processed_a + processed_b}));
    }
    // The same-title line is no failure.
    EXPECT_EQ(finish_run(messages), 0);
    EXPECT_TRUE(lines.out.empty() && lines.errors.empty());
  }
}

// Output that cannot be written fails the run, once, after everything else
// was done; lines to a broken standard output are not tried again. A
// reader of standard output that has gone (`| head`) is no failure: the
// lines stop there, quietly, and the run's status is that of its lists.
// Lines to standard error still go out.
TEST(Messages, StandardOutputThatFailsIsTriedOnce) {
  struct Case {
    Written written;
    bool broken_files;
    int status;
    std::string errors;
  };
  for (const Case& c : std::vector<Case>{
           {Written::failed, false, 1,
            "Error: cannot write to standard output: No space left on device\n"},
           {Written::reader_gone, false, 0, ""},
           {Written::reader_gone, true, 1,
            "Error: \"a\": broken\nError: \"b\": broken\n"},
       }) {
    std::string errors;
    int attempts = 0;
    Messages messages = messages_to(
        [&attempts, &c](std::string_view, std::string* reason) {
          ++attempts;
          *reason = "No space left on device";
          return c.written;
        },
        into(&errors));
    for (const char* name : {"a", "b"}) {
      Lines lines;
      add_processed(messages, lines, name, "A");
      if (c.broken_files) add_failure(messages, lines, name, "broken");
      write_lines(messages, lines);
    }
    EXPECT_EQ(attempts, 1);
    if (!c.broken_files) {
      EXPECT_EQ(errors, "") << "said before the end";
    }
    EXPECT_EQ(finish_run(messages), c.status);
    EXPECT_EQ(errors, c.errors);
  }
}

TEST(Messages, FailedStandardErrorStillFailsTheRun) {
  std::string out, errors;
  Messages messages = messages_to(
      into(&out), [](std::string_view, std::string*) { return Written::failed; });
  Lines lines;
  add_errors(messages, lines, problem_line(HotkeyProblem::trigger_not_string));
  add_processed(messages, lines, "a", "A");
  write_lines(messages, lines);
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
  Lines lines;
  add_processed(messages, lines, input, report);
  add_failure(messages, lines, input, "Permission denied");
  add_list_failure(messages, lines, input, report, "File name too long");
  write_lines(messages, lines);
  EXPECT_EQ(out, "Processed \"" + input + "\" and output to \"" + report + "\"\n");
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
    Lines lines;
    add_processed(messages, lines, name, "C\nat");
    add_failure(messages, lines, name, "parse error; last read: '\x07'");
    add_list_failure(messages, lines, name, "\xC2\x9B", "x");
    add_same_title(messages, lines, name, "C\nat", "\x1b");
    write_lines(messages, lines);
    report_usage_error(messages, "-\x1b");
    EXPECT_EQ(out, "Processed \"" + as + "\" and output to \"" +
                       (terminal ? "C\\nat" : "C\nat") + "\"\n");
    EXPECT_EQ(errors,
              "Error: \"" + as + "\": parse error; last read: '" +
                  (terminal ? "\\a" : "\x07") + "'\n" + "Error: \"" + as +
                  "\": cannot write \"" + (terminal ? "\\302\\233" : "\xC2\x9B") +
                  "\": x\n" + "Note: \"" + as + "\": its list \"" +
                  (terminal ? "C\\nat" : "C\nat") + "\" replaces the one written for \"" +
                  (terminal ? "\\033" : "\x1b") + "\" (same title)\n" +
                  "hotkey-lister: unknown option '-" + (terminal ? "\\033" : "\x1b") +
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

// The messages of a run that wrote `written` lists and failed `failed`
// files, into `out` and `errors`.
Messages after_a_run(int written, int failed, std::string* out, std::string* errors) {
  Messages messages = messages_into(out, errors);
  messages.lists_written = static_cast<unsigned>(written);
  Lines lines;
  for (int i = 0; i < failed; ++i) add_failure(messages, lines, "in", "broken");
  write_lines(messages, lines);
  return messages;
}

// The line a closing window shows last: what the run came to. A run that
// found nothing has said so in its note, and the window does not say it
// again.
TEST(Messages, SummaryForAWindowAboutToClose) {
  struct Case {
    int written, failed;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, ""},
           {1, 0, "1 list written, 0 files failed.\n"},
           {3, 1, "3 lists written, 1 file failed.\n"},
           {0, 2, "0 lists written, 2 files failed.\n"},
       }) {
    std::string out, errors;
    Messages messages = after_a_run(c.written, c.failed, &out, &errors);
    out.clear();
    report_summary(messages);
    EXPECT_EQ(out, c.line);
  }
}

// A run that wrote no list and had no failure says where it looked, and
// where else it could have: a silent run would look like one that did
// its work. On standard error, as a note: standard output has the lists'
// lines alone.
TEST(Messages, ARunThatFoundNothingSaysSo) {
  struct Case {
    int written, failed;
    std::vector<std::string> folders;
    bool recursive;
    std::string line;
  };
  const std::string none = "Note: no vtube file (*.vtube*.json) was found in ";
  const std::string below = "; -r also looks in the folders below\n";
  for (const Case& c : std::vector<Case>{
           {0, 0, {"Models"}, false, none + "\"Models\"" + below},
           {0, 0, {"a", "b"}, false, none + "\"a\", \"b\"" + below},
           {0, 0, {"Models"}, true, none + "\"Models\"\n"},
           {1, 0, {"Models"}, false, ""},
           {0, 1, {"Models"}, false, "Error: \"in\": broken\n"},
       }) {
    std::string out, errors;
    Messages messages = after_a_run(c.written, c.failed, &out, &errors);
    report_if_nothing_found(messages, c.folders, c.recursive);
    EXPECT_EQ(errors, c.line) << c.folders.size() << c.recursive;
    EXPECT_EQ(out, "");
    EXPECT_EQ(finish_run(messages), c.failed == 0 ? 0 : 1);
    // Said once: the window's summary does not repeat it.
    report_summary(messages);
    EXPECT_EQ(out.empty(), c.written == 0 && c.failed == 0);
  }
  // Where both streams reach one place, the note goes out as the other
  // lines do, and a reader that has gone is no failure for it either.
  Messages gone =
      messages_to([](std::string_view, std::string*) { return Written::reader_gone; },
                  [](std::string_view, std::string*) { return Written::failed; });
  gone.one_destination = true;
  report_if_nothing_found(gone, {"Models"}, false);
  EXPECT_EQ(finish_run(gone), 0);
}

// A reason a user can read: the library's name for running out of memory
// is no such thing.
TEST(ReasonOf, OutOfMemoryInPlainWords) {
  EXPECT_EQ(reason_of(std::bad_alloc()), "out of memory");
  EXPECT_EQ(reason_of(std::runtime_error("Permission denied")), "Permission denied");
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
