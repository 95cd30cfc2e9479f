#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "platform/posix.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

EntryKind kind_of(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryKind::regular;
    case DT_DIR: return EntryKind::folder;
    case DT_UNKNOWN: return EntryKind::unknown;
    // Never followed to a folder, and read as any file: no look needed.
    case DT_LNK: return EntryKind::other;
  }
  return EntryKind::other;
}

struct CloseFolder {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

}  // namespace

PathKind path_kind(const fs::path& path, std::string* reason) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error) {
    *reason = error.message();
    return PathKind::unusable;
  }
  return fs::is_directory(status) ? PathKind::folder : PathKind::other;
}

namespace {

Folder opened_folder(int at, const char* name, int flags, const fs::path& path) {
  flags |= O_DIRECTORY | O_CLOEXEC;
  int fd = retried([&] { return ::openat(at, name, O_RDONLY | flags); });
#ifdef O_PATH
  // A folder that may be entered but not read still has files that can be
  // read and written by name.
  if (fd < 0 && errno == EACCES) {
    fd = retried([&] { return ::openat(at, name, O_PATH | flags); });
  }
#endif
  if (fd < 0) throw_system_error(errno);
  Folder folder{FileHandle(fd), {}, path};
  struct stat st;
  if (::fstat(fd, &st) != 0) throw_system_error(errno);
  folder.id = FileId{static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino)};
  return folder;
}

}  // namespace

Folder open_folder(const fs::path& path) {
  return opened_folder(AT_FDCWD, path.empty() ? "." : path.c_str(), 0, path);
}

Folder open_folder_in(const Folder& parent, const fs::path& name) {
  return opened_folder(static_cast<int>(parent.handle.get()), name.c_str(), O_NOFOLLOW,
                       parent.path / name);
}

void list_folder(const Folder& folder,
                 const std::function<void(const fs::path& name, EntryKind kind)>& visit) {
  // A descriptor of its own, with a place in the listing of its own: one
  // listing may run inside another's visit (the writer clears a folder
  // the walk is listing). A folder that may be read but not entered cannot
  // be opened again by name, not even as ".": the one held is then shared,
  // read from the start. One held only by its path cannot be read: opened
  // again, the system says why.
  int held = static_cast<int>(folder.handle.get());
  int fd =
      retried([&] { return ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0 && errno == EACCES) {
    int error = errno;
    bool readable = true;
#ifdef O_PATH
    int flags = ::fcntl(held, F_GETFL);
    readable = flags < 0 || (flags & O_PATH) == 0;
#endif
    if (readable) fd = retried([&] { return ::fcntl(held, F_DUPFD_CLOEXEC, 0); });
    if (fd < 0) errno = error;
  }
  if (fd < 0) throw_system_error(errno);
  std::unique_ptr<DIR, CloseFolder> listing(::fdopendir(fd));
  if (!listing) {
    int error = errno;
    ::close(fd);
    throw_system_error(error);
  }
  ::rewinddir(listing.get());
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(listing.get());
    if (!entry) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    visit(fs::path(name), kind_of(entry->d_type));
  }
  if (errno != 0) throw_system_error(errno);
}

bool is_subfolder(const Folder& folder, const fs::path& name, std::string* reason) {
  struct stat st;
  if (::fstatat(static_cast<int>(folder.handle.get()), name.c_str(), &st,
                AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone since the listing: nothing to scan.
    if (errno != ENOENT) *reason = system_reason(errno);
    return false;
  }
  return S_ISDIR(st.st_mode);
}
