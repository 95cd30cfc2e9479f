#include "platform/atomic_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

// WriteFile takes a DWORD count.
constexpr std::size_t kMaxTransfer = 1u << 30;

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

[[noreturn]] void fail(DWORD error) {
  throw FileError(system_reason(error));
}

void write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD size = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
    if (!WriteFile(handle, bytes.data(), size, &written, nullptr)) fail(GetLastError());
    bytes.remove_prefix(written);
  }
}

}  // namespace

void AtomicFileWriter::create_temporary() {
  fs::path directory = target_.parent_path();
  // The name ends in ".tmp", so a later scan never takes it for input.
  std::wstring stem = L".hotkey-lister-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (int attempt = 0;; ++attempt) {
    temporary_ = directory / (stem + std::to_wstring(attempt) + L".tmp");
    // CREATE_NEW: never a file some other process has made in the meantime.
    HANDLE handle = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(handle);
      return;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS || attempt > 1000) fail(error);
  }
}

void AtomicFileWriter::write_out(std::string_view bytes) {
  write_all(as_handle(handle_), bytes);
}

void AtomicFileWriter::replace_target() {
  HANDLE handle = as_handle(handle_);
  handle_ = kNoHandle;
  if (!CloseHandle(handle) ||
      !MoveFileExW(temporary_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    DeleteFileW(temporary_.c_str());
    fail(error);
  }
}

void AtomicFileWriter::discard() {
  CloseHandle(as_handle(handle_));
  handle_ = kNoHandle;
  DeleteFileW(temporary_.c_str());
}
