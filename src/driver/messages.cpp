/*
 * Builds the run's console lines and hands them to two stream writers, while the Messages record
 * adds up what was written and what failed. Problem lines collect in `held` and go out just ahead
 * of the file's processed or error line. Lines pass through write_out() or write_errors(), which
 * store them while gathering is on and call the writer otherwise. finish_run() releases what was
 * gathered, writes what is held and turns the record into the exit status.
 */
#include "driver/messages.h"

#include <utility>

#include "driver/terminal_text.h"
#include "listing/shortened.h"
#include "platform/os.h"

namespace {

// The most of an unforeseen failure's words a line shows: they may quote
// anything.
constexpr std::size_t kMaxShown = 1024;
// In bytes. report_problem() compares after it appends, so `held` has passed 65,536 by less than
// one line when it first returns true.
constexpr std::size_t kHeldLimit = 64 * 1024;

std::string_view problem_line(HotkeyProblem problem) {
  switch (problem) {
    case HotkeyProblem::hotkey_not_object: return "Error: Hotkey is not an object!\n";
    case HotkeyProblem::name_not_string: return "Error: Hotkey Name is not a string!\n";
    case HotkeyProblem::action_not_string:
      return "Error: Hotkey Action is not a string!\n";
    case HotkeyProblem::trigger_not_string: return "Error: Trigger is not a string!\n";
  }
  // A value outside the enumerators gives an empty line, which adds nothing to `held`.
  return {};
}

std::string quoted(const std::string& text) {
  return quoted_name(text, kWindows);
}

// "1 list", "2 lists".
std::string counted(unsigned count, const std::string& thing) {
  // Zero takes the plural: "0 files".
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// A name or a reason as it goes into a line to `terminal` or not.
std::string shown(bool terminal, const std::string& text) {
  return terminal ? terminal_text(text) : text;
}

}  // namespace

namespace {

// True when the line is kept for release_lines().
bool gathered(Messages& messages, bool errors, std::string_view text) {
  if (!messages.gathering) return false;
  // With one destination, error lines are filed as output, so output, error, output makes one
  // piece instead of three and keeps its order.
  errors = errors && !messages.one_destination;
  if (messages.gathered.empty() || messages.gathered.back().first != errors) {
    messages.gathered.emplace_back(errors, std::string());
  }
  messages.gathered.back().second += text;
  return true;
}

void write_out(Messages& messages, std::string_view text) {
  // gathered() has to be asked first, as it stores the line. Once a write has failed the writer is
  // not called again, so out_failure keeps the first reason.
  if (gathered(messages, false, text) || messages.out_failed) return;
  std::string reason;
  if (!messages.out(text, &reason)) {
    messages.out_failed = true;
    messages.out_failure = reason;
  }
}

// Nobody can be told when standard error fails; the exit status still is.
void write_errors(Messages& messages, std::string_view text) {
  if (gathered(messages, true, text)) return;
  std::string reason;
  if (!messages.errors(text, &reason)) messages.failed = true;
}

}  // namespace

std::string quoted_name(std::string_view name, bool windows) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '"';
  for (char c : name) {
    // Off Windows, a"b is shown as "a\"b" and a\b as "a\\b".
    if (!windows && (c == '"' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

Messages messages_to(StreamWriter out, StreamWriter errors, bool out_is_terminal,
                     bool errors_is_terminal) {
  Messages messages;
  messages.out = std::move(out);
  messages.errors = std::move(errors);
  messages.out_is_terminal = out_is_terminal;
  messages.errors_is_terminal = errors_is_terminal;
  return messages;
}

void gather_lines(Messages& messages) {
  messages.gathering = true;
}

void release_lines(Messages& messages) {
  // Cleared before the loop: its writes pass through gathered(), which would otherwise store every
  // piece again.
  messages.gathering = false;
  // The exchange empties the record, so a later call, such as the one in finish_run(), writes
  // nothing twice.
  for (const auto& [errors, text] : std::exchange(messages.gathered, {})) {
    if (errors) {
      write_errors(messages, text);
    } else {
      write_out(messages, text);
    }
  }
}

bool report_problem(Messages& messages, HotkeyProblem problem) {
  messages.held += problem_line(problem);
  // The line is kept either way; true only asks the caller to write.
  return messages.held.size() >= kHeldLimit;
}

void write_held_problems(Messages& messages) {
  // Without this, an empty text would still reach the writer or, while gathering, could start a
  // piece of its own.
  if (messages.held.empty()) return;
  write_errors(messages, messages.held);
  messages.held.clear();
}

std::string take_held_problems(Messages& messages) {
  // The exchange leaves `held` empty for the next file; a plain move would leave its content
  // unspecified.
  return std::exchange(messages.held, std::string());
}

void report_deferred(Messages& messages, std::string problems, const std::string& input,
                     const std::string& report, const std::string& failure,
                     const std::string& earlier) {
  // This line follows the file's own problem lines and sets neither `failed` nor a count, so the
  // exit status can still be 0.
  if (failure.empty() && !earlier.empty()) {
    // Said, but no failure: the later file's list is the one wanted.
    bool terminal = messages.errors_is_terminal;
    problems += "Error: " + shown(terminal, quoted(input)) + ": its list " +
                shown(terminal, quoted(report)) + " replaces the one written for " +
                shown(terminal, quoted(earlier)) + " (same title)\n";
  }
  // The waiting file's lines take the place of the current file's for
  // these lines, which write and clear them; then the current file's come
  // back.
  std::swap(messages.held, problems);
  if (failure.empty()) {
    report_processed(messages, input, report);
  } else {
    report_list_failure(messages, input, report, failure);
  }
  // Both branches above have written and cleared `held`, so this swap restores the current file's
  // lines and leaves `problems` empty.
  std::swap(messages.held, problems);
}

void report_processed(Messages& messages, const std::string& input,
                      const std::string& report) {
  // The count goes up even when standard output refuses the line below.
  ++messages.lists_written;
  write_held_problems(messages);
  bool terminal = messages.out_is_terminal;
  write_out(messages, "Processed " + shown(terminal, quoted(input)) + " and output to " +
                          shown(terminal, quoted(report)) + "\n");
}

// A failure's line, after the problem lines held before it.
void report_error_line(Messages& messages, const std::string& line) {
  // Set whether or not standard error takes the line, so the exit status tells of the failure in
  // either case.
  messages.failed = true;
  write_held_problems(messages);
  write_errors(messages, line);
}

void report_failure(Messages& messages, const std::string& name,
                    const std::string& reason) {
  ++messages.files_failed;
  bool terminal = messages.errors_is_terminal;
  report_error_line(messages, "Error: " + shown(terminal, quoted(name)) + ": " +
                                  shown(terminal, reason) + "\n");
}

void report_list_failure(Messages& messages, const std::string& input,
                         const std::string& report, const std::string& reason) {
  ++messages.files_failed;
  bool terminal = messages.errors_is_terminal;
  report_error_line(messages, "Error: " + shown(terminal, quoted(input)) +
                                  ": cannot write " + shown(terminal, quoted(report)) +
                                  ": " + shown(terminal, reason) + "\n");
}

void report_run_failure(Messages& messages, const std::string& what) {
  // Shortened before terminal_text() sees it, so the cut cannot fall inside the visible form of a
  // control character. files_failed stays as it is, since no one file is concerned.
  report_error_line(
      messages,
      "Error: " + shown(messages.errors_is_terminal, shortened(what, kMaxShown)) + "\n");
}

void report_usage_error(Messages& messages, const std::string& option) {
  // Leaves `failed` alone: run() in main.cpp returns 2 for this case without calling finish_run().
  write_errors(messages, "hotkey-lister: unknown option '" +
                             shown(messages.errors_is_terminal, option) +
                             "'; try 'hotkey-lister --help'\n");
}

void print_text(Messages& messages, std::string_view text) {
  write_out(messages, text);
}

void report_summary(Messages& messages, const std::vector<std::string>& folders) {
  std::string line;
  // `failed` is tested rather than files_failed, because a run failure or a refused write sets it
  // without counting a file.
  if (messages.lists_written == 0 && !messages.failed) {
    line = "No vtube file (*.vtube*.json) was found in ";
    for (std::size_t i = 0; i < folders.size(); ++i) {
      line += (i == 0 ? "" : ", ") + quoted(folders[i]);
    }
    line += ".";
  } else {
    // For example "1 list written, 2 files failed."
    line = counted(messages.lists_written, "list") + " written, " +
           counted(messages.files_failed, "file") + " failed.";
  }
  write_held_problems(messages);
  // The newline is added after shown(), which on a terminal would make it visible as a control
  // character.
  write_out(messages, shown(messages.out_is_terminal, line) + "\n");
}

int finish_run(Messages& messages) {
  // Whatever was gathered when a failure cut the run short goes out first.
  release_lines(messages);
  // After the gathered lines, which were reported before what is still held.
  write_held_problems(messages);
  // Tested after release_lines(), whose writes may be the first that standard output refuses.
  if (messages.out_failed) {
    messages.failed = true;
    write_errors(messages, "Error: cannot write to standard output: " +
                               shown(messages.errors_is_terminal, messages.out_failure) +
                               "\n");
  }
  // Read last, since a standard error that refuses a line above sets it too.
  return messages.failed ? 1 : 0;
}
