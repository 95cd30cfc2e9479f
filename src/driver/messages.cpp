#include "driver/messages.h"

#include <iomanip>
#include <sstream>
#include <utility>

#include "platform/os.h"

namespace {

constexpr std::size_t kMaxLine = 1024;  // bytes, with the line end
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

// The line, no longer than kMaxLine: a longer one is cut at a character
// boundary and ends in "...".
std::string capped_line(std::string line) {
  if (line.size() <= kMaxLine) return line;
  const std::string_view cut = "...\n";
  std::size_t keep = kMaxLine - cut.size();
  // Back off to the first byte of a UTF-8 character.
  while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
  line.resize(keep);
  line += cut;
  return line;
}

}  // namespace

void Messages::write_out(Messages& messages, std::string_view text) {
  if (messages.out_failed_) return;
  std::string reason;
  if (!messages.out_(text, &reason)) {
    messages.out_failed_ = true;
    messages.out_failure_ = reason;
  }
}

// Nobody can be told when standard error fails; the exit status still is.
void Messages::write_errors(Messages& messages, std::string_view text) {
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

Messages messages_to(StreamWriter out, StreamWriter errors) {
  Messages messages;
  messages.out_ = std::move(out);
  messages.errors_ = std::move(errors);
  return messages;
}

void report_problem(Messages& messages, HotkeyProblem problem) {
  messages.held_ += problem_line(problem);
  if (messages.held_.size() >= kHeldLimit) Messages::write_held(messages);
}

void report_processed(Messages& messages, const std::string& input,
                      const std::string& report) {
  ++messages.lists_written_;
  Messages::write_held(messages);
  Messages::write_out(messages, capped_line("Processed " + quoted(input) +
                                            " and output to " + quoted(report) + "\n"));
}

void report_failure(Messages& messages, const std::string& name,
                    const std::string& reason) {
  ++messages.files_failed_;
  report_run_failure(messages, quoted(name) + ": " + reason);
}

void report_run_failure(Messages& messages, const std::string& what) {
  messages.failed_ = true;
  Messages::write_held(messages);
  Messages::write_errors(messages, capped_line("Error: " + what + "\n"));
}

void report_usage_error(Messages& messages, const std::string& option) {
  Messages::write_errors(messages,
                         capped_line("hotkey-lister: unknown option '" + option +
                                     "'; try 'hotkey-lister --help'\n"));
}

void print_text(Messages& messages, std::string_view text) {
  Messages::write_out(messages, text);
}

void report_summary(Messages& messages, const std::vector<std::string>& folders) {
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
  Messages::write_out(messages, capped_line(line + "\n"));
}

int finish_run(Messages& messages) {
  Messages::write_held(messages);
  if (messages.out_failed_) {
    messages.failed_ = true;
    Messages::write_errors(messages,
                           capped_line("Error: cannot write to standard output: " +
                                       messages.out_failure_ + "\n"));
  }
  return messages.failed_ ? 1 : 0;
}
