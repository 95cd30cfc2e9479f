#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupt.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

int close_without_retry(int fd) {
  // POSIX leaves the descriptor's state unspecified after EINTR; Linux has
  // always closed it, and a retry could close one opened meanwhile.
  return ::close(fd);
}

// fsync rather than fdatasync: the owner and mode just set must be as
// durable as the data, or a private list could come back world-readable.
void sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) throw_system_error(errno);
  }
}

void keep_owner_and_mode(int fd, const struct stat& old) {
  // The owner first, as changing it may clear mode bits. Only a privileged
  // process may give a file away; anyone else keeps the new file as theirs.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
    throw_system_error(errno);
  // The permission bits only: never a set-user-ID bit on a report.
  if (::fchmod(fd, old.st_mode & 0777) != 0) throw_system_error(errno);
}

}  // namespace

void AtomicFileWriter::create_temporary() {
  fs::path directory = target_.parent_path();
  // The name ends in ".tmp", so a later scan never takes it for input.
  std::string stem = ".hotkey-lister-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    temporary_ = directory / (stem + std::to_string(attempt) + ".tmp");
    InterruptsHeld held;
    remove_on_interrupt(temporary_);
    // 0666: the process's umask decides, as for any newly created file.
    int fd = ::open(temporary_.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      handle_ = fd;
      return;
    }
    int error = errno;
    // The name is someone else's file: never removed on an interrupt.
    forget_removal_on_interrupt();
    if (error != EEXIST && error != EINTR) throw_system_error(error);
    if (attempt > 1000) throw_system_error(EEXIST);
  }
}

void AtomicFileWriter::write_out(std::string_view bytes) {
  if (SystemError error = write_fully(handle_, bytes)) throw_system_error(error);
}

void AtomicFileWriter::replace_target() {
  int fd = static_cast<int>(handle_);
  // lstat: a link in the report's place is replaced, and what it points to
  // is never looked at.
  struct stat old;
  if (::lstat(target_.c_str(), &old) == 0) {
    if (S_ISREG(old.st_mode)) keep_owner_and_mode(fd, old);
    // The data on disk before the old entry goes: after a power cut the
    // name holds the old file or the whole new one, never an empty file.
    sync_file(fd);
  }
  InterruptsHeld held;
  handle_ = kNoHandle;
  int error = 0;
  if (close_without_retry(fd) != 0 ||
      ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = errno;
    ::unlink(temporary_.c_str());
  }
  forget_removal_on_interrupt();
  if (error != 0) throw_system_error(error);
}

void AtomicFileWriter::discard() {
  InterruptsHeld held;
  close_without_retry(static_cast<int>(handle_));
  handle_ = kNoHandle;
  ::unlink(temporary_.c_str());
  forget_removal_on_interrupt();
}

void sync_folder(const fs::path& folder) {
  const char* name = folder.empty() ? "." : folder.c_str();
  int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw_system_error(errno);
  int error = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  close_without_retry(fd);
  // EINVAL: a file system that cannot flush a folder, and has nothing to
  // gain from it; EROFS: one that nothing was written to.
  if (error != 0 && error != EINVAL && error != EROFS) throw_system_error(error);
}
