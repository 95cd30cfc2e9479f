#include "platform/file_reader.h"

#include <windows.h>

#include <algorithm>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

HANDLE as_handle(std::intptr_t file) {
  return reinterpret_cast<HANDLE>(file);
}

// Why a name that reaches something other than a disk file is refused.
const char* refusal(DWORD type) {
  switch (type) {
    case FILE_TYPE_CHAR: return "a character device, not a regular file";
    case FILE_TYPE_PIPE: return "a pipe, not a regular file";
  }
  return "not a regular file";
}

}  // namespace

std::intptr_t FileReader::open_file(const fs::path& path, std::uint64_t* size,
                                    FileId* identity) {
  // A directory is refused by its attributes, before any open.
  const fs::path name = long_path(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw_system_error(GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw FileError("a directory, not a regular file");
  }
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw_system_error(GetLastError());
  // A name can still reach a device (the console, a pipe): only disk files
  // are read, so nothing can block or flood the reader.
  DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    CloseHandle(handle);
    throw FileError(refusal(type));
  }
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(handle, &bytes)) {
    DWORD error = GetLastError();
    CloseHandle(handle);
    throw_system_error(error);
  }
  *size = static_cast<std::uint64_t>(bytes.QuadPart);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    *identity = FileId{info.dwVolumeSerialNumber,
                       (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }
  // INVALID_HANDLE_VALUE is -1, kNoFile: never a handle CreateFileW returns.
  return reinterpret_cast<std::intptr_t>(handle);
}

std::size_t FileReader::read(char* buffer, std::size_t size) {
  DWORD n = 0;
  // ReadFile takes a DWORD count; a shorter read is no end.
  DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
  if (!ReadFile(as_handle(file_), buffer, wanted, &n, nullptr)) {
    throw_system_error(GetLastError());
  }
  return n;
}

void FileReader::close_file(std::intptr_t file) {
  CloseHandle(as_handle(file));
}
