// What a path names, and the entries of a folder.
#ifndef HOTKEY_LISTER_PLATFORM_FOLDER_H_
#define HOTKEY_LISTER_PLATFORM_FOLDER_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

enum class PathKind { folder, other, unusable };

// Whether `path` is a folder (following links) or something else; or, with
// `reason` set, that it cannot be looked at (it does not exist, say).
PathKind path_kind(const std::filesystem::path& path, std::string* reason);

// Calls `visit` with the name of each entry of `folder`, one level deep,
// in the order the system lists them; "." and ".." never come. Throws
// FileError when the folder cannot be listed, before or during the walk.
void list_folder(const std::filesystem::path& folder,
                 const std::function<void(const std::filesystem::path& name)>& visit);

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
