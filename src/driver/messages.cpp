/*
 * Words the lines of a run and keeps the state that decides its exit status. The add_ functions
 * append to a caller's Lines, so that lines can be held back until their lists are in place, and
 * write_lines sends them out. The report_ functions and print_text write at once, through the two
 * stream writers in Messages. Failures and stale lists are noted in Messages on the way, and
 * finish_run turns them into the status, so it has to run after the work is done.
 */
#include "driver/messages.h"

#include <new>
#include <utility>

#include "driver/terminal_text.h"
#include "listing/shortened.h"
#include "platform/file.h"
#include "platform/os.h"

namespace {

// The most of an unforeseen failure's words a line shows: they may quote
// anything.
constexpr std::size_t kMaxShown = 1024;

// Quotes by the rules of the platform the program runs on; quoted_name takes the platform as a
// parameter.
std::string quoted(const std::string& text) {
  return quoted_name(text, kWindows);
}

// "1 list", "2 lists".
std::string counted(unsigned count, const std::string& thing) {
  // Zero takes the plural too: "0 lists".
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// A name or a reason as it goes into a line to `terminal` or not.
std::string shown(bool terminal, const std::string& text) {
  return terminal ? terminal_text(text) : text;
}

// After the first failure nothing more goes to standard output, so the reason kept is the first
// one. The failure is only recorded here; finish_run decides whether it counts.
void write_out(Messages& messages, std::string_view text) {
  if (text.empty() || messages.out_failed) return;
  std::string reason;
  Written written = messages.out(text, &reason);
  if (written == Written::all) return;
  messages.out_failed = true;
  // Kept apart from other failures because a reader that has gone, as with `| head`, must not make
  // the run fail.
  messages.out_reader_gone = written == Written::reader_gone;
  messages.out_failure = reason;
}

// Nobody can be told when standard error fails; the exit status still is.
void write_errors(Messages& messages, std::string_view text) {
  if (text.empty()) return;
  std::string reason;
  // Unlike standard output, this stream is tried again after a failure.
  if (messages.errors(text, &reason) != Written::all) messages.failed = true;
}

// The one test of a run that met no vtube file: it wrote no list, and
// nothing failed.
bool found_nothing(const Messages& messages) {
  return messages.lists_written == 0 && messages.lists_checked == 0 && !messages.failed;
}

// An error line, in `lines` as the stream it goes to: after the lines to
// standard output before it when both streams reach one place.
std::string& errors_of(const Messages& messages, Lines& lines) {
  // Returns a reference into the caller's `lines`, so appending to the result changes them. In one
  // string the order of adding is kept, which two separate strings would lose.
  return messages.one_destination ? lines.out : lines.errors;
}

// Counts as soon as the line is added, not when it is written, so the status holds even if the
// line is never shown.
void add_error_line(Messages& messages, Lines& lines, const std::string& line) {
  ++messages.files_failed;
  messages.failed = true;
  errors_of(messages, lines) += line;
}

}  // namespace

// Each line carries its own newline and can be appended as it is. The views point at string
// literals and stay valid for the whole program.
std::string_view problem_line(HotkeyProblem problem) {
  switch (problem) {
    case HotkeyProblem::hotkey_not_object: return "Error: Hotkey is not an object!\n";
    case HotkeyProblem::name_not_string: return "Error: Hotkey Name is not a string!\n";
    case HotkeyProblem::action_not_string:
      return "Error: Hotkey Action is not a string!\n";
    case HotkeyProblem::trigger_not_string: return "Error: Trigger is not a string!\n";
  }
  // Reached only for a value outside the enumerators; the result is then an empty view.
  return {};
}

std::string reason_of(const std::exception& e) {
  // The cast gives null for every other type. What bad_alloc's own what() says differs between
  // standard libraries, so it gets fixed words.
  return dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what();
}

std::string quoted_name(std::string_view name, bool windows) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '"';
  for (char c : name) {
    // Off Windows a"b becomes "a\"b", so the closing quote stays unambiguous. On Windows names
    // cannot hold a double quote and backslashes separate folders, so C:\x stays readable. Going
    // byte by byte is fine for UTF-8, as no byte of a longer sequence equals either character.
    if (!windows && (c == '"' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Leaves one_destination for the caller to set, which has to happen before any line is added.
Messages messages_to(StreamWriter out, StreamWriter errors, bool out_is_terminal,
                     bool errors_is_terminal) {
  Messages messages;
  messages.out = std::move(out);
  messages.errors = std::move(errors);
  messages.out_is_terminal = out_is_terminal;
  messages.errors_is_terminal = errors_is_terminal;
  return messages;
}

// Takes finished text, newline included, and touches neither `failed` nor the count of failed
// files.
void add_errors(const Messages& messages, Lines& lines, std::string_view text) {
  errors_of(messages, lines) += text;
}

void add_processed(const Messages& messages, Lines& lines, const std::string& input,
                   const std::string& report) {
  // The choice follows the stream the line goes to, as only one of the two may be a terminal.
  bool terminal = messages.out_is_terminal;
  lines.out += "Processed " + shown(terminal, quoted(input)) + " and output to " +
               shown(terminal, quoted(report)) + "\n";
}

// A note and not an error: it leaves the exit status alone.
void add_same_title(const Messages& messages, Lines& lines, const std::string& input,
                    const std::string& report, const std::string& earlier) {
  bool terminal = messages.errors_is_terminal;
  errors_of(messages, lines) += "Note: " + shown(terminal, quoted(input)) +
                                ": its list " + shown(terminal, quoted(report)) +
                                " replaces the one written for " +
                                shown(terminal, quoted(earlier)) + " (same title)\n";
}

void add_failure(Messages& messages, Lines& lines, const std::string& name,
                 const std::string& reason) {
  bool terminal = messages.errors_is_terminal;
  add_error_line(
      messages, lines,
      "Error: " + shown(terminal, quoted(name)) + ": " + shown(terminal, reason) + "\n");
}

// Names both files but counts as one failure, that of the input.
void add_list_failure(Messages& messages, Lines& lines, const std::string& input,
                      const std::string& report, const std::string& reason) {
  bool terminal = messages.errors_is_terminal;
  add_error_line(messages, lines,
                 "Error: " + shown(terminal, quoted(input)) + ": cannot write " +
                     shown(terminal, quoted(report)) + ": " + shown(terminal, reason) +
                     "\n");
}

void add_stale(Messages& messages, Lines& lines, const std::string& input,
               const std::string& report, bool missing) {
  bool terminal = messages.out_is_terminal;
  // Makes finish_run return 1 without counting a failed file.
  messages.stale = true;
  lines.out += "Stale " + shown(terminal, quoted(input)) + ": " +
               shown(terminal, quoted(report)) +
               (missing ? " is missing\n" : " would change\n");
}

void write_lines(Messages& messages, Lines& lines) {
  // Errors go first: problem lines name no file and belong to the next Processed or Error line, so
  // they must appear before it. With one destination the errors are already in `out`, in order.
  write_errors(messages, lines.errors);
  write_out(messages, lines.out);
  // Cleared even when writing failed, so that the same Lines can be used again without repeating
  // anything.
  lines.errors.clear();
  lines.out.clear();
}

// Sets `failed` but leaves files_failed alone, as no single file is to blame.
void report_run_failure(Messages& messages, const std::string& what) {
  messages.failed = true;
  write_errors(
      messages,
      "Error: " + shown(messages.errors_is_terminal, shortened(what, kMaxShown)) + "\n");
}

// Records nothing in Messages; the caller returns status 2 itself.
void report_usage_error(Messages& messages, const std::string& option) {
  write_errors(messages, "hotkey-lister: unknown option '" +
                             shown(messages.errors_is_terminal, option) +
                             "'; try 'hotkey-lister --help'\n");
}

void report_conflicting_options(Messages& messages) {
  write_errors(messages,
               "hotkey-lister: --check and --watch cannot be used together; try "
               "'hotkey-lister --help'\n");
}

void report_looking_instead(Messages& messages, const std::string& folder,
                            const std::string& cause, int seconds) {
  bool terminal = messages.errors_is_terminal;
  write_errors(messages, "Note: " + shown(terminal, quoted(folder)) +
                             ": no change notifications here (" + shown(terminal, cause) +
                             "); looking for changes every " + std::to_string(seconds) +
                             " seconds\n");
}

void print_text(Messages& messages, std::string_view text) {
  write_out(messages, text);
}

void report_if_nothing_found(Messages& messages, const std::vector<std::string>& folders,
                             bool recursive) {
  // Any failure also keeps this note back, as its error line already tells why there is no list.
  if (!found_nothing(messages)) return;
  std::string line = "Note: no vtube file (*.vtube*.json) was found in ";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // Two folders give: in "a", "b".
    line += (i == 0 ? "" : ", ") + quoted(folders[i]);
  }
  if (!recursive) line += "; -r also looks in the folders below";
  Lines lines;
  errors_of(messages, lines) = shown(messages.errors_is_terminal, line) + "\n";
  write_lines(messages, lines);
}

void report_summary(Messages& messages) {
  // A run that only failed still gets its summary: "0 lists written, 1 file failed."
  if (found_nothing(messages)) return;
  write_out(messages, counted(messages.lists_written, "list") + " written, " +
                          counted(messages.files_failed, "file") + " failed.\n");
}

int finish_run(Messages& messages) {
  // Lost output is reported here, once and after everything else, however many writes were
  // dropped.
  if (messages.out_failed && !messages.out_reader_gone) {
    messages.failed = true;
    write_errors(messages, "Error: cannot write to standard output: " +
                               shown(messages.errors_is_terminal, messages.out_failure) +
                               "\n");
  }
  return messages.failed || messages.stale ? 1 : 0;
}
