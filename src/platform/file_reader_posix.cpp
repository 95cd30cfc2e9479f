#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBufferSize = 1 << 20;

std::string reason(int error) {
  return system_reason(error);
}

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

[[noreturn]] void refuse_kind(mode_t mode) {
  std::string kind = kind_of(mode);
  if (kind.rfind("a ", 0) == 0) kind += ", not a regular file";
  throw FileError(kind);
}

int close_retrying(int fd) {
  // POSIX leaves the descriptor's state unspecified after EINTR; Linux has
  // always closed it, so close is never retried.
  return ::close(fd);
}

}  // namespace

FileReader::FileReader(const fs::path& path) : handle_(-1), buffer_size_(0) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int error = errno;
    struct stat link;
    if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      throw FileError("a symbolic link to nothing, not a regular file");
    }
    throw FileError(reason(error));
  }
  if (!S_ISREG(st.st_mode)) refuse_kind(st.st_mode);

  // Non-blocking, in case the entry was swapped for a FIFO since the check.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw FileError(reason(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = errno;
    close_retrying(fd);
    if (S_ISREG(st.st_mode)) throw FileError(reason(error));
    refuse_kind(st.st_mode);
  }
  handle_ = fd;
  // No larger than the file needs (one more byte sees its end in one read),
  // and left uninitialised: most vtube files are far smaller than the cap.
  buffer_size_ = std::min(kReadBufferSize, static_cast<std::size_t>(st.st_size) + 1);
  buffer_.reset(new char[buffer_size_]);
}

FileReader::~FileReader() {
  if (handle_ >= 0) close_retrying(static_cast<int>(handle_));
}

FileReader::int_type FileReader::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  ssize_t n;
  do {
    n = ::read(static_cast<int>(handle_), buffer_.get(), buffer_size_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw FileError(reason(errno));
  if (n == 0) return traits_type::eof();
  setg(buffer_.get(), buffer_.get(), buffer_.get() + n);
  return traits_type::to_int_type(*gptr());
}
