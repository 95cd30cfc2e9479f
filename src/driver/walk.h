// The one walk of a run: the vtube files of a folder, of a tree, or a file
// named by the user, handed on one by one in the order the system lists
// them.
#ifndef HOTKEY_LISTER_DRIVER_WALK_H_
#define HOTKEY_LISTER_DRIVER_WALK_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_reader.h"
#include "platform/folder.h"

// True for a name whose extension is exactly ".json" and which contains
// ".vtube" anywhere. Only the name is looked at, never the entry itself.
bool is_vtube_file_name(const std::filesystem::path& path);

// What the walk finds.
struct WalkVisitor {
  // A file to read: `name` in `folder`, shown in lines as `input`; lists
  // written beside it are shown in `shown_folder`.
  std::function<void(
      const std::shared_ptr<Folder>& folder, const std::filesystem::path& shown_folder,
      const std::filesystem::path& name, const std::string& input, OpenOptions options)>
      file;
  // A path that could not be handled, and why.
  std::function<void(const std::filesystem::path& shown, const std::string& reason)>
      failure;
  // A folder is about to be listed, shown in lines as `shown`.
  std::function<void(const Folder& folder, const std::filesystem::path& shown)> folder;
};

// `path` (empty: the working folder) as the user named it: a folder's vtube
// files (with `recursive`, those of every folder below it too, each
// folder's own files before its subfolders'), or a file, whatever its
// name. Links to folders below are not followed, and a folder that is one
// of those above it (a bind mount of itself) is not entered again. Only
// the folder at hand is held open, whatever the depth: its parent is found
// again through "..", or from `path` down when that is not the same
// folder. Every folder is either walked or named in a failure.
void walk_path(const std::filesystem::path& path, bool recursive,
               const WalkVisitor& visit);

#endif  // HOTKEY_LISTER_DRIVER_WALK_H_
