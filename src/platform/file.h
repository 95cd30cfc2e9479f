// What the platform says of files and their names.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_H_
#define HOTKEY_LISTER_PLATFORM_FILE_H_

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// Why a file operation failed, in the operating system's words.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The name as UTF-8, with no code page in between. False when it has no
// exact UTF-8 form (a Windows name holding a lone surrogate); `utf8` then
// shows each unit that could not be converted as U+FFFD, for messages only.
bool file_name_to_utf8(const std::filesystem::path& name, std::string* utf8);

// True for a character that may not stand in a file name of its own on this
// platform, because it gives the name path meaning or makes it invalid.
// The set is the one of the platform the tool is built for.
constexpr bool is_reserved_in_file_name(char c) {
  if (c == '/' || c == '\\' || c == '\0') return true;
#ifdef _WIN32
  // Drive and stream separator, wildcards, redirection and quoting
  // characters, and the control characters the Win32 API rejects.
  if (c > 0 && c < 32) return true;
  if (std::string_view(":<>\"|?*").find(c) != std::string_view::npos) return true;
#endif
  return false;
}

#endif  // HOTKEY_LISTER_PLATFORM_FILE_H_
