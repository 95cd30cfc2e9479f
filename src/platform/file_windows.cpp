#include "platform/file.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBufferSize = 1 << 20;
constexpr std::size_t kWriteBufferSize = 1 << 16;
// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kMaxTransfer = 1u << 30;

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::string narrow(const wchar_t* text, std::size_t size, DWORD flags) {
  if (size == 0) return "";
  int wide_size = static_cast<int>(size);
  int bytes =
      WideCharToMultiByte(CP_UTF8, flags, text, wide_size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return "";
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text, wide_size, utf8.data(), bytes, nullptr,
                      nullptr);
  return utf8;
}

// The system's own words for `error`, in English where the system has them,
// as UTF-8 without the trailing line end.
std::string reason(DWORD error) {
  constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_ALLOCATE_BUFFER;
  wchar_t* message = nullptr;
  DWORD size = 0;
  for (DWORD language : {static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                         static_cast<DWORD>(0)}) {
    size = FormatMessageW(kFlags, nullptr, error, language,
                          reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (size != 0) break;
  }
  std::string text;
  if (size != 0) {
    text = narrow(message, size, 0);
    LocalFree(message);
  }
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "Windows error " + std::to_string(error);
  return text;
}

[[noreturn]] void fail(DWORD error) {
  throw FileError(reason(error));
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

bool file_name_to_utf8(const fs::path& name, std::string* utf8) {
  const std::wstring& wide = name.native();
  if (wide.empty()) {
    utf8->clear();
    return true;
  }
  // Without WC_ERR_INVALID_CHARS a lone surrogate would silently become
  // U+FFFD: fine for a message, wrong for a name that is used again.
  *utf8 = narrow(wide.data(), wide.size(), WC_ERR_INVALID_CHARS);
  if (!utf8->empty()) return true;
  *utf8 = narrow(wide.data(), wide.size(), 0);
  return false;
}
