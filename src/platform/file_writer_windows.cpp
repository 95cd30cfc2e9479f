#include <windows.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/file_writer_system.h"
#include "platform/utf16.h"

namespace fs = std::filesystem;

namespace {

// Every call names a file by its folder's path and its name, in the form
// the wide API takes at any length.
fs::path in_folder(const Folder& folder, const fs::path& name) {
  return long_path(folder.path / name);
}

// Another program that holds a file open without the sharing a call needs
// (an editor, Explorer's preview pane, a virus scanner) mostly lets go
// within moments: `attempt`, which returns 0 or why it failed, is tried
// again while it fails with ERROR_SHARING_VIOLATION, for about two seconds
// in all, as git does. Its last result.
template <typename Attempt>
DWORD tried_while_held(Attempt attempt) {
  constexpr DWORD kPauses[] = {10, 20, 40, 80, 160, 320, 500, 500, 500};  // ms
  for (std::size_t tries = 0;; ++tries) {
    DWORD error = attempt();
    if (error != ERROR_SHARING_VIOLATION || tries == std::size(kPauses)) return error;
    Sleep(kPauses[tries]);
  }
}

// Whether `path` could be deleted now: 0 when it can (another program may
// still hold it, sharing delete), ERROR_SHARING_VIOLATION when another
// program holds it open without delete sharing, else why not (a folder in
// the way, permissions).
DWORD delete_access(const fs::path& path) {
  HANDLE handle = CreateFileW(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(handle);
  return 0;
}

#ifndef FILE_RENAME_FLAG_POSIX_SEMANTICS
#define FILE_RENAME_FLAG_REPLACE_IF_EXISTS 0x00000001
#define FILE_RENAME_FLAG_POSIX_SEMANTICS 0x00000002
#endif
#ifndef FILE_RENAME_FLAG_IGNORE_READONLY_ATTRIBUTE
#define FILE_RENAME_FLAG_IGNORE_READONLY_ATTRIBUTE 0x00000040
#endif

// FileRenameInfoEx, which headers for Windows before 10 leave out.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames `source` to `name` in its folder with POSIX semantics (Windows
// 10 1709 and later): the old file's name goes even while another program
// holds it open with delete sharing (a virus scanner, a preview), which a
// plain rename refuses.
DWORD rename_over_holders(const fs::path& source, const fs::path& name) {
  HANDLE handle =
      CreateFileW(source.c_str(), DELETE | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  FileHandle opened(reinterpret_cast<std::intptr_t>(handle));
  const std::wstring& text = name.native();
  std::vector<char> buffer(offsetof(FILE_RENAME_INFO, FileName) +
                           (text.size() + 1) * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The flags stand where older headers have ReplaceIfExists alone.
  DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS |
                FILE_RENAME_FLAG_IGNORE_READONLY_ATTRIBUTE;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  if (SetFileInformationByHandle(handle, kRenameInfoEx, info,
                                 static_cast<DWORD>(buffer.size()))) {
    return 0;
  }
  return GetLastError();
}

// FlushFileBuffers needs a handle open for writing. A list found
// unchanged (`written` false) already holds what the run would write, so
// nothing new has to reach the disk: one that cannot be opened for
// writing, held by a program that lets others only read it (a viewer, a
// preview) or read-only, is left as it is.
SystemError flush_one(const fs::path& path, bool written) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = tried_while_held([&] {
    handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  });
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
    return written ? error : 0;
  }
  if (error != 0) return error;
  FileHandle file(reinterpret_cast<std::intptr_t>(handle));
  return FlushFileBuffers(handle) ? 0 : GetLastError();
}

// The byte a run locks in each of its temporary files while the file
// waits for its rename: at 2^62, far past any content, so that no read or
// write of the content meets it. The system drops the lock with the
// handle, however the process ends.
constexpr DWORD kRunsLockOffsetHigh = DWORD{1} << 30;

// Takes the run's lock on `file` without waiting: 0, ERROR_LOCK_VIOLATION
// when a live handle holds it, or why not.
DWORD lock_as_a_runs(HANDLE file) {
  OVERLAPPED at{};
  at.OffsetHigh = kRunsLockOffsetHigh;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at)
             ? 0
             : GetLastError();
}

// A list is hidden only where the one it replaces is: true when `path` is a
// regular file with the hidden attribute.
bool hidden_file(const fs::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                         FILE_ATTRIBUTE_DEVICE));
}

// Takes the hidden attribute off `path`, keeping the others it has.
DWORD unhide(const fs::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  if (!(attributes & FILE_ATTRIBUTE_HIDDEN)) return 0;
  // The attributes SetFileAttributesW sets; the others (compression,
  // encryption) stay as they are.
  constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                              FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
  DWORD kept = attributes & kSettable;
  return SetFileAttributesW(path.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)
             ? 0
             : GetLastError();
}

}  // namespace

namespace writer_system {

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return "";
  return utf8_from_wide(name, size);
}

unsigned long process_id() {
  return GetCurrentProcessId();
}

