// Folders: what a path names, a folder held open, and its entries.
#ifndef HOTKEY_LISTER_PLATFORM_FOLDER_H_
#define HOTKEY_LISTER_PLATFORM_FOLDER_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"

enum class PathKind { folder, other, unusable };

// Whether `path` is a folder (following links) or something else; or, with
// `reason` set, that it cannot be looked at (it does not exist, say).
PathKind path_kind(const std::filesystem::path& path, std::string* reason);

// A folder held open: files are read from it and lists written into it by
// their names in it, so it is the same folder however its path was spelled
// and wherever it is moved meanwhile.
struct Folder {
  FileHandle handle;
  FileId id;
  std::filesystem::path path;  // as given, empty for the working folder
  bool held = false;           // by this run for its temporary files (file_writer.h)
};

// Throws FileError when `path` (empty: the working folder) is no folder
// that can be opened.
Folder open_folder(const std::filesystem::path& path);

// The folder `name` of `parent`, opened relative to it: a tree is walked
// to any depth, past the longest path the system takes. A link there is
// not followed. Throws FileError.
Folder open_folder_in(const Folder& parent, const std::filesystem::path& name);

// What an entry is, as far as the listing tells without a look at it.
enum class EntryKind { regular, folder, other, unknown };

// Calls `visit` with the name of each entry of `folder`, one level deep,
// in the order the system lists them; "." and ".." never come. Throws
// FileError when the folder cannot be listed, before or during the walk.
void list_folder(
    const Folder& folder,
    const std::function<void(const std::filesystem::path& name, EntryKind kind)>& visit);

// True when the entry `name` of `folder` is a folder itself, not a link to
// one nor anything else. False with `reason` set when it cannot be looked
// at.
bool is_subfolder(const Folder& folder, const std::filesystem::path& name,
                  std::string* reason);

#ifdef _WIN32
// True when the last part of `path` holds "*" or "?": on Windows the
// program, not the shell, expands such a pattern.
bool is_pattern(const std::filesystem::path& path);

// The names of the entries in the folder of `pattern` that its last part
// matches, "*" standing for any characters and "?" for one, as Windows
// matches them (without case), in the order the system lists them; none
// when nothing matches. Throws FileError when the folder cannot be listed.
std::vector<std::filesystem::path> matching_names(const std::filesystem::path& pattern);
#endif

#endif  // HOTKEY_LISTER_PLATFORM_FOLDER_H_
