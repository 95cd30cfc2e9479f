// What the platform says of files and their names.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_H_
#define HOTKEY_LISTER_PLATFORM_FILE_H_

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system_error.h"

// Why a file operation failed, in the operating system's words.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What tells one file from another: the same for every name and link that
// reaches it (a device and an inode; on Windows a volume and a file index).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
};
inline bool operator<(const FileId& a, const FileId& b) {
  return a.device != b.device ? a.device < b.device : a.index < b.index;
}
inline bool operator==(const FileId& a, const FileId& b) {
  return a.device == b.device && a.index == b.index;
}
inline bool operator!=(const FileId& a, const FileId& b) {
  return !(a == b);
}

// An open file or folder (a descriptor, or a HANDLE), closed when it goes.
class FileHandle {
 public:
  // -1 is also Windows' INVALID_HANDLE_VALUE.
  static constexpr std::intptr_t kNone = -1;

  FileHandle() = default;
  explicit FileHandle(std::intptr_t handle) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, kNone)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~FileHandle() { close(); }

  std::intptr_t get() const { return handle_; }
  explicit operator bool() const { return handle_ != kNone; }
  // Closes it now: 0, or why the system could not (for a file written to,
  // the last word on whether its data was taken).
  SystemError close();

 private:
  std::intptr_t handle_ = kNone;
};

// Up to `size` bytes of `file` into `buffer`, retried when a signal cuts
// in: 0 only at the end of the file. *count is how many; the result is 0
// or why the read failed.
SystemError read_some(const FileHandle& file, char* buffer, std::size_t size,
                      std::size_t* count);

// The identity of what `path` names, links followed (`follow`) or the
// entry itself; false when there is no such entry or it cannot be looked
// at.
bool file_identity(const std::filesystem::path& path, bool follow, FileId* id);

// The name as UTF-8, with no code page in between. False when it has no
// exact UTF-8 form (a Windows name holding a lone surrogate); `utf8` then
// shows each unit that could not be converted as U+FFFD, for messages only.
bool file_name_to_utf8(const std::filesystem::path& name, std::string* utf8);

// How a path is named in lines: as UTF-8, the way the user gave it
// (file_name_to_utf8(), whatever it returns).
std::string display_name(const std::filesystem::path& path);

// `path` in full, made absolute against the working folder (no path at
// all: the working folder itself), as the system shows paths: on Windows
// with backslashes alone, "." and ".." resolved, a drive alone ("C:")
// standing for its working folder. `path` as it is (no path: ".") when the
// system cannot tell.
std::filesystem::path absolute_path(const std::filesystem::path& path);

#ifdef _WIN32
// `path` in a form the wide file API takes whatever its length: a path
// whose absolute form (absolute_path()) has 248 characters or more, a
// relative one too, becomes that form starting with "\\?\" (which turns
// off the 260-character limit of systems without long path support); a
// shorter one stays as it is, no path at all being ".". Only for calls to
// the system: lines show paths as the user gave them.
std::filesystem::path long_path(const std::filesystem::path& path);
#endif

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

// What ends a line in a text file on this platform.
#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

// Hands `text` to `out` piece by piece, with each "\n" as the platform's
// line end.
template <typename Out>
void with_line_ends(std::string_view text, Out out) {
  if (kLineEnd == "\n") {
    out(text);
    return;
  }
  for (;;) {
    std::size_t line_end = text.find('\n');
    out(text.substr(0, line_end));
    if (line_end == std::string_view::npos) return;
    out(kLineEnd);
    text.remove_prefix(line_end + 1);
  }
}

// True when Windows would take `file_name` for a device rather than a file:
// its part before the first dot, trailing spaces ignored, is CON, PRN, AUX,
// NUL, CONIN$, CONOUT$ (the console's input and output), COM0-COM9 or
// LPT0-LPT9 (or COM or LPT with a superscript 1, 2 or 3, in UTF-8), in any
// case. The same answer on every platform.
bool names_a_device(std::string_view file_name);

// On Windows, turns a name that would open a device into one that names a
// file: "_" is added to the part before the first dot ("aux.txt" becomes
// "aux_.txt"). Elsewhere such names are plain files and stay as they are.
void avoid_device_name(std::string& file_name);

#endif  // HOTKEY_LISTER_PLATFORM_FILE_H_
