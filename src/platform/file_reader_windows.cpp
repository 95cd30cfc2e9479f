#include "platform/file_reader.h"

#include <windows.h>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

// Why a name that reaches something other than a disk file is refused.
const char* refusal(DWORD type) {
  switch (type) {
    case FILE_TYPE_CHAR: return "a character device, not a regular file";
    case FILE_TYPE_PIPE: return "a pipe, not a regular file";
  }
  return "not a regular file";
}

}  // namespace

FileReader::FileReader(const Folder* folder, const fs::path& name, OpenOptions options) {
  const fs::path path = long_path(folder ? folder->path / name : name);
  DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN;
  if (!options.follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // A directory is refused by its attributes, before any open.
  if (!options.known_regular) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw_system_error(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      throw FileError("a directory, not a regular file");
    }
    if (!options.follow_links && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      throw FileError("a symbolic link, not a regular file");
    }
  }
  DWORD access = GENERIC_READ | (options.to_touch ? FILE_WRITE_ATTRIBUTES : 0);
  HANDLE handle = CreateFileW(path.c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw_system_error(GetLastError());
  file_ = FileHandle(reinterpret_cast<std::intptr_t>(handle));
  // A name can still reach a device (the console, a pipe): only disk files
  // are read, so nothing can block or flood the reader.
  DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) throw FileError(refusal(type));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) throw_system_error(GetLastError());
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    throw FileError("not a regular file");
  }
  size_ = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  identity_ = FileId{info.dwVolumeSerialNumber,
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool FileReader::touch() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return SetFileTime(reinterpret_cast<HANDLE>(file_.get()), nullptr, nullptr, &now) != 0;
}
