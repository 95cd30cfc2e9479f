// A library the tests preload into the tool to see and fail the system
// calls it relies on. Set in the tool's environment:
//   HOTKEY_LISTER_FAULTS=call:n:errno[,call:n:errno...]
//       the n-th call (from 1) of `call` fails with `errno`, doing nothing;
//   HOTKEY_LISTER_TRACE=file
//       each call below (of write(), those to standard output and error) is
//       appended to `file` as a line: its name, then the
//       paths it names (a descriptor as the file it is open on); an
//       openat() that may create a file is "create", its path and its mode;
//   HOTKEY_LISTER_PID=n
//       getpid() returns n;
//   HOTKEY_LISTER_FIFO_AT=name
//       the first open() of `name` finds a FIFO there instead;
//   HOTKEY_LISTER_RAISE=call:n:signal
//       the n-th call of `call` first raises `signal` (which the tool may
//       hold back until the call is done);
//   HOTKEY_LISTER_FS_TYPE=hex
//       fstatfs() reports this type of file system;
//   HOTKEY_LISTER_LOOKUP_FAULTS=path:errno[,path:errno...]
//       a look-up by name (the stat calls, open(), openat()) of the
//       absolute `path` fails with `errno`, doing nothing; a path that
//       ends in "/" stands for every entry of that folder, as when the
//       folder may be read but not entered;
//   HOTKEY_LISTER_UNREADABLE=path[,path...]
//       an open() or openat() of the absolute `path` for reading fails
//       with EACCES, doing nothing, as it does for anyone but root where
//       the permission bits refuse reading (a folder of mode 0300, a
//       write-only file); an open by the path alone (O_PATH) and one for
//       writing alone pass;
//   HOTKEY_LISTER_SAME_AS_PARENT=path
//       the stat calls report the folder `path` (absolute) with the device
//       and inode of the folder above it, as a folder mounted inside
//       itself is;
//   HOTKEY_LISTER_FOLDERS_SHARE_INODE=1
//       the stat calls report every folder with one inode number and a
//       device of its own, as folders on different file systems may be;
//   HOTKEY_LISTER_UNKNOWN_TYPES=1
//       readdir() tells no entry's type (DT_UNKNOWN), as file systems
//       without d_type do;
//   HOTKEY_LISTER_NO_SIZE=1
//       the stat calls report every regular file as empty (size 0), as
//       synthetic and some FUSE file systems do;
//   HOTKEY_LISTER_READ_AT_MOST=n
//       read() returns at most n bytes at a time;
//   HOTKEY_LISTER_READ_DELAY_MS=n
//       read() first sleeps n milliseconds, as on a slow disk.
// A fault may name inotify_init1 and inotify_add_watch too, as when the
// system's limits of notifiers and watches are reached.
// Only the tool's own calls are seen: the C library's internal ones bypass
// these symbols. Everything here uses raw system calls or the next symbol,
// never a call that could come back into this file.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

enum Call {
  kSyncfs,
  kFsync,
  kFdatasync,
  kRename,
  kWrite,
  kClose,
  kFchmod,
  kFchown,
  kFsetxattr,
  kFremovexattr,
  kUnlink,
  kFutimens,
  kReaddir,
  kOpen,
  kCreate,
  kInotifyInit1,
  kInotifyAddWatch,
  kCallCount
};
const char* const kNames[kCallCount] = {"syncfs",
                                        "fsync",
                                        "fdatasync",
                                        "rename",
                                        "write",
                                        "close",
                                        "fchmod",
                                        "fchown",
                                        "fsetxattr",
                                        "fremovexattr",
                                        "unlink",
                                        "futimens",
                                        "readdir",
                                        "open",
                                        "create",
                                        "inotify_init1",
                                        "inotify_add_watch"};
