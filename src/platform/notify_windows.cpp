// No notifications on Windows yet (ReadDirectoryChangesW would give them):
// every folder is looked at instead.
#include "platform/notify.h"

#include <windows.h>

namespace fs = std::filesystem;

bool open_notifier(Notifier&, std::string* reason) {
  *reason = "notifications are not available in this version for Windows";
  return false;
}

int watch_folder(Notifier&, const Folder&, std::string* reason) {
  *reason = "notifications are not available in this version for Windows";
  return -1;
}

void stop_watching(Notifier&, int) {}

void wait_for_notifications(Notifier&, std::chrono::milliseconds timeout,
                            std::vector<Notification>&) {
  // The console's handler ends the process from its own thread meanwhile.
  Sleep(timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count()));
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
