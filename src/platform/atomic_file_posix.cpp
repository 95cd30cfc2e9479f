#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteBufferSize = 1 << 16;
// As many links as the kernel itself follows before it gives up.
constexpr int kMaxSymlinkHops = 40;

std::string reason(int error) {
  return system_reason(error);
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
