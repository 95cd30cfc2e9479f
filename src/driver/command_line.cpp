#include "driver/command_line.h"

CommandLine parse_command_line(const std::vector<std::string>& arguments, bool windows) {
  CommandLine command;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    if (!options_ended && windows && argument == "/?") {
      command.request = CommandLine::Request::help;
    } else if (!is_option) {
      command.paths.push_back(std::filesystem::u8path(argument));
      continue;
    } else if (argument == "--") {
      options_ended = true;
      continue;
    } else if (argument == "-r" || argument == "--recursive") {
      command.recursive = true;
      continue;
    } else if (argument == "-h" || argument == "--help") {
      command.request = CommandLine::Request::help;
    } else if (argument == "-V" || argument == "--version") {
      command.request = CommandLine::Request::version;
    } else {
      command.request = CommandLine::Request::unknown_option;
      command.unknown_option = argument;
    }
    return command;
  }
  return command;
}

std::string help_text() {
  return "Usage: hotkey-lister [OPTION]... [PATH]...\n"
         "Write the hotkeys of each vtube file as a Markdown list beside it.\n"
         "\n"
         "A vtube file is a JSON document whose name contains \".vtube\" and ends\n"
         "in \".json\". Its list is named after the model: <Name>_Hotkeys_List.md,\n"
         "one section per action, a table of hotkey names and their triggers.\n"
         "\n"
         "With no PATH, the vtube files of the working folder are listed. A PATH\n"
         "that is a folder has its vtube files listed; a PATH that is a file is\n"
         "read whatever its name. Each list is written beside its file.\n"
         "\n"
         "  -r, --recursive  also every folder below each folder (or below the\n"
         "                   working folder), each handled the same way;\n"
         "                   symbolic links to folders are not followed\n"
         "  -h, --help       show this help and exit\n"
         "  -V, --version    show the version and exit\n"
         "  --               treat every later argument as a PATH\n"
         "\n"
         "Progress lines go to standard output, problems to standard error.\n"
         "\n"
         "Exit status:\n"
         "  0  every vtube file got its list\n"
         "  1  a file, a path or a list could not be handled, or output failed\n"
         "  2  the command line was wrong\n";
}

std::string version_text() {
  return "hotkey-lister " HOTKEY_LISTER_VERSION "\n";
}
