#include "platform/atomic_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteBufferSize = 1 << 16;
// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kMaxTransfer = 1u << 30;

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

[[noreturn]] void fail(DWORD error) {
  throw FileError(system_reason(error));
}

void write_all(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    DWORD size = static_cast<DWORD>(std::min(text.size(), kMaxTransfer));
    if (!WriteFile(handle, text.data(), size, &written, nullptr)) fail(GetLastError());
    text.remove_prefix(written);
  }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& path)
    : target_(path), handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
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
      break;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS || attempt > 1000) fail(error);
  }
  buffer_.reserve(kWriteBufferSize + kWriteBufferSize / 8);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (as_handle(handle_) != INVALID_HANDLE_VALUE) {
    CloseHandle(as_handle(handle_));
    DeleteFileW(temporary_.c_str());
  }
}

void AtomicFileWriter::write(std::string_view text) {
  // Text mode by hand: every "\n" becomes "\r\n", as a Windows text file has
  // it, and nothing else changes.
  while (!text.empty()) {
    std::size_t line_end = text.find('\n');
    std::string_view piece = text.substr(0, line_end);
    buffer_.append(piece);
    if (line_end == std::string_view::npos) {
      text = {};
    } else {
      buffer_.append("\r\n");
      text.remove_prefix(line_end + 1);
    }
    if (buffer_.size() >= kWriteBufferSize) flush();
  }
}

void AtomicFileWriter::flush() {
  write_all(as_handle(handle_), buffer_);
  buffer_.clear();
}

void AtomicFileWriter::commit() {
  flush();
  HANDLE handle = as_handle(handle_);
  handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  if (!CloseHandle(handle)) {
    DWORD error = GetLastError();
    DeleteFileW(temporary_.c_str());
    fail(error);
  }
  if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    DeleteFileW(temporary_.c_str());
    fail(error);
  }
}
