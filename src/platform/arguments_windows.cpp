#include "platform/arguments.h"

#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>

#include "platform/utf16.h"

// The arguments as Windows keeps them, in UTF-16, whatever the code page:
// names dropped onto the program may hold any character.
std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i)
    arguments.push_back(utf8_from_wide(wide[i], std::wcslen(wide[i])));
  LocalFree(wide);
  return arguments;
}
