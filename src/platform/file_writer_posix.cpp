#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

#include "platform/file_writer_system.h"
#include "platform/posix.h"

namespace fs = std::filesystem;

namespace {

// The POSIX ACL of a file, as Linux keeps it: copied as it stands.
constexpr const char* kAclAttribute = "system.posix_acl_access";

int folder_fd(const Folder& folder) {
  return static_cast<int>(folder.handle.get());
}

// An ownership change the process is not allowed, or that names an ID its
// user namespace cannot show.
bool not_permitted(int error) {
  return error == EPERM || error == EINVAL;
}

// True when `fd` now has the ACL of the entry `name`, or none where the
// entry has none: the ACL a folder's default gives every new file would
// let in whom the old file did not. The entry is read through /proc where
// there is one, since no "at" call reads an attribute: the folder's path
// may no longer lead to it.
bool copy_acl(const Folder& folder, const fs::path& name, int fd) {
  static const bool have_proc = ::access("/proc/self/fd", F_OK) == 0;
  std::string path =
      have_proc
          ? "/proc/self/fd/" + std::to_string(folder_fd(folder)) + "/" + name.native()
          : ((folder.path.empty() ? fs::path(".") : folder.path) / name).native();
  ssize_t size = ::lgetxattr(path.c_str(), kAclAttribute, nullptr, 0);
  if (size < 0 && (errno == ENODATA || errno == ENOTSUP)) {
    return ::fremovexattr(fd, kAclAttribute) == 0 || errno == ENODATA || errno == ENOTSUP;
  }
  if (size < 0) return false;
  std::vector<char> acl(static_cast<std::size_t>(size));
  size = ::lgetxattr(path.c_str(), kAclAttribute, acl.data(), acl.size());
  return size >= 0 && ::fsetxattr(fd, kAclAttribute, acl.data(),
                                  static_cast<std::size_t>(size), 0) == 0;
}

// Gives the new file what the old one had, before anything is written to
// it. The owner first, as changing it may clear mode bits; only a
// privileged process may give a file away, but a member of the old group
// may still hand the file to that group. Where the group or the ACL cannot
// be kept, whoever they let in would be someone else now: the group's and
// others' bits go instead.
int keep_what_the_old_file_had(int fd, const Folder& folder, const fs::path& target,
                               const OldEntry& old) {
  bool group_kept = true;
  uid_t owner = static_cast<uid_t>(old.owner);
  gid_t group = static_cast<gid_t>(old.group);
  if (::fchown(fd, owner, group) != 0) {
    if (!not_permitted(errno)) return errno;
    if (::fchown(fd, static_cast<uid_t>(-1), group) != 0) {
      if (!not_permitted(errno)) return errno;
      group_kept = false;
    }
  }
  bool acl_kept = copy_acl(folder, target, fd);
  // The permission bits only: never a set-user-ID bit on a list.
  mode_t mode = static_cast<mode_t>(old.mode) & 0777;
  if (!group_kept || !acl_kept) mode &= 0700;
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

#ifdef __linux__
// From this many files on, one flush of their whole file system is cheaper
// than a flush of each: each flush waits for the disk's cache, and one
// waits once. (A whole flush also waits for what other programs wrote.)
constexpr std::size_t kFilesWorthAWholeFlush = 8;

// How long a run waits for another one to let go of a folder: 2 s.
constexpr int kHoldTries = 200;
constexpr useconds_t kHoldWaitMicroseconds = 10000;

// True where syncfs() on the folder writes out every file's data and
// metadata and reports a write error on any file written since the folder
// was opened: Linux 5.8 or later, on a local file system whose own flush
// is known to cover it all. Elsewhere (FUSE, network file systems, older
// kernels) each file is flushed by itself.
bool one_flush_covers_all(int fd) {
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

SystemError flush_one(int folder, const fs::path& name) {
  int fd = retried([&] {
    return ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  });
  if (fd < 0) return errno;
  FileHandle file(fd);
  // fsync rather than fdatasync: the owner and mode set must be as durable
  // as the data, or a private list could come back world-readable.
  return retried([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
}

// Flushes the whole file system of `folder`, its renames with it, through
// the first of its entries `names` that opens: for reading, or where it may
// not be read, for writing (never cut short). 0 when there is none.
SystemError flush_file_system_through(int folder, const std::vector<fs::path>& names) {
  SystemError error = 0;
  for (const fs::path& name : names) {
    int fd = -1;
    for (int access : {O_RDONLY, O_WRONLY}) {
      fd = retried([&] {
        return ::openat(folder, name.c_str(),
                        access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      });
      if (fd >= 0 || errno != EACCES) break;
    }
    if (fd < 0) {
      error = errno;
      continue;
    }
    FileHandle file(fd);
#ifdef __linux__
    return retried([&] { return ::syncfs(fd); }) == 0 ? 0 : errno;
#else
    ::sync();
    return 0;
#endif
  }
  return error;
}

}  // namespace

namespace writer_system {

std::string host_name() {
  struct utsname names;
  std::string name = ::uname(&names) == 0 ? names.nodename : "";
  // Only what may stand in a file name anywhere.
  for (char& c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
  }
  return name;
}

unsigned long process_id() {
  return static_cast<unsigned long>(::getpid());
}

SystemError create(const Folder& folder, const fs::path& name, const fs::path& target,
                   const OldEntry& old, FileHandle* file) {
  bool replacing = old.regular;
  // A new list gets what the umask allows of 0666; one that replaces
  // another is the owner's alone until it has the old one's permissions.
  int fd = retried([&] {
    return ::openat(folder_fd(folder), name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                    replacing ? 0600 : 0666);
  });
  if (fd < 0) return errno;
  FileHandle created(fd);
  if (replacing) {
    if (int error = keep_what_the_old_file_had(fd, folder, target, old)) {
      created.close();
      ::unlinkat(folder_fd(folder), name.c_str(), 0);
      return error;
    }
  }
  *file = std::move(created);
  return 0;
}

bool name_taken(SystemError error) {
  return error == EEXIST;
}

SystemError finish(FileHandle& file) {
  return file.close();
}

std::vector<SystemError> flush(const Folder& folder, const std::vector<fs::path>& names) {
  std::vector<SystemError> errors(names.size(), 0);
  if (names.empty()) return errors;
  int fd = folder_fd(folder);
#ifdef __linux__
  // The folder was opened before any of the files was written: a write
  // error on any of them since then is reported here.
  if (names.size() >= kFilesWorthAWholeFlush && one_flush_covers_all(fd)) {
    int result = retried([&] { return ::syncfs(fd); });
    if (result == 0 || errno != EBADF) {
      std::fill(errors.begin(), errors.end(), result == 0 ? 0 : errno);
      return errors;
    }
  }
#endif
  for (std::size_t i = 0; i < names.size(); ++i) errors[i] = flush_one(fd, names[i]);
  return errors;
}

SystemError rename(const Folder& folder, const fs::path& from, const fs::path& to,
                   bool replace) {
  int fd = folder_fd(folder);
#ifdef RENAME_NOREPLACE
  if (!replace) {
    if (::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // A file system that cannot refuse to replace is asked first instead.
    if (errno != EINVAL && errno != ENOSYS) return errno;
  }
#endif
  struct stat st;
  if (!replace && ::fstatat(fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(fd, from.c_str(), fd, to.c_str()) == 0 ? 0 : errno;
}

SystemError remove(const Folder& folder, const fs::path& name) {
  return ::unlinkat(folder_fd(folder), name.c_str(), 0) == 0 ? 0 : errno;
}

SystemError flush_folder(const Folder& folder, const std::vector<fs::path>& placed) {
  int error = retried([&] { return ::fsync(folder_fd(folder)); }) == 0 ? 0 : errno;
  switch (error) {
    // A folder held open only by its path (one the process may write and
    // enter but not read).
    case EBADF: return flush_file_system_through(folder_fd(folder), placed);
    // File systems that cannot flush a folder (or not through a descriptor
    // opened for reading), and EROFS: one that nothing was written to.
    case EINVAL:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case EROFS: return 0;
  }
  // EIO, ENOSPC, EDQUOT and the rest: the renames may not be on the disk.
  return error;
}

// A lock on the folder, which the kernel drops when the process ends:
// shared by the runs writing there, exclusive for the one that finds none
// while it clears what dead runs left. A process ID would not do: another
// PID namespace (a container, a sandbox) shows other processes under the
// same IDs, and a container's tool often has the same ID every time. A
// folder that cannot be locked (held open only by its path, on a file
// system without locks) is held by nobody, and keeps what it holds.
void hold_folder(const Folder& folder, const std::function<void()>& while_alone) {
  int fd = folder_fd(folder);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    while_alone();
  } else if (errno != EWOULDBLOCK) {
    return;
  }
  // Another run may be clearing the folder, which takes a moment: waited
  // for a few seconds at most.
  for (int tries = 0;; ++tries) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
    if (tries == kHoldTries) {
      throw FileError("another run of the tool has held the folder for too long");
    }
    ::usleep(kHoldWaitMicroseconds);
  }
}

void remove_if_left_by_a_dead_run(const Folder& folder, const fs::path& name) {
  struct stat st;
  if (::fstatat(folder_fd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    remove(folder, name);
  }
}

}  // namespace writer_system

OldEntry look_at_entry(const Folder& folder, const fs::path& name) {
  OldEntry old;
  struct stat st;
  if (::fstatat(folder_fd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return old;
  old.exists = true;
  old.regular = S_ISREG(st.st_mode);
  old.id = FileId{static_cast<std::uint64_t>(st.st_dev),
                  static_cast<std::uint64_t>(st.st_ino)};
  old.size = static_cast<std::uint64_t>(st.st_size);
  old.mode = st.st_mode;
  old.owner = st.st_uid;
  old.group = st.st_gid;
  return old;
}
