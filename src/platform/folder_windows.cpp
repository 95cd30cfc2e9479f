/*
 * Answers questions about Windows paths and folders: what a path is, which names match a wildcard,
 * what a folder holds. A Folder made by open_folder carries an open handle, an identity and the
 * path it was opened by; listing and the subfolder check work from that path, not from the handle.
 * System failures are thrown, except in path_kind and is_subfolder, which hand back a reason in
 * words.
 */
#include "platform/folder.h"

#include <windows.h>

#include <system_error>

#include "platform/file.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

// Closes the search however the walk ends, a visit's exception included.
struct Search {
  HANDLE handle;
  ~Search() { FindClose(handle); }
};

}  // namespace

// Writes `reason` only when the result is PathKind::unusable. The attributes are those of the path
// itself, so a link to a folder counts as a folder by its own directory attribute.
PathKind path_kind(const fs::path& path, std::string* reason) {
  DWORD attributes = GetFileAttributesW(long_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::other;
  }
  DWORD error = GetLastError();
  // A path that leads nowhere is said in the same words on every platform.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    *reason = std::make_error_code(std::errc::no_such_file_or_directory).message();
  } else {
    *reason = system_reason(error);
  }
  return PathKind::unusable;
}

// Looks at the last component alone: `src\*.txt` is a pattern, `a*\b.txt` is not.
bool is_pattern(const fs::path& path) {
  return path.filename().native().find_first_of(L"*?") != std::wstring::npos;
}

// Gives bare names, without the pattern's folder, in the order the system finds them. No match is
// an empty list; a folder that does not exist throws.
std::vector<fs::path> matching_names(const fs::path& pattern) {
  std::vector<fs::path> names;
  WIN32_FIND_DATAW found;
  HANDLE handle = FindFirstFileExW(long_path(pattern).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return names;
    throw_system_error(error);
  }
  Search search{handle};
  do {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name);
  } while (FindNextFileW(handle, &found));
  DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) throw_system_error(error);
  return names;
}

Folder open_folder(const fs::path& path) {
  // No access asked: the handle names the folder, for its identity.
  HANDLE handle = CreateFileW(
      long_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw_system_error(GetLastError());
  // The handle gets its owner before the checks below, so that a throw from them closes it.
  Folder folder{FileHandle(reinterpret_cast<std::intptr_t>(handle)), {}, path};
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) throw_system_error(GetLastError());
  // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened but does not refuse plain files.
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw_system_error(ERROR_DIRECTORY);
  }
  // Widened before the shift, which would overflow 32 bits: high 1 and low 2 give 0x100000002.
  folder.id = FileId{info.dwVolumeSerialNumber,
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return folder;
}

// FindFirstFileExW rather than the C runtime's directory functions: those
// stop at 260 characters, and past them may even list another folder.
void list_folder(const Folder& folder,
                 const std::function<void(const fs::path& name, EntryKind kind)>& visit) {
  fs::path pattern = long_path(folder.path / L"*");
  WIN32_FIND_DATAW found;
  HANDLE handle =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A drive's root has no "." or "..": empty, it matches nothing.
    if (error == ERROR_FILE_NOT_FOUND) return;
    throw_system_error(error);
  }
  Search search{handle};
  do {
    std::wstring_view name = found.cFileName;
    // In a do-while, `continue` still runs the condition, so the search moves on.
    if (name == L"." || name == L"..") continue;
    // The reparse point is tested first, since a link to a folder has the directory attribute too.
    EntryKind kind =
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::unknown
        : (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::folder
                                                                : EntryKind::regular;
    visit(fs::path(name), kind);
  } while (FindNextFileW(handle, &found));
  DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) throw_system_error(error);
}

bool is_subfolder(const Folder& folder, const fs::path& name, std::string* reason) {
  DWORD attributes = GetFileAttributesW(long_path(folder.path / name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    // A missing entry, a file and a link all leave `reason` as it was; open_folder_in then finds
    // it empty and uses its own.
    if (error != ERROR_FILE_NOT_FOUND) *reason = system_reason(error);
    return false;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

Folder open_folder_in(const Folder& parent, const fs::path& name) {
  // A junction or link in a folder's place is not followed.
  std::string reason;
  if (!is_subfolder(parent, name, &reason)) {
    throw FileError(reason.empty() ? system_reason(ERROR_DIRECTORY) : reason);
  }
  return open_folder(parent.path / name);
}
