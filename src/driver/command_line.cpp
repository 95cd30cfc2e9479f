/*
 * Turns the arguments into a CommandLine in one pass from left to right, and builds the texts for
 * help and version. An argument either adds to the result and lets the loop go on, or settles the
 * request and ends parsing there. The platform comes in as a parameter instead of a preprocessor
 * test, so that one test program can check both variants.
 */
#include "driver/command_line.h"

namespace {

// Windows users ask a program for help the ways its own tools answer to.
bool is_windows_help(const std::string& argument) {
  // The match is exact and case-sensitive: "/HELP" is taken as a path.
  return argument == "/?" || argument == "/h" || argument == "/help" || argument == "-?";
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments, bool windows) {
  CommandLine command;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    // A lone "-" and an empty argument are too short to be options and become paths. Once "--" was
    // seen nothing is an option, not even a second "--".
    bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    // Has to come before the path branch, which would take "/?" for a file name, and before the
    // last branch, which would call "-?" unknown.
    if (!options_ended && windows && is_windows_help(argument)) {
      command.request = CommandLine::Request::help;
    } else if (is_option && windows && argument == "--no-wait") {
      // Off Windows the name matches no branch and ends as an unknown option.
      command.no_wait = true;
      continue;
    } else if (!is_option) {
      std::string path = argument;
      // "%~dp0" and PowerShell's completion of a folder with blanks end in
      // \", which Windows' rules turn into a name ending in a double quote:
      // a character no Windows name can hold.
      if (windows && path.size() > 1 && path.back() == '"') path.pop_back();
      // The text is UTF-8, which u8path converts to the platform's own form. A lone double quote
      // was kept above: dropping it would leave an empty path, which main.cpp uses for the working
      // folder.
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
      // Short options cannot be bundled: "-hV" equals no name above and lands here whole, as does
      // "--help=yes", so that the error line can show what was typed.
      command.request = CommandLine::Request::unknown_option;
      command.unknown_option = argument;
    }
    // Reached only for help, version and an unknown option, as the other branches continue. What
    // was gathered so far stays set: "-c -w --help" returns help with check and watch both true.
    return command;
  }
  // Waits for the end of the loop, so that the two may come in either order and a later --help
  // still wins over the conflict.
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
      "With no PATH, writes a list for each vtube file in the working folder.\n"
      "A PATH that is a folder gets a list for each vtube file in it; a PATH\n"
      "that is a file is read whatever its name, unless vtube files are named\n"
      "too: then only they are read. Each list is written beside its file.\n"
      "\n"
      "  -r, --recursive  also every folder below each folder (or below the\n"
      "                   working folder), each handled the same way;\n"
      "                   symbolic links to folders are not followed\n"
      "  -c, --check      write nothing: name each list that is missing or would\n"
      "                   change, and end with exit status 1 if there is one\n"
      "  -w, --watch      after the run, keep running: whenever a vtube file\n"
      "                   changes, handle its folder again once it is quiet\n";
  // Finishes the --watch entry begun above, so it must follow it directly.
  help += windows ? "                   (close the window or press Ctrl-C to end it)\n"
                  : "                   (Ctrl-C ends it)\n";
  // Ends without a newline, as the Windows names go on the same line; the literal appended after
  // them ends it.
  help += "  -h, --help       show this help and exit";
  if (windows) help += " (also /?, /h, /help and -?)";
  help +=
      "\n"
      "  -V, --version    show the version and exit\n";
  if (windows) help += "  --no-wait        never wait for Enter at the end\n";
  help += "  --               treat every later argument as a PATH\n";
  if (windows) {
    help +=
        "\n"
        "Started from Explorer (a double-click, files dropped onto it), the tool\n"
        "ends with a summary and waits for Enter, so that its window stays open\n"
        "to be read; in a terminal, a script or a hidden window it never waits.\n";
  }
  // The quoting follows each shell: cmd's echo would print double quotes, while a POSIX shell
  // removes them.
  help += windows
              ? "\n"
                "Examples:\n"
                "  hotkey-lister.exe --watch -r \"%USERPROFILE%\\Documents\\Models\"\n"
                "  hotkey-lister.exe --check -r . || echo lists are stale\n"
              : "\n"
                "Examples:\n"
                "  hotkey-lister --watch -r Models\n"
                "  hotkey-lister --check -r . || echo \"lists are stale\"\n";
  // The same on both platforms. The message lines repeat wording from messages.cpp, and nothing
  // ties the two together at compile time, so a change to one needs the other.
  return help +
         "\n"
         "Lines: Processed on standard output, Error: and Note: on standard error.\n"
         "  Processed \"FILE\" and output to \"LIST\"\n"
         "      FILE was read and its list LIST written\n"
         "  Error: Hotkey is not an object!\n"
         "  Error: Hotkey Name is not a string!\n"
         "  Error: Hotkey Action is not a string!\n"
         "  Error: Trigger is not a string!\n"
         "      an entry was skipped, or a trigger left out; these lines name no\n"
         "      file: they belong to the file of the next Processed or Error: line\n"
         "      (both streams read together in their order, as on a terminal)\n"
         "  Error: \"NAME\": REASON\n"
         "      that file, its list or that PATH could not be handled; the run goes\n"
         "      on (REASON \"the file is empty\": no byte, or only blank space)\n"
         "  Error: cannot write to standard output: REASON\n"
         "      the last line: lines were lost; every list was still written\n"
         "  Note: \"FILE\": its list \"LIST\" replaces the one written for\n"
         "    \"EARLIER\" (same title)\n"
         "      two files of one title: the later one's list is kept\n"
         "  Note: no vtube file (*.vtube*.json) was found in \"FOLDER\";\n"
         "    -r also looks in the folders below\n"
         "      nothing to list there (with -r, the line ends before the \";\")\n"
         "  hotkey-lister: unknown option 'OPTION'; try 'hotkey-lister --help'\n"
         "      the command line was not understood; nothing was read or written\n"
         "  Stale \"FILE\": \"LIST\" would change  (or: is missing)\n"
         "      with --check, on standard output: FILE's list is not current\n"
         "  Note: \"FOLDER\": no change notifications here (CAUSE); looking for\n"
         "    changes every 2 seconds\n"
         "      with --watch: the folder is looked at instead\n"
         "\n"
         "Exit status:\n"
         "  0  every vtube file got its list (Note: lines are no failure; with\n"
         "     --check: every list is current)\n"
         "  1  a file, a path or a list could not be handled, or output failed\n"
         "     (not when the reader of standard output has gone, as with | head);\n"
         "     with --check, also a list that is missing or would change\n"
         "  2  the command line was wrong\n";
}

std::string version_text() {
  // HOTKEY_LISTER_VERSION must be a string literal, as the compiler joins it with its neighbours.
  return "hotkey-lister " HOTKEY_LISTER_VERSION "\n";
}
