#include "platform/file_reader.h"

#include <windows.h>

#include <algorithm>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBufferSize = 1 << 20;

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

[[noreturn]] void fail(DWORD error) {
  throw FileError(system_reason(error));
}

}  // namespace

FileReader::FileReader(const fs::path& path)
    : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)), buffer_size_(0) {
  // A directory is refused by its attributes, before any open.
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) fail(GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw FileError("a directory, not a regular file");
  }
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail(GetLastError());
  // A name can still reach a device (the console, a pipe): only disk files
  // are read, so nothing can block or flood the reader.
  DWORD type = GetFileType(handle);
  LARGE_INTEGER size;
  if (type != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    DWORD error = GetLastError();
    CloseHandle(handle);
    if (type == FILE_TYPE_CHAR) throw FileError("a character device, not a regular file");
    if (type == FILE_TYPE_PIPE) throw FileError("a pipe, not a regular file");
    if (type != FILE_TYPE_DISK) throw FileError("not a regular file");
    fail(error);
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  // No larger than the file needs (one more byte sees its end in one read),
  // and left uninitialised: most vtube files are far smaller than the cap.
  buffer_size_ = std::min(kReadBufferSize, static_cast<std::size_t>(size.QuadPart) + 1);
  buffer_.reset(new char[buffer_size_]);
}

FileReader::~FileReader() {
  if (as_handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle_));
}

FileReader::int_type FileReader::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  DWORD n = 0;
  if (!ReadFile(as_handle(handle_), buffer_.get(), static_cast<DWORD>(buffer_size_), &n,
                nullptr)) {
    fail(GetLastError());
  }
  if (n == 0) return traits_type::eof();
  setg(buffer_.get(), buffer_.get(), buffer_.get() + n);
  return traits_type::to_int_type(*gptr());
}
