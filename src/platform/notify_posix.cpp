// Notifications through inotify(7): one descriptor, a watch per folder.
#include "platform/notify.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/posix.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

// What may change an input or the tree: its entries made, written,
// renamed, removed or given other permissions, and the folder itself
// moved or removed. Reading makes no notification, and only the entries
// still named are of interest.
constexpr std::uint32_t kEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// File systems whose entries other computers (or a virtual machine's host)
// change without this kernel's knowing, so that no notification comes.
bool changed_elsewhere(unsigned long type) {
  constexpr unsigned long kShared[] = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x01021997,  // 9p: virtual machines' and WSL's shared folders
      0x65735546,  // FUSE: sshfs and the like
      0x786F4256,  // VirtualBox's shared folders
      0x00C36400,  // Ceph
      0x5346414F,  // AFS
      0x73757245,  // Coda
      0x01161970,  // GFS2
      0x0BD00BD0,  // Lustre
  };
  return std::find(std::begin(kShared), std::end(kShared), type) != std::end(kShared);
}

std::string limit_reason(int error, const char* setting) {
  if (error == ENOSPC || error == EMFILE) {
    return std::string("the system's limit is reached: raise ") + setting;
  }
  return system_reason(error);
}

}  // namespace

bool open_notifier(Notifier& notifier, std::string* reason) {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    *reason = limit_reason(errno, "fs.inotify.max_user_instances");
    return false;
  }
  notifier.handle = FileHandle(fd);
  return true;
}

int watch_folder(Notifier& notifier, const Folder& folder, std::string* reason) {
  int fd = static_cast<int>(folder.handle.get());
  struct statfs facts;
  if (::fstatfs(fd, &facts) == 0 &&
      changed_elsewhere(static_cast<unsigned long>(facts.f_type))) {
    *reason =
        "a network or shared file system, whose changes made elsewhere are not notified";
    return -1;
  }
  int notify = static_cast<int>(notifier.handle.get());
  // The folder held open, wherever it is now and however long its path;
  // by its path where /proc is not mounted.
  std::string open_folder = "/proc/self/fd/" + std::to_string(fd);
  int watch = ::inotify_add_watch(notify, open_folder.c_str(), kEvents);
  if (watch < 0 && errno == ENOENT) {
    watch = ::inotify_add_watch(notify, folder.path.empty() ? "." : folder.path.c_str(),
                                kEvents);
  }
  if (watch < 0) *reason = limit_reason(errno, "fs.inotify.max_user_watches");
  return watch;
}

void stop_watching(Notifier& notifier, int watch) {
  ::inotify_rm_watch(static_cast<int>(notifier.handle.get()), watch);
}

void wait_for_notifications(Notifier& notifier, std::chrono::milliseconds timeout,
                            std::vector<Notification>& notifications) {
  int wait =
      timeout.count() < 0
          ? -1
          : static_cast<int>(std::min<long long>(timeout.count(), 24LL * 3600 * 1000));
  int fd = static_cast<int>(notifier.handle.get());
  struct pollfd ready = {fd, POLLIN, 0};
  if (::poll(notifier.handle ? &ready : nullptr, notifier.handle ? 1 : 0, wait) <= 0)
    return;
  alignas(struct inotify_event) char buffer[1 << 16];
  for (;;) {
    ssize_t n = retried([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n <= 0) return;
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(at);
      at += sizeof(struct inotify_event) + event->len;
      Notification note;
      note.watch = event->wd;
      if (event->mask & IN_Q_OVERFLOW) {
        note.lost = true;
      } else if (event->mask & IN_IGNORED) {
        note.ended = true;
      } else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        note.moved = true;
      } else if (event->len > 0) {
        note.entry = fs::path(event->name);
        note.folder = (event->mask & IN_ISDIR) != 0;
      } else {
        continue;  // the folder's own permissions or times
      }
      notifications.push_back(std::move(note));
    }
  }
}

EntryStamp entry_stamp(const Folder& folder, const fs::path& name) {
  struct stat st;
  EntryStamp stamp;
  if (::fstatat(static_cast<int>(folder.handle.get()), name.c_str(), &st,
                AT_SYMLINK_NOFOLLOW) != 0) {
    return stamp;
  }
  stamp.id = FileId{static_cast<std::uint64_t>(st.st_dev),
                    static_cast<std::uint64_t>(st.st_ino)};
  stamp.folder = S_ISDIR(st.st_mode);
  if (stamp.folder) return stamp;
  auto nanoseconds = [](const struct timespec& time) {
    return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(time.tv_nsec);
  };
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = nanoseconds(st.st_mtim);
  stamp.changed = nanoseconds(st.st_ctim);
  stamp.mode = st.st_mode;
  return stamp;
}