int counts[kCallCount];

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// True when the setting `name` ("call:n:value,...") names the n-th call of
// `call`; `value` is then set.
bool named(const char* name, Call call, int n, int* value) {
  const char* setting = std::getenv(name);
  if (setting == nullptr) return false;
  std::size_t length = std::strlen(kNames[call]);
  for (const char* p = setting; *p != '\0';) {
    int which = 0;
    if (std::strncmp(p, kNames[call], length) == 0 && p[length] == ':' &&
        std::sscanf(p + length, ":%d:%d", &which, value) == 2 && which == n) {
      return true;
    }
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
  return false;
}

// True when this call of `call` is to fail; errno is then set.
bool fails(Call call) {
  int n = ++counts[call];
  int signal_number = 0, error = 0;
  if (named("HOTKEY_LISTER_RAISE", call, n, &signal_number)) {
    syscall(SYS_kill, syscall(SYS_getpid), signal_number);
  }
  if (!named("HOTKEY_LISTER_FAULTS", call, n, &error)) return false;
  errno = error;
  return true;
}

void append(char* line, std::size_t size, const char* text) {
  std::size_t used = std::strlen(line);
  std::snprintf(line + used, size - used, " %s", text);
}

void describe(char* line, std::size_t size, int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  long n = syscall(SYS_readlink, link, target, sizeof target - 1);
  target[n < 0 ? 0 : n] = '\0';
  append(line, size, target);
}

void trace(const char* line) {
  const char* path = std::getenv("HOTKEY_LISTER_TRACE");
  if (path == nullptr) return;
  int saved = errno;
  long fd = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                    0600);
  if (fd >= 0) {
    syscall(SYS_write, fd, line, std::strlen(line));
    syscall(SYS_write, fd, "\n", 1);
    syscall(SYS_close, fd);
  }
  errno = saved;
}

void trace_fd(Call call, int fd) {
  char line[8192];
  std::snprintf(line, sizeof line, "%s", kNames[call]);
  describe(line, sizeof line, fd);
  trace(line);
}

// A name in the folder open on `folder`, as the path it stands for.
void path_in(char* out, std::size_t size, int folder, const char* name) {
  out[0] = '\0';
  if (name[0] != '/' && folder != AT_FDCWD) {
    describe(out, size, folder);
    std::size_t used = std::strlen(out);
    // describe() puts a blank first.
    std::memmove(out, out + 1, used);
    append(out, size, "");
    out[std::strlen(out) - 1] = '/';
  }
  std::size_t used = std::strlen(out);
  std::snprintf(out + used, size - used, "%s", name);
}

void trace_paths(Call call, const char* a, const char* b) {
  char line[8192];
  std::snprintf(line, sizeof line, "%s", kNames[call]);
  append(line, sizeof line, a);
  if (b != nullptr) append(line, sizeof line, b);
  trace(line);
}

// The absolute path a look-up of `name` in `folder` stands for, as
// given: "." and ".." are left in it.
void absolute_in(char* out, std::size_t size, int folder, const char* name) {
  if (name[0] == '/' || folder != AT_FDCWD) {
    path_in(out, size, folder, name);
    return;
  }
  char cwd[4096];
  if (syscall(SYS_getcwd, cwd, sizeof cwd) < 0) cwd[0] = '\0';
  std::snprintf(out, size, "%s/%s", cwd, name);
}

// True when HOTKEY_LISTER_LOOKUP_FAULTS fails this look-up; errno is then
// set. An empty name (AT_EMPTY_PATH: the descriptor itself) stands for
// "folder/", which no setting names.
bool looked_up_in_vain(int folder, const char* name) {
  const char* setting = std::getenv("HOTKEY_LISTER_LOOKUP_FAULTS");
  if (setting == nullptr) return false;
  char path[8192];
  absolute_in(path, sizeof path, folder, name);
  for (const char* p = setting; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    if (end == nullptr) end = p + std::strlen(p);
    const char* colon = p;
    for (const char* q = p; q < end; ++q) {
      if (*q == ':') colon = q;
    }
    std::size_t length = static_cast<std::size_t>(colon - p);
    bool entries = length > 0 && p[length - 1] == '/';
    if (colon != p && std::strncmp(path, p, length) == 0 &&
        (entries ? path[length] != '\0' : path[length] == '\0')) {
      errno = std::atoi(colon + 1);
      return true;
    }
    if (*end == '\0') break;
    p = end + 1;
  }
  return false;
}

