// What the user asked for on the command line.
#ifndef HOTKEY_LISTER_DRIVER_COMMAND_LINE_H_
#define HOTKEY_LISTER_DRIVER_COMMAND_LINE_H_

#include <filesystem>
#include <string>
#include <vector>

struct CommandLine {
  enum class Request { run, help, version, unknown_option, conflicting_options };
  Request request = Request::run;
  std::vector<std::filesystem::path> paths;  // for run; none: the working folder
  bool recursive = false;                    // -r: every folder below them too
  bool check = false;          // -c: say which lists are missing or stale, write nothing
  bool watch = false;          // -w: run, then keep the lists current as inputs change
  std::string unknown_option;  // for unknown_option
  bool no_wait = false;        // Windows: never hold the window open at the end
};

// `arguments` without the program's name, as UTF-8. Options come in any
// order among the paths until "--"; the first of --help, --version or an
// unknown option decides; -r, -c and -w may stand anywhere before "--", but
// -c and -w not together. `windows` adds "/?", "/h",
// "/help" and "-?" as names for --help, and --no-wait, and drops a double quote that ends
// a path.
CommandLine parse_command_line(const std::vector<std::string>& arguments, bool windows);

// `windows` adds what only the Windows program has.
std::string help_text(bool windows);
std::string version_text();  // "hotkey-lister <version>\n"

#endif  // HOTKEY_LISTER_DRIVER_COMMAND_LINE_H_
