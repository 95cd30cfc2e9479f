// File access whose form differs between platforms: reading a regular file
// through a large buffer, and replacing a file atomically.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_H_
#define HOTKEY_LISTER_PLATFORM_FILE_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

// Why a file operation failed, in the operating system's words.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a regular file (links followed) through a large buffer. Any other
// kind of entry is refused without being opened, so a FIFO or a device can
// neither block nor flood the reader. A read error throws FileError from
// underflow(), so it can never pass for the end of the file.
class FileReader : public std::streambuf {
 public:
  explicit FileReader(const std::filesystem::path& path);  // throws FileError
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

 protected:
  int_type underflow() override;

 private:
  std::intptr_t handle_;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_;
};

// Replaces a file as a whole or not at all: the bytes go to a temporary file
// beside the target, renamed over it by commit(). Without a commit (an
// exception on the way), the temporary file is removed and the target is
// left as it was. "\n" is written as the platform's line end.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& path);  // throws
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void write(std::string_view text);  // throws FileError
  void commit();                      // throws FileError

 private:
  void flush();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::intptr_t handle_;
  std::string buffer_;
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
