#include "platform/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/posix.h"

namespace fs = std::filesystem;

SystemError FileHandle::close() {
  if (handle_ == kNone) return 0;
  // Not retried on EINTR: POSIX leaves the descriptor's state unspecified
  // then, Linux has always closed it, and a retry could close one opened
  // meanwhile.
  int result = ::close(static_cast<int>(std::exchange(handle_, kNone)));
  return result == 0 ? 0 : errno;
}

SystemError read_some(const FileHandle& file, char* buffer, std::size_t size,
                      std::size_t* count) {
  ssize_t n = retried([&] { return ::read(static_cast<int>(file.get()), buffer, size); });
  *count = n < 0 ? 0 : static_cast<std::size_t>(n);
  return n < 0 ? errno : 0;
}

bool file_identity(const fs::path& path, bool follow, FileId* id) {
  struct stat st;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
    return false;
  *id = FileId{static_cast<std::uint64_t>(st.st_dev),
               static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

bool file_name_to_utf8(const fs::path& name, std::string* utf8) {
  // Names are bytes here, shown as they are.
  *utf8 = name.native();
  return true;
}

fs::path absolute_path(const fs::path& path) {
  std::error_code error;
  fs::path full = path.empty() ? fs::current_path(error) : fs::absolute(path, error);
  if (!error) return full;
  return path.empty() ? fs::path(".") : path;
}

void avoid_device_name(std::string&) {
  // Only Windows reserves device names in every folder.
}
