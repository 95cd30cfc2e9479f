// What the system says when a folder's entries change: one notifier for
// every folder watched (inotify on Linux; on Windows a completion port and
// a read of its changes, ReadDirectoryChangesW, per folder). Where it says
// nothing, each call says why, and the caller looks for changes itself.
#ifndef HOTKEY_LISTER_PLATFORM_NOTIFY_H_
#define HOTKEY_LISTER_PLATFORM_NOTIFY_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"

#ifdef _WIN32
// A folder's read of its changes in progress: its handle, and where the
// system writes what changed (notify_windows.cpp).
struct FolderReading;
#endif

struct Notifier {
  FileHandle handle;  // none when the system gives no notifications
#ifdef _WIN32
  // By watch, each one's read ended (and the folder closed) when it goes;
  // a watch is never given twice, so a read cancelled is told from a new one.
  std::map<int, std::shared_ptr<FolderReading>> readings;
  std::map<FileId, int> watches;  // by folder
  int next_watch = 0;
#endif
};

// A change in a watched folder.
struct Notification {
  int watch = -1;               // the folder's, as watch_folder() gave it
  std::filesystem::path entry;  // the entry created, written, removed or renamed
  bool folder = false;          // the entry is a folder
  // The folder itself was removed or moved away (`ended`: and is no longer
  // watched): `entry` is empty.
  bool moved = false;
  bool ended = false;
  // The system dropped notifications: anything may have changed.
  bool lost = false;
};

// False, with why in words a user can act on, when the system gives no
// notifications.
bool open_notifier(Notifier& notifier, std::string* reason);

// Watches the entries of `folder`: its watch, the same for one folder
// however often it is asked for, or -1 with why not (the system's limit of
// watches, a file system whose changes are not all notified).
int watch_folder(Notifier& notifier, const Folder& folder, std::string* reason);
void stop_watching(Notifier& notifier, int watch);

// Waits until notifications come or `timeout` passes (with none, it only
// sleeps), and appends those that came. A signal cuts the wait short.
void wait_for_notifications(Notifier& notifier, std::chrono::milliseconds timeout,
                            std::vector<Notification>& notifications);

// What the entry `name` of `folder` is, for a look that tells whether it
// changed: its identity, size, modification and change times, and
// permissions or attributes (a folder's identity alone: its own entries
// tell of its changes). All zero when there is none.
struct EntryStamp {
  FileId id;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;
  std::uint64_t changed = 0;
  std::uint32_t mode = 0;
  bool folder = false;
};
inline bool operator==(const EntryStamp& a, const EntryStamp& b) {
  return a.id == b.id && a.size == b.size && a.modified == b.modified &&
         a.changed == b.changed && a.mode == b.mode && a.folder == b.folder;
}
inline bool operator!=(const EntryStamp& a, const EntryStamp& b) {
  return !(a == b);
}
EntryStamp entry_stamp(const Folder& folder, const std::filesystem::path& name);

#endif  // HOTKEY_LISTER_PLATFORM_NOTIFY_H_
