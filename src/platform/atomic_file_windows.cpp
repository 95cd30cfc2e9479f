#include "platform/atomic_file.h"

#include <windows.h>

#include <iterator>

#include "platform/interrupt.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// True when `error`, from replacing `path`, comes of another program that
// has it open without delete sharing, rather than of a lasting refusal
// (permissions, a folder in the way).
bool held_open(const fs::path& path, DWORD error) {
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
  HANDLE handle = CreateFileW(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

void AtomicFileWriter::create_temporary() {
  fs::path directory = target_.parent_path();
  // The name ends in ".tmp", so a later scan never takes it for input.
  std::wstring stem = L".hotkey-lister-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (int attempt = 0;; ++attempt) {
    temporary_ = long_path(directory / (stem + std::to_wstring(attempt) + L".tmp"));
    InterruptsHeld held;
    remove_on_interrupt(temporary_);
    // CREATE_NEW: never a file some other process has made in the meantime.
    // FILE_SHARE_DELETE: the console handler may remove it mid-write.
    HANDLE handle = CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(handle);
      return;
    }
    DWORD error = GetLastError();
    // The name is someone else's file: never removed on an interrupt.
    forget_removal_on_interrupt();
    if (error != ERROR_FILE_EXISTS || attempt > 1000) throw_system_error(error);
  }
}

void AtomicFileWriter::write_out(std::string_view bytes) {
  if (SystemError error = write_fully(handle_, bytes)) throw_system_error(error);
}

void AtomicFileWriter::replace_target() {
  HANDLE handle = as_handle(handle_);
  const fs::path target = long_path(target_);
  // The data on disk before the old entry goes: after a power cut the name
  // holds the old file or the whole new one, never an empty file.
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
      !FlushFileBuffers(handle)) {
    throw_system_error(GetLastError());
  }
  DWORD error = 0;
  {
    InterruptsHeld held;
    handle_ = kNoHandle;
    if (!CloseHandle(handle)) error = GetLastError();
  }
  // Another program that holds the list open without delete sharing (an
  // editor, Explorer's preview pane, a virus scanner) mostly lets go within
  // moments: the rename is tried again for about two seconds, as git does.
  // Interrupts wait for each attempt, never for the pauses between them.
  constexpr DWORD kPauses[] = {10, 20, 40, 80, 160, 320, 500, 500, 500};  // ms
  for (std::size_t attempt = 0; error == 0; ++attempt) {
    {
      InterruptsHeld held;
      // MoveFileExW replaces the entry itself, a symbolic link included.
      if (MoveFileExW(temporary_.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        forget_removal_on_interrupt();
        return;
      }
      error = GetLastError();
    }
    if (!held_open(target, error)) break;
    if (attempt == std::size(kPauses)) {
      error = ERROR_SHARING_VIOLATION;
      break;
    }
    Sleep(kPauses[attempt]);
    error = 0;
  }
  InterruptsHeld held;
  DeleteFileW(temporary_.c_str());
  forget_removal_on_interrupt();
  if (error == ERROR_SHARING_VIOLATION) throw FileError("in use by another program");
  throw_system_error(error);
}

void AtomicFileWriter::discard() {
  InterruptsHeld held;
  CloseHandle(as_handle(handle_));
  handle_ = kNoHandle;
  DeleteFileW(temporary_.c_str());
  forget_removal_on_interrupt();
}

void sync_folder(const fs::path& folder) {
  // Flushing a folder's handle makes NTFS write its log of the renames in
  // it. A folder that cannot be opened for it, or a file system that
  // cannot flush a folder, is left to the system's own schedule.
  HANDLE handle =
      CreateFileW(folder.empty() ? L"." : long_path(folder).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return;
    throw_system_error(error);
  }
  DWORD error = FlushFileBuffers(handle) ? 0 : GetLastError();
  CloseHandle(handle);
  if (error != 0 && error != ERROR_INVALID_FUNCTION && error != ERROR_ACCESS_DENIED) {
    throw_system_error(error);
  }
}