// True when HOTKEY_LISTER_UNREADABLE refuses this opening; errno is then
// set.
bool refused_reading(int folder, const char* name, int flags) {
  const char* setting = std::getenv("HOTKEY_LISTER_UNREADABLE");
  if (setting == nullptr || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_WRONLY)
    return false;
  char path[8192];
  absolute_in(path, sizeof path, folder, name);
  std::size_t length = std::strlen(path);
  for (const char* p = setting; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    if (end == nullptr) end = p + std::strlen(p);
    if (static_cast<std::size_t>(end - p) == length &&
        std::strncmp(p, path, length) == 0) {
      errno = EACCES;
      return true;
    }
    if (*end == '\0') break;
    p = end + 1;
  }
  return false;
}

struct Identity {
  dev_t device;
  ino_t inode;
};

bool identity_of(const char* path, Identity* identity) {
  struct stat st;
  if (syscall(SYS_newfstatat, AT_FDCWD, path, &st, 0) != 0) return false;
  *identity = {st.st_dev, st.st_ino};
  return true;
}

// What the stat calls report of a file of type `mode`, changed as the
// settings ask.
void adjust(dev_t* device, ino_t* inode, off_t* size, mode_t mode) {
  if (const char* folder = std::getenv("HOTKEY_LISTER_SAME_AS_PARENT")) {
    static Identity looped{}, parent{};
    static const bool known = [folder] {
      char above[4096];
      std::snprintf(above, sizeof above, "%s/..", folder);
      return identity_of(folder, &looped) && identity_of(above, &parent);
    }();
    if (known && *device == looped.device && *inode == looped.inode) {
      *device = parent.device;
      *inode = parent.inode;
    }
  }
  if (S_ISDIR(mode) && std::getenv("HOTKEY_LISTER_FOLDERS_SHARE_INODE")) {
    *device = static_cast<dev_t>(*inode);
    *inode = 2;
  }
  if (S_ISREG(mode) && std::getenv("HOTKEY_LISTER_NO_SIZE")) *size = 0;
}

template <typename Stat>
int adjusted(int result, Stat* st) {
  if (result != 0) return result;
  dev_t device = static_cast<dev_t>(st->st_dev);
  ino_t inode = static_cast<ino_t>(st->st_ino);
  off_t size = static_cast<off_t>(st->st_size);
  adjust(&device, &inode, &size, st->st_mode);
  st->st_dev = device;
  st->st_ino = inode;
  st->st_size = size;
  return 0;
}

bool fifo_made;

void maybe_make_fifo(int folder, const char* path) {
  const char* at = std::getenv("HOTKEY_LISTER_FIFO_AT");
  if (at == nullptr || fifo_made || std::strcmp(at, path) != 0) return;
  fifo_made = true;
  syscall(SYS_unlinkat, folder, path, 0);
  syscall(SYS_mknodat, folder, path, S_IFIFO | 0600, 0);
}

// The mode comes after the flags only when the call may create a file.
int open_with(const char* symbol, const char* path, int flags, va_list arguments) {
  mode_t mode = 0;
  if (flags & O_CREAT) mode = static_cast<mode_t>(va_arg(arguments, int));
  maybe_make_fifo(AT_FDCWD, path);
  if (looked_up_in_vain(AT_FDCWD, path) || refused_reading(AT_FDCWD, path, flags) ||
      fails(kOpen))
    return -1;
  return next<int (*)(const char*, int, ...)>(symbol)(path, flags, mode);
}

int openat_with(const char* symbol, int folder, const char* path, int flags,
                va_list arguments) {
  mode_t mode = 0;
  if (flags & O_CREAT) mode = static_cast<mode_t>(va_arg(arguments, int));
  maybe_make_fifo(folder, path);
  if (flags & O_CREAT) {
    // A new file and the permissions it is made with, in octal.
    char name[4096], bits[16];
    path_in(name, sizeof name, folder, path);
    std::snprintf(bits, sizeof bits, "%o", static_cast<unsigned>(mode));
    trace_paths(kCreate, name, bits);
    if (fails(kCreate)) return -1;
  }
  if (looked_up_in_vain(folder, path) || refused_reading(folder, path, flags) ||
      fails(kOpen))
    return -1;
  return next<int (*)(int, const char*, int, ...)>(symbol)(folder, path, flags, mode);
}

template <typename Type>
void override_type(Type* type) {
  if (const char* setting = std::getenv("HOTKEY_LISTER_FS_TYPE")) {
    *type = static_cast<Type>(std::strtoul(setting, nullptr, 16));
  }
}

}  // namespace

