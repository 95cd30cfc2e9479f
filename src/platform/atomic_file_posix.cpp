#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/statfs.h>
#include <sys/utsname.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The POSIX ACL of a file, as Linux keeps it: copied as it stands.
constexpr const char* kAclAttribute = "system.posix_acl_access";

int open_new(const fs::path& path, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// An ownership change the process is not allowed, or that names an ID its
// user namespace cannot show.
bool not_permitted(int error) {
  return error == EPERM || error == EINVAL;
}

// True when `target` has no ACL or `fd` now has the same one.
bool copy_acl(const fs::path& target, int fd) {
  ssize_t size = ::lgetxattr(target.c_str(), kAclAttribute, nullptr, 0);
  if (size < 0) return errno == ENODATA || errno == ENOTSUP;
  std::vector<char> acl(static_cast<std::size_t>(size));
  size = ::lgetxattr(target.c_str(), kAclAttribute, acl.data(), acl.size());
  return size >= 0 && ::fsetxattr(fd, kAclAttribute, acl.data(),
                                  static_cast<std::size_t>(size), 0) == 0;
}

// Gives the new file what the old one had, before anything is written to
// it. The owner first, as changing it may clear mode bits; only a
// privileged process may give a file away, but a member of the old group
// may still hand the file to that group. Where the group or the ACL cannot
// be kept, whoever they let in would be someone else now: the group's and
// others' bits go instead.
int keep_what_the_old_file_had(int fd, const fs::path& target, const struct stat& old) {
  bool group_kept = true;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (!not_permitted(errno)) return errno;
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      if (!not_permitted(errno)) return errno;
      group_kept = false;
    }
  }
  bool acl_kept = copy_acl(target, fd);
  // The permission bits only: never a set-user-ID bit on a report.
  mode_t mode = old.st_mode & 0777;
  if (!group_kept || !acl_kept) mode &= 0700;
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

#ifdef __linux__
// From this many files on, one flush of their whole file system is cheaper
// than a flush of each: each flush waits for the disk's cache, and one
// waits once.
constexpr std::size_t kFilesWorthAWholeFlush = 8;

// True where syncfs() writes out every file's data and metadata and
// reports a write error on any file written since `fd` was opened: Linux
// 5.8 or later, on a local file system whose own flush is known to cover
// it all. Elsewhere (FUSE, network and older kernels) each file is flushed
// by itself.
bool flushes_all_it_holds(int fd) {
  static const bool kernel_reports_errors = [] {
    struct utsname names;
    int major = 0, minor = 0;
    return ::uname(&names) == 0 &&
           std::sscanf(names.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 8));
  }();
  constexpr unsigned long kLocalFileSystems[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // XFS
      0x9123683E,  // Btrfs
      0xF2F52010,  // F2FS
  };
  struct statfs facts;
  if (!kernel_reports_errors || ::fstatfs(fd, &facts) != 0) return false;
  return std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems),
                   static_cast<unsigned long>(facts.f_type)) !=
         std::end(kLocalFileSystems);
}
#endif

}  // namespace

std::string AtomicFileWriter::process_id() {
  return std::to_string(::getpid());
}

SystemError AtomicFileWriter::create_file(const fs::path& temporary,
                                          const fs::path& target, std::intptr_t* handle) {
  // lstat: a link in the report's place is replaced, and what it points to
  // is never looked at.
  struct stat old;
  bool replacing = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // A new list gets what the umask allows of 0666; one that replaces
  // another is the owner's alone until it has the old one's permissions.
  int fd = open_new(temporary, replacing ? 0600 : 0666);
  if (fd < 0) return errno;
  if (replacing) {
    if (int error = keep_what_the_old_file_had(fd, target, old)) {
      ::close(fd);
      ::unlink(temporary.c_str());
      return error;
    }
  }
  *handle = fd;
  return 0;
}

bool AtomicFileWriter::name_taken(SystemError error) {
  return error == EEXIST;
}

std::vector<SystemError> AtomicFileWriter::flush_files(
    const std::vector<std::intptr_t>& handles) {
  std::vector<SystemError> errors(handles.size(), 0);
#ifdef __linux__
  if (handles.size() >= kFilesWorthAWholeFlush &&
      flushes_all_it_holds(static_cast<int>(handles.front()))) {
    // The first file was opened before any of the others was written: a
    // write error on any of them since then is reported here.
    SystemError error = ::syncfs(static_cast<int>(handles.front())) == 0 ? 0 : errno;
    std::fill(errors.begin(), errors.end(), error);
    return errors;
  }
#endif
#ifdef SYNC_FILE_RANGE_WRITE
  // All on their way at once, so that each flush below finds its data
  // written or being written.
  for (std::intptr_t handle : handles) {
    ::sync_file_range(static_cast<int>(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
#endif
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // fsync rather than fdatasync: the owner and mode set must be as
    // durable as the data, or a private list could come back
    // world-readable.
    while (::fsync(static_cast<int>(handles[i])) != 0) {
      if (errno == EINTR) continue;
      errors[i] = errno;
      break;
    }
  }
  return errors;
}

SystemError AtomicFileWriter::close_file(std::intptr_t handle) {
  // POSIX leaves the descriptor's state unspecified after EINTR; Linux has
  // always closed it, and a retry could close one opened meanwhile.
  return ::close(static_cast<int>(handle)) == 0 ? 0 : errno;
}

SystemError AtomicFileWriter::rename_file(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

SystemError AtomicFileWriter::remove_file(const fs::path& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::intptr_t UnchangedFile::open_regular(const fs::path& path) {
  // Only a regular file is opened at all: opening a device can do things.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kNoHandle;
  int fd =
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return kNoHandle;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kNoHandle;
  }
  return fd;
}

std::size_t UnchangedFile::read_some(std::intptr_t handle, char* buffer, std::size_t size,
                                     bool* failed) {
  ssize_t n;
  do {
    n = ::read(static_cast<int>(handle), buffer, size);
  } while (n < 0 && errno == EINTR);
  *failed = n < 0;
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

bool UnchangedFile::touch(std::intptr_t handle) {
  return ::futimens(static_cast<int>(handle), nullptr) == 0;
}

void UnchangedFile::close(std::intptr_t handle) {
  ::close(static_cast<int>(handle));
}

void sync_folder(const fs::path& folder) {
  const char* name = folder.empty() ? "." : folder.c_str();
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // A folder the process may write but not read cannot be opened for it.
  if (fd < 0 && errno == EACCES) return;
  if (fd < 0) throw_system_error(errno);
  int error = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  ::close(fd);
  switch (error) {
    case 0:
    // File systems that cannot flush a folder (or not through a descriptor
    // opened for reading), and have nothing to gain from it; EROFS: one
    // that nothing was written to.
    case EINVAL:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case EBADF:
    case EROFS: return;
  }
  // EIO, ENOSPC, EDQUOT and the rest: the renames may not be on the disk.
  throw_system_error(error);
}
