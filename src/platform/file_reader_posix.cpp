#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

// Why an entry that is not a regular file is refused.
const char* refusal(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return "a directory, not a regular file";
    case S_IFIFO: return "a FIFO, not a regular file";
    case S_IFCHR: return "a character device, not a regular file";
    case S_IFBLK: return "a block device, not a regular file";
    case S_IFSOCK: return "a socket, not a regular file";
    case S_IFLNK: return "a symbolic link, not a regular file";
  }
  return "not a regular file";
}

// Refuses what `name` reaches unless it is a regular file, without opening
// it: opening a device can do things.
void check_regular(int folder, const char* name, bool follow) {
  struct stat st;
  if (::fstatat(folder, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    int error = errno;
    if (error == ENOENT && follow &&
        ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      throw FileError("a symbolic link to nothing, not a regular file");
    }
    throw_system_error(error);
  }
  if (!S_ISREG(st.st_mode)) throw FileError(refusal(st.st_mode));
}

}  // namespace

FileReader::FileReader(const Folder* folder, const fs::path& name, OpenOptions options) {
  int at = folder ? static_cast<int>(folder->handle.get()) : AT_FDCWD;
  if (!options.known_regular) check_regular(at, name.c_str(), options.follow_links);
  // Non-blocking, in case the entry was swapped for a FIFO since the look.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  int fd = retried([&] { return ::openat(at, name.c_str(), flags); });
  if (fd < 0) throw_system_error(errno);
  file_ = FileHandle(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) throw_system_error(errno);
  if (!S_ISREG(st.st_mode)) throw FileError(refusal(st.st_mode));
  size_ = static_cast<std::uint64_t>(st.st_size);
  identity_ = FileId{static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino)};
}

bool FileReader::touch() {
  return ::futimens(static_cast<int>(file_.get()), nullptr) == 0;
}