extern "C" {

pid_t getpid() {
  if (const char* pid = std::getenv("HOTKEY_LISTER_PID")) return std::atoi(pid);
  return static_cast<pid_t>(syscall(SYS_getpid));
}

int syncfs(int fd) {
  trace_fd(kSyncfs, fd);
  return fails(kSyncfs) ? -1 : next<int (*)(int)>("syncfs")(fd);
}

int fstatfs(int fd, struct statfs* facts) {
  int result = next<int (*)(int, struct statfs*)>("fstatfs")(fd, facts);
  if (result == 0) override_type(&facts->f_type);
  return result;
}

int fstatfs64(int fd, struct statfs64* facts) {
  int result = next<int (*)(int, struct statfs64*)>("fstatfs64")(fd, facts);
  if (result == 0) override_type(&facts->f_type);
  return result;
}

int fsync(int fd) {
  trace_fd(kFsync, fd);
  return fails(kFsync) ? -1 : next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  trace_fd(kFdatasync, fd);
  return fails(kFdatasync) ? -1 : next<int (*)(int)>("fdatasync")(fd);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  char a[4096], b[4096];
  path_in(a, sizeof a, from_folder, from);
  path_in(b, sizeof b, to_folder, to);
  trace_paths(kRename, a, b);
  if (fails(kRename)) return -1;
  return next<int (*)(int, const char*, int, const char*)>("renameat")(from_folder, from,
                                                                       to_folder, to);
}

// A rename that must not replace what stands at `to` counts as a rename.
int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned flags) {
  char a[4096], b[4096];
  path_in(a, sizeof a, from_folder, from);
  path_in(b, sizeof b, to_folder, to);
  trace_paths(kRename, a, b);
  if (fails(kRename)) return -1;
  return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
      from_folder, from, to_folder, to, flags);
}

int unlinkat(int folder, const char* path, int flags) {
  char a[4096];
  path_in(a, sizeof a, folder, path);
  trace_paths(kUnlink, a, nullptr);
  return fails(kUnlink)
             ? -1
             : next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  int fd = openat_with("openat", folder, path, flags, arguments);
  va_end(arguments);
  return fd;
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  int fd = openat_with("openat64", folder, path, flags, arguments);
  va_end(arguments);
  return fd;
}

int rename(const char* from, const char* to) {
  trace_paths(kRename, from, to);
  return fails(kRename) ? -1
                        : next<int (*)(const char*, const char*)>("rename")(from, to);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  // Only the lines are traced: a list's bytes are written in many pieces.
  if (fd == 1 || fd == 2) trace_fd(kWrite, fd);
  if (fails(kWrite)) return -1;
  return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, size);
}

int close(int fd) {
  trace_fd(kClose, fd);
  if (!fails(kClose)) return next<int (*)(int)>("close")(fd);
  // A failed close still closes the descriptor, as on Linux.
  int error = errno;
  next<int (*)(int)>("close")(fd);
  errno = error;
  return -1;
}

