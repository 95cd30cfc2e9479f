// Notifications through ReadDirectoryChangesW: a read of its changes kept
// going on each folder watched, each read ending on one completion port.
#include "platform/notify.h"

#include <windows.h>

#include <algorithm>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

// What may change an input or the tree: its entries made, renamed,
// removed or written. Reading makes no notification.
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_CREATION;
// Room for some dozens of changes between two reads (a save makes a few;
// the system keeps as much for the folder meanwhile); beyond that they are
// dropped, and `lost` says so, which costs a look at everything. Every
// folder watched has its own, so a tree of 20,000 folders holds 80 MB.
constexpr DWORD kBufferBytes = 4 * 1024;

HANDLE handle_of(const FileHandle& handle) {
  return reinterpret_cast<HANDLE>(handle.get());
}

}  // namespace

struct FolderReading {
  FileHandle folder;  // opened for its changes alone
  FileId id;
  fs::path path;  // as the Folder had it, to look at entries made
  OVERLAPPED overlapped{};
  alignas(DWORD) char buffer[kBufferBytes];
};

namespace {

// The read's memory is the system's until the read has ended.
void end_reading(FolderReading* reading) {
  HANDLE folder = handle_of(reading->folder);
  DWORD ignored = 0;
  if (CancelIoEx(folder, &reading->overlapped))
    GetOverlappedResult(folder, &reading->overlapped, &ignored, TRUE);
  delete reading;
}

bool read_changes(FolderReading& reading) {
  reading.overlapped = OVERLAPPED{};
  return ReadDirectoryChangesW(handle_of(reading.folder), reading.buffer, kBufferBytes,
                               FALSE, kChanges, nullptr, &reading.overlapped,
                               nullptr) != 0;
}

// An entry made or renamed into the folder: whether it is a folder itself
// (not a link to one), which the notification does not say.
bool is_folder_there(const fs::path& path) {
  DWORD attributes = GetFileAttributesW(long_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

void append_changes(const FolderReading& reading, int watch, DWORD bytes,
                    std::vector<Notification>& notifications) {
  for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
    const auto* change =
        reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(reading.buffer + at);
    Notification note;
    note.watch = watch;
    note.entry =
        fs::path(std::wstring(change->FileName, change->FileNameLength / sizeof(WCHAR)));
    // A subfolder written is one whose entries changed: its own watch
    // tells of those.
    if (change->Action == FILE_ACTION_ADDED ||
        change->Action == FILE_ACTION_RENAMED_NEW_NAME) {
      note.folder = is_folder_there(reading.path / note.entry);
    }
    if (!note.entry.empty()) notifications.push_back(std::move(note));
    if (change->NextEntryOffset == 0) break;
    at += change->NextEntryOffset;
  }
}

void forget(Notifier& notifier,
            std::map<int, std::shared_ptr<FolderReading>>::iterator reading) {
  notifier.watches.erase(reading->second->id);
  notifier.readings.erase(reading);
}

}  // namespace

bool open_notifier(Notifier& notifier, std::string* reason) {
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (port == nullptr) {
    *reason = system_reason(GetLastError());
    return false;
  }
  notifier.handle = FileHandle(reinterpret_cast<std::intptr_t>(port));
  return true;
}

int watch_folder(Notifier& notifier, const Folder& folder, std::string* reason) {
  auto known = notifier.watches.find(folder.id);
  if (known != notifier.watches.end()) return known->second;
  // The Folder's own handle was opened without the right to list it.
  HANDLE handle = CreateFileW(long_path(folder.path).c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *reason = system_reason(GetLastError());
    return -1;
  }
  std::shared_ptr<FolderReading> reading(new FolderReading, end_reading);
  reading->folder = FileHandle(reinterpret_cast<std::intptr_t>(handle));
  reading->id = folder.id;
  reading->path = folder.path;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) ||
      FileId{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) |
                                            info.nFileIndexLow} != folder.id) {
    *reason = "the folder was moved while it was opened";
    return -1;
  }
  int watch = notifier.next_watch++;
  if (CreateIoCompletionPort(handle, handle_of(notifier.handle),
                             static_cast<ULONG_PTR>(watch), 0) == nullptr) {
    *reason = system_reason(GetLastError());
    return -1;
  }
  if (!read_changes(*reading)) {
    DWORD error = GetLastError();
    // A network file system whose server cannot tell of its changes.
    *reason = error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED
                  ? "this file system gives none"
                  : system_reason(error);
    return -1;
  }
  notifier.readings.emplace(watch, std::move(reading));
  notifier.watches.emplace(folder.id, watch);
  return watch;
}

void stop_watching(Notifier& notifier, int watch) {
  auto reading = notifier.readings.find(watch);
  if (reading != notifier.readings.end()) forget(notifier, reading);
}

void wait_for_notifications(Notifier& notifier, std::chrono::milliseconds timeout,
                            std::vector<Notification>& notifications) {
  DWORD wait =
      timeout.count() < 0
          ? INFINITE
          : static_cast<DWORD>(std::min<long long>(timeout.count(), 24LL * 3600 * 1000));
  if (!notifier.handle) {
    // The console's handler ends the process from its own thread meanwhile.
    Sleep(wait);
    return;
  }
  OVERLAPPED_ENTRY ended[64];
  ULONG count = 0;
  if (!GetQueuedCompletionStatusEx(handle_of(notifier.handle), ended, 64, &count, wait,
                                   FALSE)) {
    return;
  }
  for (ULONG i = 0; i < count; ++i) {
    int watch = static_cast<int>(ended[i].lpCompletionKey);
    auto found = notifier.readings.find(watch);
    // A read cancelled when its folder stopped being watched.
    if (found == notifier.readings.end()) continue;
    FolderReading& reading = *found->second;
    DWORD bytes = 0;
    DWORD error =
        GetOverlappedResult(handle_of(reading.folder), &reading.overlapped, &bytes, FALSE)
            ? 0
            : GetLastError();
    Notification note;
    note.watch = watch;
    if (error == ERROR_NOTIFY_ENUM_DIR || (error == 0 && bytes == 0)) {
      note.lost = true;  // more changed than the buffer holds
      notifications.push_back(note);
    } else if (error == 0) {
      append_changes(reading, watch, bytes, notifications);
    }
    // A folder removed, or its volume gone: its read fails.
    bool failed = error != 0 && error != ERROR_NOTIFY_ENUM_DIR;
    if (failed || !read_changes(reading)) {
      note.lost = false;
      note.ended = true;
      notifications.push_back(note);
      forget(notifier, found);
    }
  }
}

EntryStamp entry_stamp(const Folder& folder, const fs::path& name) {
  // No access asked: only what the file system keeps of the entry is read.
  HANDLE handle = CreateFileW(
      long_path(folder.path / name).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return {};
  EntryStamp stamp;
  stamp.id = FileId{info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  stamp.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                 (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (stamp.folder) return stamp;
  stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.modified = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                   info.ftLastWriteTime.dwLowDateTime;
  stamp.mode = info.dwFileAttributes;
  return stamp;
}
