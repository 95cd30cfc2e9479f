// The tool's console lines: what they say, how they are written, and what
// they add up to at the end of a run (the exit status).
#ifndef HOTKEY_LISTER_DRIVER_MESSAGES_H_
#define HOTKEY_LISTER_DRIVER_MESSAGES_H_

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/vtube_file.h"

// Writes all of `text` to one stream, or returns false with the system's
// reason.
using StreamWriter = std::function<bool(std::string_view text, std::string* reason)>;

// Where lines go, and what the run's lines added up to so far. A plain
// record: only the functions below change it.
struct Messages {
  StreamWriter out;         // progress lines, help and version
  StreamWriter errors;      // "Error: " lines
  std::string held;         // problem lines of the current file, not yet written
  bool failed = false;      // an entry, a path or a list could not be handled
  bool out_failed = false;  // standard output refused a line; later ones are dropped
  std::string out_failure;  // why
  bool out_is_terminal = false;
  bool errors_is_terminal = false;
  unsigned lists_written = 0;  // progress lines reported
  unsigned files_failed = 0;   // entries, paths and lists that failed
  // Standard output and error reach one place: gathered lines of both go
  // out through standard output, in order, in one piece.
  bool one_destination = false;
  // Between gather_lines() and release_lines(): the lines, in order, each
  // run of them to one stream as one piece (true: standard error).
  bool gathering = false;
  std::vector<std::pair<bool, std::string>> gathered;
};

// A stream that is a terminal shows names and reasons with their control
// characters made visible (terminal_text.h); a file or a pipe gets them as
// they are.
Messages messages_to(StreamWriter out, StreamWriter errors, bool out_is_terminal = false,
                     bool errors_is_terminal = false);

// Lines reported from gather_lines() on are kept in their order and
// written by release_lines(), a run of lines to one stream in one piece:
// a batch's lines cost a call or two, not one each.
void gather_lines(Messages& messages);
void release_lines(Messages& messages);

// A problem inside one document's hotkeys, held with the file's other
// problem lines and written before the file's next line of any other
// kind. True when the lines held pass 64 KiB: the caller then writes them
// (write_held_problems()) as soon as every line due before them is out.
bool report_problem(Messages& messages, HotkeyProblem problem);
void write_held_problems(Messages& messages);

// The problem lines held for the current file, taken out to wait with its
// list, and given back to report_deferred() when the list is in place (or
// could not be put there): the file's problem lines, then its progress
// line, or its list's error line when `failure` is not empty.
std::string take_held_problems(Messages& messages);
// A list in place that replaced one written earlier in the run for
// `earlier` (the two have one title) gets a line that says so first.
void report_deferred(Messages& messages, std::string problems, const std::string& input,
                     const std::string& report, const std::string& failure,
                     const std::string& earlier = "");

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
