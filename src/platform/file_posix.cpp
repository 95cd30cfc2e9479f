#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBufferSize = 1 << 20;
constexpr std::size_t kWriteBufferSize = 1 << 16;
// As many links as the kernel itself follows before it gives up.
constexpr int kMaxSymlinkHops = 40;

std::string reason(int error) {
  return std::generic_category().message(error);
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

// The file that writing through `path` would reach: symbolic links are
// followed, so the temporary file can be put beside the real target.
fs::path resolve_links(const fs::path& path) {
  fs::path target = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return target;
    }
    if (hops == kMaxSymlinkHops) throw FileError(reason(ELOOP));
    std::error_code error;
    fs::path link = fs::read_symlink(target, error);
    if (error) throw FileError(error.message());
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(reason(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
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

AtomicFileWriter::AtomicFileWriter(const fs::path& path)
    : target_(resolve_links(path)), handle_(-1) {
  fs::path directory = target_.parent_path();
  // The name ends in ".tmp", so a later scan never takes it for input.
  std::string stem = ".hotkey-lister-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; handle_ < 0; ++attempt) {
    temporary_ = directory / (stem + std::to_string(attempt) + ".tmp");
    // 0666: the process's umask decides, as for any newly created file.
    int fd = ::open(temporary_.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      handle_ = fd;
    } else if (errno != EEXIST && errno != EINTR) {
      throw FileError(reason(errno));
    } else if (attempt > 1000) {
      throw FileError(reason(EEXIST));
    }
  }
  buffer_.reserve(kWriteBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (handle_ >= 0) {
    close_retrying(static_cast<int>(handle_));
    ::unlink(temporary_.c_str());
  }
}

void AtomicFileWriter::write(std::string_view text) {
  if (buffer_.size() + text.size() > kWriteBufferSize) flush();
  // Large pieces go out directly instead of through the buffer.
  if (text.size() >= kWriteBufferSize) {
    write_all(static_cast<int>(handle_), text);
  } else {
    buffer_.append(text);
  }
}

void AtomicFileWriter::flush() {
  write_all(static_cast<int>(handle_), buffer_);
  buffer_.clear();
}

void AtomicFileWriter::commit() {
  flush();
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (close_retrying(fd) != 0) {
    int error = errno;
    ::unlink(temporary_.c_str());
    throw FileError(reason(error));
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary_.c_str());
    throw FileError(reason(error));
  }
}

bool file_name_to_utf8(const fs::path& name, std::string* utf8) {
  // Names are bytes here, shown as they are.
  *utf8 = name.native();
  return true;
}
