#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxSymlinkHops = 40;

[[noreturn]] void fail(int error) {
  throw FileError(system_reason(error));
}

int close_without_retry(int fd) {
  // POSIX leaves the descriptor's state unspecified after EINTR; Linux has
  // always closed it, and a retry could close one opened meanwhile.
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
    if (hops == kMaxSymlinkHops) fail(ELOOP);
    std::error_code error;
    fs::path link = fs::read_symlink(target, error);
    if (error) throw FileError(error.message());
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void AtomicFileWriter::create_temporary() {
  target_ = resolve_links(target_);
  fs::path directory = target_.parent_path();
  // The name ends in ".tmp", so a later scan never takes it for input.
  std::string stem = ".hotkey-lister-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    temporary_ = directory / (stem + std::to_string(attempt) + ".tmp");
    // 0666: the process's umask decides, as for any newly created file.
    int fd = ::open(temporary_.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      handle_ = fd;
      return;
    }
    if (errno != EEXIST && errno != EINTR) fail(errno);
    if (attempt > 1000) fail(EEXIST);
  }
}

void AtomicFileWriter::write_out(std::string_view bytes) {
  write_all(static_cast<int>(handle_), bytes);
}

void AtomicFileWriter::replace_target() {
  int fd = static_cast<int>(handle_);
  handle_ = kNoHandle;
  if (close_without_retry(fd) != 0 ||
      ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary_.c_str());
    fail(error);
  }
}

void AtomicFileWriter::discard() {
  close_without_retry(static_cast<int>(handle_));
  handle_ = kNoHandle;
  ::unlink(temporary_.c_str());
}
