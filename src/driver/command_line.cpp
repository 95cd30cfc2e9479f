#include "driver/command_line.h"

namespace {

// Windows users ask a program for help the ways its own tools answer to.
bool is_windows_help(const std::string& argument) {
  return argument == "/?" || argument == "/h" || argument == "/help" || argument == "-?";
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments, bool windows) {
  CommandLine command;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    if (!options_ended && windows && is_windows_help(argument)) {
      command.request = CommandLine::Request::help;
    } else if (is_option && windows && argument == "--no-wait") {
      command.no_wait = true;
      continue;
    } else if (!is_option) {
      std::string path = argument;
      // "%~dp0" and PowerShell's completion of a folder with blanks end in
      // \", which Windows' rules turn into a name ending in a double quote:
      // a character no Windows name can hold.
      if (windows && path.size() > 1 && path.back() == '"') path.pop_back();
      command.paths.push_back(std::filesystem::u8path(path));
      continue;
    } else if (argument == "--") {
      options_ended = true;
      continue;
    } else if (argument == "-r" || argument == "--recursive") {
      command.recursive = true;
      continue;
    } else if (argument == "-c" || argument == "--check") {
      command.check = true;
      continue;
    } else if (argument == "-w" || argument == "--watch") {
      command.watch = true;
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
  if (command.check && command.watch)
    command.request = CommandLine::Request::conflicting_options;
  return command;
}

std::string help_text(bool windows) {
  std::string help =
      "Usage: hotkey-lister [OPTION]... [PATH]...\n"
      "Write the hotkeys of each vtube file as a Markdown list beside it.\n"
      "\n"
      "A vtube file is a JSON document whose name contains \".vtube\" and ends\n"
      "in \".json\". Its list is named after the model: <Name>_Hotkeys_List.md,\n"
      "one section per action, a table of hotkey names and their triggers.\n"
      "\n"
      "With no PATH, the vtube files of the working folder are listed. A PATH\n"
      "that is a folder has its vtube files listed; a PATH that is a file is\n"
      "read whatever its name. Each list is written beside its file.\n"
      "\n";
  const char* check_and_watch =
      "  -c, --check      write nothing: name each list that is missing or would\n"
      "                   change, and end with exit status 1 if there is one\n"
      "  -w, --watch      after the run, keep running: whenever a vtube file\n"
      "                   changes, handle its folder again once it is quiet\n";
  if (windows) {
    help +=
        "  -r, --recursive  also every folder below each folder (or below the\n"
        "                   working folder), each handled the same way;\n"
        "                   symbolic links to folders are not followed\n";
    help += check_and_watch;
    help +=
        "                   (for now it looks for changes every 2 seconds;\n"
        "                   close the window or press Ctrl-C to end it)\n"
        "  -h, --help       show this help and exit (also /?, /h, /help and -?)\n"
        "  -V, --version    show the version and exit\n"
        "  --no-wait        never wait for Enter at the end\n"
        "  --               treat every later argument as a PATH\n"
        "\n"
        "Started from Explorer (a double-click, files dropped onto it), the tool\n"
        "ends with a summary and waits for Enter, so that its window stays open\n"
        "to be read; in a terminal, a script or a hidden window it never waits.\n";
  } else {
    help +=
        "  -r, --recursive  also every folder below each folder (or below the\n"
        "                   working folder), each handled the same way;\n"
        "                   symbolic links to folders are not followed\n";
    help += check_and_watch;
    help +=
        "                   (Ctrl-C ends it)\n"
        "  -h, --help       show this help and exit\n"
        "  -V, --version    show the version and exit\n"
        "  --               treat every later argument as a PATH\n";
  }
  help += windows
              ? "\n"
                "Examples:\n"
                "  hotkey-lister.exe --watch -r \"%USERPROFILE%\\Documents\\Models\"\n"
                "  hotkey-lister.exe --check -r . || echo lists are stale\n"
              : "\n"
                "Examples:\n"
                "  hotkey-lister --watch -r Models\n"
                "  hotkey-lister --check -r . || echo \"lists are stale\"\n";
  return help +
         "\n"
         "Progress lines go to standard output, problems to standard error.\n"
         "\n"
         "Exit status:\n"
         "  0  every vtube file got its list (with --check: every list is current)\n"
         "  1  a file, a path or a list could not be handled, or output failed;\n"
         "     with --check, also a list that is missing or would change\n"
         "  2  the command line was wrong\n";
}

std::string version_text() {
  return "hotkey-lister " HOTKEY_LISTER_VERSION "\n";
}