SystemError create(const Folder& folder, const fs::path& name, const fs::path&,
                   const OldEntry&, FileHandle* file) {
  // CREATE_NEW: never a file some other process has made in the meantime.
  // The handle stays open until the file is renamed or removed (finish()),
  // shared for what is done to the file by name meanwhile: its flush opens
  // it for writing, and its rename and the console handler delete its name.
  // Not for reading: another run's check (remove_if_left_by_a_dead_run())
  // cannot even open it while the handle lives, not even before the lock
  // below is taken. The new file takes the folder's inherited permissions,
  // as a replaced list does on Windows. It is hidden until rename() makes
  // it the list, which keeps none of the old list's attributes but the
  // hidden one (read-only, say, would stop the next run).
  HANDLE created = CreateFileW(in_folder(folder, name).c_str(), GENERIC_WRITE,
                               FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (created == INVALID_HANDLE_VALUE) return GetLastError();
  *file = FileHandle(reinterpret_cast<std::intptr_t>(created));
  // The run's lock: what a check that can open the file after all meets
  // (one that shares writes, or on a file system that keeps no sharing). A
  // file system without byte-range locks leaves it unlocked: a check's
  // lock fails there too, and leaves the file.
  lock_as_a_runs(created);
  return 0;
}

bool name_taken(SystemError error) {
  // CreateFileW says the one, MoveFileExW without replacing the other.
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

SystemError finish(FileHandle&) {
  // Kept open with the run's lock (create()) until its rename.
  return 0;
}

std::vector<SystemError> flush(const Folder& folder, const std::vector<fs::path>& names) {
  std::vector<SystemError> errors;
  for (const fs::path& name : names) {
    errors.push_back(flush_one(in_folder(folder, name), is_run_temporary_name(name)));
  }
  return errors;
}

SystemError rename(const Folder& folder, const fs::path& from, const fs::path& to,
                   bool replace) {
  const fs::path source = in_folder(folder, from);
  const fs::path target = in_folder(folder, to);
  // The temporary file is hidden (create()): the list shows unless the one
  // it replaces was hidden.
  if (!hidden_file(target)) {
    if (DWORD error = unhide(source)) return error;
  }
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  // A program holding the list is waited for; an interrupt waits for the
  // tries (the caller holds interrupts).
  return tried_while_held([&]() -> DWORD {
    // MoveFileExW replaces the entry itself, a symbolic link included;
    // without replacing, a name the file system takes for `to` (in any
    // letter case) fails with ERROR_ALREADY_EXISTS.
    if (MoveFileExW(source.c_str(), target.c_str(), flags)) return 0;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return error;
    DWORD access = delete_access(target);
    if (access == 0) {
      // A file that may be deleted yet not replaced: held open by a
      // program that lets others delete it. Replaced where Windows allows
      // and a replacement was asked for, else waited for like any other
      // holder.
      if (replace && rename_over_holders(source, to.filename()) == 0) return 0;
      return ERROR_SHARING_VIOLATION;
    }
    // Held without delete sharing, or a lasting refusal.
    return access == ERROR_SHARING_VIOLATION ? access : error;
  });
}

SystemError remove(const Folder& folder, const fs::path& name) {
  return DeleteFileW(in_folder(folder, name).c_str()) ? 0 : GetLastError();
}

SystemError flush_folder(const Folder& folder, const std::vector<fs::path>&) {
  // Flushing a folder's handle makes NTFS write its log of the renames in
  // it. A folder that cannot be opened for it, or a file system that
  // cannot flush a folder, is left to the system's own schedule.
  HANDLE handle =
      CreateFileW(long_path(folder.path).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? 0 : error;
  }
  FileHandle opened(reinterpret_cast<std::intptr_t>(handle));
  DWORD error = FlushFileBuffers(handle) ? 0 : GetLastError();
  return error == ERROR_INVALID_FUNCTION || error == ERROR_ACCESS_DENIED ? 0 : error;
}

void hold_folder(const Folder&, const std::function<void()>& while_alone) {
  while_alone();
}

void remove_if_left_by_a_dead_run(const Folder& folder, const fs::path& name) {
  // A live run's temporary file does not open (create()), nor one another
  // program holds without sharing it; a link is never followed.
  HANDLE handle =
      CreateFileW(in_folder(folder, name).c_str(), GENERIC_READ | DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FileHandle opened(reinterpret_cast<std::intptr_t>(handle));
  // ERROR_LOCK_VIOLATION: a live handle holds the run's lock. Any other
  // failure (a file system without locks) leaves it in doubt. The lock had:
  // no live run holds it, and it is a dead run's, or one an earlier version
  // of the tool left, which took no lock.
  if (lock_as_a_runs(handle) != 0) return;
  // Deleted through the handle that holds the lock, so never a file made
  // under its name since; it goes when the last handle to it closes.
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                             sizeof disposition);
}

}  // namespace writer_system

OldEntry look_at_entry(const Folder& folder, const fs::path& name) {
  OldEntry old;
  WIN32_FILE_ATTRIBUTE_DATA data;
  const fs::path path = in_folder(folder, name);
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return old;
  old.exists = true;
  old.regular =
      !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                 FILE_ATTRIBUTE_DEVICE));
  old.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  file_identity(path, false, &old.id);
  return old;
}
