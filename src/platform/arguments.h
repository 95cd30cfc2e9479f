// The arguments the process was started with.
#ifndef HOTKEY_LISTER_PLATFORM_ARGUMENTS_H_
#define HOTKEY_LISTER_PLATFORM_ARGUMENTS_H_

#include <string>
#include <vector>

// The command line's arguments after the program's name, as UTF-8.
std::vector<std::string> command_line_arguments(int argc, char** argv);

#endif  // HOTKEY_LISTER_PLATFORM_ARGUMENTS_H_
