#include "driver/messages.h"

#include <iomanip>
#include <sstream>
#include <utility>

#include "driver/terminal_text.h"
#include "listing/shortened.h"
#include "platform/os.h"

namespace {

// The most of an unforeseen failure's words a line shows: they may quote
// anything.
constexpr std::size_t kMaxShown = 1024;
constexpr std::size_t kHeldLimit = 64 * 1024;

std::string_view problem_line(HotkeyProblem problem) {
  switch (problem) {
    case HotkeyProblem::hotkey_not_object: return "Error: Hotkey is not an object!\n";
    case HotkeyProblem::name_not_string: return "Error: Hotkey Name is not a string!\n";
    case HotkeyProblem::action_not_string:
      return "Error: Hotkey Action is not a string!\n";
    case HotkeyProblem::trigger_not_string: return "Error: Trigger is not a string!\n";
  }
  return {};
}

std::string quoted(const std::string& text) {
  return quoted_name(text, kWindows);
}

// "1 list", "2 lists".
std::string counted(unsigned count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// A name or a reason as it goes into a line to `terminal` or not.
std::string shown(bool terminal, const std::string& text) {
  return terminal ? terminal_text(text) : text;
}

}  // namespace

void Messages::settle(Messages& messages) {
  if (!messages.settle_ || messages.settling_) return;
  messages.settling_ = true;
  messages.settle_();
  messages.settling_ = false;
}

void Messages::write_out(Messages& messages, std::string_view text) {
  settle(messages);
  if (messages.out_failed_) return;
  std::string reason;
  if (!messages.out_(text, &reason)) {
    messages.out_failed_ = true;
    messages.out_failure_ = reason;
  }
}

// Nobody can be told when standard error fails; the exit status still is.
void Messages::write_errors(Messages& messages, std::string_view text) {
  settle(messages);
  std::string reason;
  if (!messages.errors_(text, &reason)) messages.failed_ = true;
}

void Messages::write_held(Messages& messages) {
  if (messages.held_.empty()) return;
  Messages::write_errors(messages, messages.held_);
  messages.held_.clear();
}

std::string quoted_name(std::string_view name, bool windows) {
  if (windows) return "\"" + std::string(name) + "\"";
  std::ostringstream out;
  out << std::quoted(name);
  return out.str();
}

Messages messages_to(StreamWriter out, StreamWriter errors, bool out_is_terminal,
                     bool errors_is_terminal) {
  Messages messages;
  messages.out_ = std::move(out);
  messages.errors_ = std::move(errors);
  messages.out_is_terminal_ = out_is_terminal;
  messages.errors_is_terminal_ = errors_is_terminal;
  return messages;
}

void settle_before_each_line(Messages& messages, std::function<void()> settle) {
  messages.settle_ = std::move(settle);
}

void report_problem(Messages& messages, HotkeyProblem problem) {
  messages.held_ += problem_line(problem);
  if (messages.held_.size() >= kHeldLimit) Messages::write_held(messages);
}

std::string take_held_problems(Messages& messages) {
  return std::exchange(messages.held_, std::string());
}

void report_deferred(Messages& messages, std::string problems, const std::string& input,
                     const std::string& report, const std::string& failure) {
  // The waiting file's lines take the place of the current file's for
  // these lines, which write and clear them; then the current file's come
  // back.
  std::swap(messages.held_, problems);
  if (failure.empty()) {
    report_processed(messages, input, report);
  } else {
    report_list_failure(messages, input, report, failure);
  }
  std::swap(messages.held_, problems);
}

void report_processed(Messages& messages, const std::string& input,
                      const std::string& report) {
  ++messages.lists_written_;
  Messages::write_held(messages);
  bool terminal = messages.out_is_terminal_;
  Messages::write_out(messages, "Processed " + shown(terminal, quoted(input)) +
                                    " and output to " + shown(terminal, quoted(report)) +
                                    "\n");
}

// A failure's line, after the problem lines held before it.
void report_error_line(Messages& messages, const std::string& line) {
  messages.failed_ = true;
  Messages::write_held(messages);
  Messages::write_errors(messages, line);
}

void report_failure(Messages& messages, const std::string& name,
                    const std::string& reason) {
  ++messages.files_failed_;
  bool terminal = messages.errors_is_terminal_;
  report_error_line(messages, "Error: " + shown(terminal, quoted(name)) + ": " +
                                  shown(terminal, reason) + "\n");
}

void report_list_failure(Messages& messages, const std::string& input,
                         const std::string& report, const std::string& reason) {
  ++messages.files_failed_;
  bool terminal = messages.errors_is_terminal_;
  report_error_line(messages, "Error: " + shown(terminal, quoted(input)) +
                                  ": cannot write " + shown(terminal, quoted(report)) +
                                  ": " + shown(terminal, reason) + "\n");
}

void report_run_failure(Messages& messages, const std::string& what) {
  report_error_line(
      messages,
      "Error: " + shown(messages.errors_is_terminal_, shortened(what, kMaxShown)) + "\n");
}

void report_usage_error(Messages& messages, const std::string& option) {
  Messages::write_errors(messages, "hotkey-lister: unknown option '" +
                                       shown(messages.errors_is_terminal_, option) +
                                       "'; try 'hotkey-lister --help'\n");
}

void print_text(Messages& messages, std::string_view text) {
  Messages::write_out(messages, text);
}

void report_summary(Messages& messages, const std::vector<std::string>& folders) {
  // The counts include the lists still waiting.
  Messages::settle(messages);
  std::string line;
  if (messages.lists_written_ == 0 && !messages.failed_) {
    line = "No vtube file (*.vtube*.json) was found in ";
    for (std::size_t i = 0; i < folders.size(); ++i) {
      line += (i == 0 ? "" : ", ") + quoted(folders[i]);
    }
    line += ".";
  } else {
    line = counted(messages.lists_written_, "list") + " written, " +
           counted(messages.files_failed_, "file") + " failed.";
  }
  Messages::write_held(messages);
  Messages::write_out(messages, shown(messages.out_is_terminal_, line) + "\n");
}

int finish_run(Messages& messages) {
  Messages::settle(messages);
  Messages::write_held(messages);
  if (messages.out_failed_) {
    messages.failed_ = true;
    Messages::write_errors(
        messages, "Error: cannot write to standard output: " +
                      shown(messages.errors_is_terminal_, messages.out_failure_) + "\n");
  }
  return messages.failed_ ? 1 : 0;
}
