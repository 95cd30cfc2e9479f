#include "platform/file.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "platform/utf16.h"

namespace fs = std::filesystem;

SystemError FileHandle::close() {
  if (handle_ == kNone) return 0;
  HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(handle_, kNone));
  return CloseHandle(handle) ? 0 : GetLastError();
}

SystemError read_some(const FileHandle& file, char* buffer, std::size_t size,
                      std::size_t* count) {
  DWORD n = 0;
  // ReadFile takes a DWORD count; a shorter read is no end.
  DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
  bool done = ReadFile(reinterpret_cast<HANDLE>(file.get()), buffer, wanted, &n, nullptr);
  *count = done ? n : 0;
  return done ? 0 : GetLastError();
}

bool file_identity(const fs::path& path, bool follow, FileId* id) {
  // No access asked: only the file's identity is read.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = CreateFileW(long_path(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  *id = FileId{info.dwVolumeSerialNumber,
               (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return true;
}

bool file_name_to_utf8(const fs::path& name, std::string* utf8) {
  const std::wstring& wide = name.native();
  if (wide.empty()) {
    utf8->clear();
    return true;
  }
  // Without WC_ERR_INVALID_CHARS a lone surrogate would silently become
  // U+FFFD: fine for a message, wrong for a name that is used again.
  *utf8 = utf8_from_wide(wide.data(), wide.size(), WC_ERR_INVALID_CHARS);
  if (!utf8->empty()) return true;
  *utf8 = utf8_from_wide(wide.data(), wide.size());
  return false;
}

fs::path absolute_path(const fs::path& path) {
  // What the system itself makes of a path: against the working folder (of
  // its drive, for "C:"), "." and ".." resolved, "/" as "\\".
  const wchar_t* name = path.empty() ? L"." : path.c_str();
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD size =
        GetFullPathNameW(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return name;
    // Too short a buffer gets the size it needs, with room for the NUL.
    bool fits = size < full.size();
    full.resize(size);
    if (!fits) continue;
    // A drive alone gets its working folder as the system keeps it, with a
    // "\\" at its end that the path did not have; a drive's root keeps it.
    wchar_t last = name[std::wcslen(name) - 1];
    if (full.back() == L'\\' && last != L'\\' && last != L'/' &&
        fs::path(full).has_relative_path()) {
      full.pop_back();
    }
    return full;
  }
}

fs::path long_path(const fs::path& path) {
  // 248: the longest folder name CreateDirectoryW takes without the prefix
  // (room is kept for an 8.3 name below it); files may have 260.
  constexpr std::size_t kShortEnough = 248;
  if (path.native().rfind(L"\\\\?\\", 0) == 0) return path;
  // A relative path counts in full: in a deep working folder a short name
  // passes the limit too. The prefix turns off every change the system
  // would make to a path, so it goes before the form the system made.
  const fs::path full = absolute_path(path);
  const std::wstring& name = full.native();
  if (name.size() < kShortEnough || !full.is_absolute()) {
    return path.empty() ? fs::path(L".") : path;
  }
  // A device path (\\.\name) has no limit to lift.
  if (name.rfind(L"\\\\.\\", 0) == 0) return path;
  if (name.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + name.substr(2);
  return L"\\\\?\\" + name;
}

void avoid_device_name(std::string& file_name) {
  if (!names_a_device(file_name)) return;
  // A name without a dot is a device name as a whole.
  file_name.insert(std::min(file_name.find('.'), file_name.size()), "_");
}
