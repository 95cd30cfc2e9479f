#include "platform/atomic_file.h"

#include <windows.h>

#include <iterator>

#include "platform/interrupt.h"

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

std::string AtomicFileWriter::process_id() {
  return std::to_string(GetCurrentProcessId());
}

SystemError AtomicFileWriter::create_file(const fs::path& temporary, const fs::path&,
                                          std::intptr_t* handle) {
  // CREATE_NEW: never a file some other process has made in the meantime.
  // FILE_SHARE_DELETE: the console handler may remove it mid-write. The
  // new file takes the folder's inherited permissions, as a replaced list
  // does on Windows.
  HANDLE created =
      CreateFileW(long_path(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return GetLastError();
  *handle = reinterpret_cast<std::intptr_t>(created);
  return 0;
}

bool AtomicFileWriter::name_taken(SystemError error) {
  return error == ERROR_FILE_EXISTS;
}

std::vector<SystemError> AtomicFileWriter::flush_files(
    const std::vector<std::intptr_t>& handles) {
  std::vector<SystemError> errors;
  for (std::intptr_t handle : handles) {
    errors.push_back(FlushFileBuffers(as_handle(handle)) ? 0 : GetLastError());
  }
  return errors;
}

SystemError AtomicFileWriter::close_file(std::intptr_t handle) {
  return CloseHandle(as_handle(handle)) ? 0 : GetLastError();
}

SystemError AtomicFileWriter::rename_file(const fs::path& from, const fs::path& to) {
  const fs::path source = long_path(from);
  const fs::path target = long_path(to);
  // Another program that holds the list open without delete sharing (an
  // editor, Explorer's preview pane, a virus scanner) mostly lets go within
  // moments: the rename is tried again for about two seconds, as git does.
  // An interrupt waits for the tries (the caller holds interrupts).
  constexpr DWORD kPauses[] = {10, 20, 40, 80, 160, 320, 500, 500, 500};  // ms
  for (std::size_t attempt = 0;; ++attempt) {
    // MoveFileExW replaces the entry itself, a symbolic link included.
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    DWORD error = GetLastError();
    if (!held_open(target, error)) return error;
    if (attempt == std::size(kPauses)) return ERROR_SHARING_VIOLATION;
    Sleep(kPauses[attempt]);
  }
}

SystemError AtomicFileWriter::remove_file(const fs::path& path) {
  return DeleteFileW(long_path(path).c_str()) ? 0 : GetLastError();
}

std::intptr_t UnchangedFile::open_regular(const fs::path& path) {
  // The entry itself: a link or junction is not followed, and is no file
  // to keep.
  HANDLE handle =
      CreateFileW(long_path(path).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kNoHandle;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(handle);
    return kNoHandle;
  }
  return reinterpret_cast<std::intptr_t>(handle);
}

std::size_t UnchangedFile::read_some(std::intptr_t handle, char* buffer, std::size_t size,
                                     bool* failed) {
  DWORD n = 0;
  // A buffer is kBufferSize, well within a DWORD.
  *failed = !ReadFile(as_handle(handle), buffer, static_cast<DWORD>(size), &n, nullptr);
  return *failed ? 0 : n;
}

bool UnchangedFile::touch(std::intptr_t handle) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return SetFileTime(as_handle(handle), nullptr, nullptr, &now) != 0;
}

void UnchangedFile::close(std::intptr_t handle) {
  CloseHandle(as_handle(handle));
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
