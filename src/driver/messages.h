// The tool's console lines: what they say, how they are written, and what
// they add up to at the end of a run (the exit status).
#ifndef HOTKEY_LISTER_DRIVER_MESSAGES_H_
#define HOTKEY_LISTER_DRIVER_MESSAGES_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/vtube_file.h"

// Writes all of `text` to one stream, or returns false with the system's
// reason.
using StreamWriter = std::function<bool(std::string_view text, std::string* reason)>;

// Where lines go, and what the run's lines added up to so far. Only the
// functions below read or change it.
class Messages {
 private:
  StreamWriter out_;         // progress lines, help and version
  StreamWriter errors_;      // "Error: " lines
  std::string held_;         // problem lines of the current file, not yet written
  bool failed_ = false;      // an entry, a path or a report could not be handled
  bool out_failed_ = false;  // standard output refused a line; later ones are dropped
  std::string out_failure_;  // why
  bool out_is_terminal_ = false;
  bool errors_is_terminal_ = false;
  unsigned lists_written_ = 0;    // progress lines reported
  unsigned files_failed_ = 0;     // entries, paths and reports that failed
  std::function<void()> settle_;  // reports what waits, before any new line
  bool settling_ = false;

  static void settle(Messages& messages);
  static void write_out(Messages& messages, std::string_view text);
  static void write_errors(Messages& messages, std::string_view text);
  static void write_held(Messages& messages);

  friend Messages messages_to(StreamWriter out, StreamWriter errors, bool out_is_terminal,
                              bool errors_is_terminal);
  friend void settle_before_each_line(Messages& messages, std::function<void()> settle);
  friend void report_problem(Messages& messages, HotkeyProblem problem);
  friend std::string take_held_problems(Messages& messages);
  friend void report_deferred(Messages& messages, std::string problems,
                              const std::string& input, const std::string& report,
                              const std::string& failure);
  friend void report_processed(Messages& messages, const std::string& input,
                               const std::string& report);
  friend void report_error_line(Messages& messages, const std::string& line);
  friend void report_failure(Messages& messages, const std::string& name,
                             const std::string& reason);
  friend void report_list_failure(Messages& messages, const std::string& input,
                                  const std::string& report, const std::string& reason);
  friend void report_run_failure(Messages& messages, const std::string& what);
  friend void report_usage_error(Messages& messages, const std::string& option);
  friend void print_text(Messages& messages, std::string_view text);
  friend void report_summary(Messages& messages, const std::vector<std::string>& folders);
  friend int finish_run(Messages& messages);
};

// A stream that is a terminal shows names and reasons with their control
// characters made visible (terminal_text.h); a file or a pipe gets them as
// they are.
Messages messages_to(StreamWriter out, StreamWriter errors, bool out_is_terminal = false,
                     bool errors_is_terminal = false);

// Lines about files whose lists wait to be put in place are written late,
// by `settle`, and must still come before every line about what came
// after: Messages calls `settle` (while it runs, not again) before it
// writes anything. An empty function: nothing waits.
void settle_before_each_line(Messages& messages, std::function<void()> settle);

// A problem inside one document's hotkeys. The lines of one file are held
// and written together: before the file's next line of any other kind, and
// whenever they pass 64 KiB.
void report_problem(Messages& messages, HotkeyProblem problem);

// The problem lines held for the current file, taken out to wait with its
// list, and given back to report_deferred() when the list is in place (or
// could not be put there): the file's problem lines, then its progress
// line, or its list's error line when `failure` is not empty.
std::string take_held_problems(Messages& messages);
void report_deferred(Messages& messages, std::string problems, const std::string& input,
                     const std::string& report, const std::string& failure);

// `Processed "input" and output to "report"` on standard output. Both names
// are shown whole: the user gave the paths, and a folder's entries and the
// lists written have names no longer than their file systems allow.
void report_processed(Messages& messages, const std::string& input,
                      const std::string& report);

// `Error: "name": reason`: an entry, a path or a report the run could not
// handle. The run goes on and ends with exit status 1. What the reason
// quotes from a file is already shortened by whoever read it.
void report_failure(Messages& messages, const std::string& name,
                    const std::string& reason);

// `Error: "input": cannot write "report": reason`: the list of `input`
// could not be written. The caller shortens a report name made from a long
// title.
void report_list_failure(Messages& messages, const std::string& input,
                         const std::string& report, const std::string& reason);

// How a name is shown in a line: in double quotes. Elsewhere a backslash
// goes before each double quote and backslash in it, so that every name
// reads back unambiguously; a Windows name can hold neither, and a
// Windows path's separators are shown once, as the user writes them.
std::string quoted_name(std::string_view name, bool windows);

// `Error: what`: a failure that concerns no one file; a long `what` is
// shortened in its middle.
void report_run_failure(Messages& messages, const std::string& what);

// `hotkey-lister: unknown option 'option'; try 'hotkey-lister --help'`,
// with the option as the user typed it.
void report_usage_error(Messages& messages, const std::string& option);

// Text the user asked for (help, version), on standard output as it is.
void print_text(Messages& messages, std::string_view text);

// One line that sums up the run on standard output, for a window that is
// about to close: how many lists were written and how many files failed,
// or, when there was neither, that no vtube file was found in `folders`
// (as UTF-8).
void report_summary(Messages& messages, const std::vector<std::string>& folders);

// Writes what is still held and, when standard output failed, one line
// saying so on standard error. Returns the exit status: 0 when everything
// was handled and said, 1 otherwise.
int finish_run(Messages& messages);

#endif  // HOTKEY_LISTER_DRIVER_MESSAGES_H_
