// The tool's console lines: what they say, how they are written, and what
// they add up to at the end of a run (the exit status).
#ifndef HOTKEY_LISTER_DRIVER_MESSAGES_H_
#define HOTKEY_LISTER_DRIVER_MESSAGES_H_

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/vtube_file.h"

// What came of writing to a stream: all of the text went out, or the
// write failed (its reason given), or nobody reads the stream any more (a
// pipe whose reader has gone, as after `| head`).
enum class Written { all, failed, reader_gone };

// Writes all of `text` to one stream, or says why not.
using StreamWriter = std::function<Written(std::string_view text, std::string* reason)>;

// Where lines go, and what the run's lines added up to so far. A plain
// record: only the functions below change it.
struct Messages {
  StreamWriter out;     // progress lines, help and version
  StreamWriter errors;  // "Error: " and "Note: " lines
  bool out_is_terminal = false;
  bool errors_is_terminal = false;
  // Standard output and error reach one place: lines of both go out
  // through standard output, in order.
  bool one_destination = false;
  bool failed = false;           // an entry, a path or a list could not be handled
  bool out_failed = false;       // standard output refused a line; later ones are dropped
  bool out_reader_gone = false;  // because nobody reads it any more: no failure
  std::string out_failure;       // why
  unsigned lists_written = 0;    // lists on disk, for the summary
  unsigned files_failed = 0;     // entries, paths and lists that failed
  bool stale = false;            // --check found a list missing or out of date
  unsigned lists_checked = 0;    // lists --check compared
};

// A stream that is a terminal shows names and reasons with their control
// characters made visible (terminal_text.h); a file or a pipe gets them as
// they are.
Messages messages_to(StreamWriter out, StreamWriter errors, bool out_is_terminal = false,
                     bool errors_is_terminal = false);

// Lines made ready to be written together: however many they are, a stream
// gets them in one write.
struct Lines {
  std::string out;
  std::string errors;  // empty when both streams reach one place
};

// "Error: Hotkey Name is not a string!\n" and the like: a problem inside one
// document's hotkeys, which costs an entry or a trigger, not the file.
std::string_view problem_line(HotkeyProblem problem);

// Lines for standard error that need no formatting (problem lines).
void add_errors(const Messages& messages, Lines& lines, std::string_view text);

// `Processed "input" and output to "report"`. Both names are shown whole:
// the user gave the paths, and a folder's entries and the lists written
// have names no longer than their file systems allow.
void add_processed(const Messages& messages, Lines& lines, const std::string& input,
                   const std::string& report);

// `Note: "input": its list "report" replaces the one written for
// "earlier" (same title)`: two inputs of one title, the later one's list
// kept. No failure: the run still succeeds.
void add_same_title(const Messages& messages, Lines& lines, const std::string& input,
                    const std::string& report, const std::string& earlier);

// `Error: "name": reason`: an entry, a path or a report the run could not
// handle. The run goes on and ends with exit status 1. What the reason
// quotes from a file is already shortened by whoever read it.
void add_failure(Messages& messages, Lines& lines, const std::string& name,
                 const std::string& reason);

// `Error: "input": cannot write "report": reason`: the list of `input`
// could not be written. The caller shortens a report name made from a long
// title.
void add_list_failure(Messages& messages, Lines& lines, const std::string& input,
                      const std::string& report, const std::string& reason);

// `Stale "input": "report" would change` (or `is missing`), on standard
// output: what --check found. The run then ends with exit status 1.
void add_stale(Messages& messages, Lines& lines, const std::string& input,
               const std::string& report, bool missing);

// Writes the lines and empties them.
void write_lines(Messages& messages, Lines& lines);

// Why an operation failed, in plain words: what the exception says, or
// "out of memory".
std::string reason_of(const std::exception& e);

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

// `hotkey-lister: --check and --watch cannot be used together; try
// 'hotkey-lister --help'`.
void report_conflicting_options(Messages& messages);

// `Note: "folder": no change notifications here (cause); looking for changes
// every N seconds`: --watch falls back to looking.
void report_looking_instead(Messages& messages, const std::string& folder,
                            const std::string& cause, int seconds);

// Text the user asked for (help, version), on standard output as it is.
void print_text(Messages& messages, std::string_view text);

// `Note: no vtube file (*.vtube*.json) was found in "folder"; -r also
// looks in the folders below`, without what follows ";" when `recursive`:
// a run that wrote no list and had no failure says so rather than nothing.
// `folders` (as UTF-8) are those it looked in.
void report_if_nothing_found(Messages& messages, const std::vector<std::string>& folders,
                             bool recursive);

// One line that sums up the run on standard output, for a window that is
// about to close: how many lists were written and how many files failed.
// A run that found nothing has said so already, and gets none.
void report_summary(Messages& messages);

// Writes, when standard output failed, one line saying so on standard
// error; a reader that has gone is no failure and gets no line. Returns
// the exit status: 0 when everything was handled and said (and, for
// --check, every list was current), 1 otherwise.
int finish_run(Messages& messages);

#endif  // HOTKEY_LISTER_DRIVER_MESSAGES_H_
