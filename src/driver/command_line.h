// What the user asked for on the command line.
#ifndef HOTKEY_LISTER_DRIVER_COMMAND_LINE_H_
#define HOTKEY_LISTER_DRIVER_COMMAND_LINE_H_

#include <filesystem>
#include <string>
#include <vector>

struct CommandLine {
  enum class Request { run, help, version, unknown_option };
  Request request = Request::run;
  std::vector<std::filesystem::path> paths;  // for run; none: the working folder
  bool recursive = false;                    // -r: every folder below them too
  std::string unknown_option;                // for unknown_option
};

// `arguments` without the program's name, as UTF-8. Options come in any
// order among the paths until "--"; the first of --help, --version or an
// unknown option decides; -r may stand anywhere before "--". `windows` adds "/?" as a
// name for --help.
CommandLine parse_command_line(const std::vector<std::string>& arguments, bool windows);

std::string help_text();
std::string version_text();  // "hotkey-lister <version>\n"

#endif  // HOTKEY_LISTER_DRIVER_COMMAND_LINE_H_