int fchmod(int fd, mode_t mode) {
  trace_fd(kFchmod, fd);
  return fails(kFchmod) ? -1 : next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fchown(int fd, uid_t uid, gid_t gid) {
  trace_fd(kFchown, fd);
  return fails(kFchown) ? -1 : next<int (*)(int, uid_t, gid_t)>("fchown")(fd, uid, gid);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  trace_fd(kFsetxattr, fd);
  if (fails(kFsetxattr)) return -1;
  return next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(
      fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) {
  trace_fd(kFremovexattr, fd);
  return fails(kFremovexattr) ? -1
                              : next<int (*)(int, const char*)>("fremovexattr")(fd, name);
}

int unlink(const char* path) {
  trace_paths(kUnlink, path, nullptr);
  return fails(kUnlink) ? -1 : next<int (*)(const char*)>("unlink")(path);
}

int futimens(int fd, const struct timespec times[2]) {
  trace_fd(kFutimens, fd);
  return fails(kFutimens)
             ? -1
             : next<int (*)(int, const struct timespec*)>("futimens")(fd, times);
}

struct dirent* readdir(DIR* dir) {
  if (fails(kReaddir)) return nullptr;
  struct dirent* entry = next<struct dirent* (*)(DIR*)>("readdir")(dir);
  if (entry && std::getenv("HOTKEY_LISTER_UNKNOWN_TYPES")) entry->d_type = DT_UNKNOWN;
  return entry;
}

struct dirent64* readdir64(DIR* dir) {
  if (fails(kReaddir)) return nullptr;
  struct dirent64* entry = next<struct dirent64* (*)(DIR*)>("readdir64")(dir);
  if (entry && std::getenv("HOTKEY_LISTER_UNKNOWN_TYPES")) entry->d_type = DT_UNKNOWN;
  return entry;
}

int inotify_init1(int flags) {
  return fails(kInotifyInit1) ? -1 : next<int (*)(int)>("inotify_init1")(flags);
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) {
  if (fails(kInotifyAddWatch)) return -1;
  return next<int (*)(int, const char*, uint32_t)>("inotify_add_watch")(fd, path, mask);
}

ssize_t read(int fd, void* bytes, size_t size) {
  if (const char* delay = std::getenv("HOTKEY_LISTER_READ_DELAY_MS")) {
    long ms = std::strtol(delay, nullptr, 10);
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
    syscall(SYS_nanosleep, &pause, nullptr);
  }
  if (const char* most = std::getenv("HOTKEY_LISTER_READ_AT_MOST")) {
    size_t limit = std::strtoul(most, nullptr, 10);
    if (limit > 0 && size > limit) size = limit;
  }
  return next<ssize_t (*)(int, void*, size_t)>("read")(fd, bytes, size);
}

// The stat calls, by descriptor and by name, in each form the tool and
// its C++ library may call.
int fstat(int fd, struct stat* st) {
  return adjusted(next<int (*)(int, struct stat*)>("fstat")(fd, st), st);
}

int fstat64(int fd, struct stat64* st) {
  return adjusted(next<int (*)(int, struct stat64*)>("fstat64")(fd, st), st);
}

int fstatat(int folder, const char* name, struct stat* st, int flags) {
  if (looked_up_in_vain(folder, name)) return -1;
  return adjusted(next<int (*)(int, const char*, struct stat*, int)>("fstatat")(
                      folder, name, st, flags),
                  st);
}

int fstatat64(int folder, const char* name, struct stat64* st, int flags) {
  if (looked_up_in_vain(folder, name)) return -1;
  return adjusted(next<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(
                      folder, name, st, flags),
                  st);
}

int stat(const char* path, struct stat* st) {
  if (looked_up_in_vain(AT_FDCWD, path)) return -1;
  return adjusted(next<int (*)(const char*, struct stat*)>("stat")(path, st), st);
}

int stat64(const char* path, struct stat64* st) {
  if (looked_up_in_vain(AT_FDCWD, path)) return -1;
  return adjusted(next<int (*)(const char*, struct stat64*)>("stat64")(path, st), st);
}

int lstat(const char* path, struct stat* st) {
  if (looked_up_in_vain(AT_FDCWD, path)) return -1;
  return adjusted(next<int (*)(const char*, struct stat*)>("lstat")(path, st), st);
}

int lstat64(const char* path, struct stat64* st) {
  if (looked_up_in_vain(AT_FDCWD, path)) return -1;
  return adjusted(next<int (*)(const char*, struct stat64*)>("lstat64")(path, st), st);
}

int statx(int folder, const char* name, int flags, unsigned mask, struct statx* st) {
  if (looked_up_in_vain(folder, name)) return -1;
  int result = next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx")(
      folder, name, flags, mask, st);
  if (result != 0) return result;
  dev_t device = makedev(st->stx_dev_major, st->stx_dev_minor);
  ino_t inode = static_cast<ino_t>(st->stx_ino);
  off_t size = static_cast<off_t>(st->stx_size);
  adjust(&device, &inode, &size, st->stx_mode);
  st->stx_dev_major = major(device);
  st->stx_dev_minor = minor(device);
  st->stx_ino = inode;
  st->stx_size = static_cast<std::uint64_t>(size);
  return 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  int fd = open_with("open", path, flags, arguments);
  va_end(arguments);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  int fd = open_with("open64", path, flags, arguments);
  va_end(arguments);
  return fd;
}

}  // extern "C"
