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
    case DT_UNKNOWN:
    case DT_LNK: return EntryKind::unknown;  // what it leads to decides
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

Folder open_folder(const fs::path& path) {
  const char* name = path.empty() ? "." : path.c_str();
  int fd = retried([&] { return ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
#ifdef O_PATH
  // A folder that may be entered but not read still has files that can be
  // read and written by name.
  if (fd < 0 && errno == EACCES) {
    fd = retried([&] { return ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC); });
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

void list_folder(const Folder& folder,
                 const std::function<void(const fs::path& name, EntryKind kind)>& visit) {
  // A descriptor of its own: the listing moves its offset.
  int fd = retried([&] {
    return ::openat(static_cast<int>(folder.handle.get()), ".",
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) throw_system_error(errno);
  std::unique_ptr<DIR, CloseFolder> listing(::fdopendir(fd));
  if (!listing) {
    int error = errno;
    ::close(fd);
    throw_system_error(error);
  }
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

bool is_subfolder(const Folder& folder, const fs::path& name) {
  struct stat st;
  return ::fstatat(static_cast<int>(folder.handle.get()), name.c_str(), &st,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}
