#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  }
  return "not a regular file";
}

}  // namespace

std::intptr_t FileReader::open_file(const fs::path& path, std::uint64_t* size,
                                    FileId* identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int error = errno;
    struct stat link;
    if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      throw FileError("a symbolic link to nothing, not a regular file");
    }
    throw_system_error(error);
  }
  if (!S_ISREG(st.st_mode)) throw FileError(refusal(st.st_mode));

  // Non-blocking, in case the entry was swapped for a FIFO since the check.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_system_error(errno);
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    close_file(fd);
    throw_system_error(error);
  }
  if (!S_ISREG(st.st_mode)) {
    close_file(fd);
    throw FileError(refusal(st.st_mode));
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  *identity = FileId{static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino)};
  return fd;
}

std::size_t FileReader::read(char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(static_cast<int>(file_), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw_system_error(errno);
  return static_cast<std::size_t>(n);
}

void FileReader::close_file(std::intptr_t file) {
  // Only read from, so its close has nothing to report. Not retried on
  // EINTR: POSIX leaves the descriptor's state unspecified then, and Linux
  // has always closed it.
  ::close(static_cast<int>(file));
}
