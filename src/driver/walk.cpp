#include "driver/walk.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

fs::path shown_folder(const fs::path& path) {
  return path.empty() ? fs::path(".") : path;
}

// A folder of the path being walked, and those of its subfolders still to
// walk: names only, so that no folder but the current one is held open.
struct Level {
  FileId id;
  fs::path name;  // in the folder above
  fs::path shown;
  std::vector<fs::path> subfolders;
  std::size_t next = 0;
};

// Hands on the vtube files of `folder`, shown as `path`; with
// `subfolders`, collects the folders it holds. A folder with a vtube
// file's name is both: run in it, the tool would list its files.
void list_entries(const std::shared_ptr<Folder>& folder, const fs::path& path,
                  std::vector<fs::path>* subfolders, const WalkVisitor& visit) {
  visit.folder(*folder, path);
  try {
    list_folder(*folder, [&](const fs::path& name, EntryKind kind) {
      if (is_vtube_file_name(name)) {
        std::string input;
        if (!file_name_to_utf8(path / name, &input)) {
          visit.failure(path / name, "the name is not valid Unicode");
        } else {
          OpenOptions options;
          options.known_regular = kind == EntryKind::regular;
          visit.file(folder, path, name, input, options);
        }
      }
      if (!subfolders) return;
      // Links are never followed, so only an entry the listing could not
      // name needs a look.
      std::string reason;
      if (kind == EntryKind::folder ||
          (kind == EntryKind::unknown && is_subfolder(*folder, name, &reason))) {
        subfolders->push_back(name);
      } else if (!reason.empty()) {
        visit.failure(path / name, "cannot tell whether it is a folder: " + reason);
      }
    });
  } catch (const FileError& e) {
    visit.failure(shown_folder(path),
                  std::string("cannot list the directory: ") + e.what());
  }
}

std::shared_ptr<Folder> opened(Folder folder) {
  return std::make_shared<Folder>(std::move(folder));
}

// The folder of `levels.back()` again, after one of its subfolders,
// `child`: through the child's "..", or when that leads elsewhere (the
// child was a mount, or moved) from `top` down, each folder checked by
// its identity. Throws FileError when it is gone.
std::shared_ptr<Folder> back_to(const fs::path& top, const std::vector<Level>& levels,
                                const Folder& child) {
  const Level& wanted = levels.back();
  try {
    Folder parent = open_folder_in(child, "..");
    if (parent.id == wanted.id) {
      parent.path = wanted.shown;
      return opened(std::move(parent));
    }
  } catch (const FileError&) {
    // A folder that may be read but not entered has no "..": from the top.
  }
  std::shared_ptr<Folder> folder = opened(open_folder(top));
  for (std::size_t i = 0;; ++i) {
    if (folder->id != levels[i].id) throw FileError("it was moved or replaced");
    folder->path = levels[i].shown;
    if (i + 1 == levels.size()) return folder;
    folder = opened(open_folder_in(*folder, levels[i + 1].name));
  }
}

bool on_path(const std::vector<Level>& levels, const FileId& id) {
  return std::any_of(levels.begin(), levels.end(),
                     [&id](const Level& level) { return level.id == id; });
}

// `path` and every folder below it, depth first, each folder's own files
// before its subfolders. A list of levels rather than recursion: no depth
// of folders can exhaust the stack.
void walk_tree(const fs::path& path, std::shared_ptr<Folder> folder,
               const WalkVisitor& visit) {
  std::vector<Level> levels;
  levels.push_back({folder->id, {}, path, {}, 0});
  list_entries(folder, path, &levels.back().subfolders, visit);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.subfolders.size()) {
      levels.pop_back();
      while (!levels.empty()) {
        try {
          folder = back_to(path, levels, *folder);
          break;
        } catch (const FileError& e) {
          visit.failure(shown_folder(levels.back().shown),
                        std::string("cannot return to the folder: ") + e.what());
          levels.pop_back();
        }
      }
      continue;
    }
    fs::path name = std::move(level.subfolders[level.next++]);
    fs::path shown = level.shown / name;
    std::shared_ptr<Folder> child;
    try {
      child = opened(open_folder_in(*folder, name));
    } catch (const FileError& e) {
      visit.failure(shown, std::string("cannot list the directory: ") + e.what());
      continue;
    }
    // A folder above this one, reached again: a bind mount of itself.
    if (on_path(levels, child->id)) continue;
    folder = std::move(child);
    levels.push_back({folder->id, name, shown, {}, 0});
    list_entries(folder, shown, &levels.back().subfolders, visit);
  }
}

// A file named by the user, read whatever its name, its list written into
// its folder; named in lines as the user typed it, "//" and all.
void walk_file(const fs::path& path, const WalkVisitor& visit) {
  std::shared_ptr<Folder> folder;
  try {
    folder = opened(open_folder(path.parent_path()));
  } catch (const FileError& e) {
    visit.failure(path, e.what());
    return;
  }
  visit.file(folder, path.parent_path(), path.filename(), display_name(path),
             OpenOptions());
}

void walk_folder(const fs::path& path, bool recursive, const WalkVisitor& visit) {
  std::shared_ptr<Folder> folder;
  try {
    folder = opened(open_folder(path));
  } catch (const FileError& e) {
    visit.failure(shown_folder(path),
                  std::string("cannot list the directory: ") + e.what());
    return;
  }
  if (recursive) {
    walk_tree(path, std::move(folder), visit);
  } else {
    list_entries(folder, path, nullptr, visit);
  }
}

}  // namespace

bool is_vtube_file_name(const fs::path& path) {
  // Compared in the platform's own form, so a name that has no UTF-8 form
  // can still be judged (and then refused with a line of its own).
  static const fs::path::string_type kVtube = fs::path(".vtube").native();
  fs::path name = path.filename();
  return name.extension() == ".json" &&
         name.native().find(kVtube) != fs::path::string_type::npos;
}

void walk_path(const fs::path& path, bool recursive, const WalkVisitor& visit) {
  if (path.empty()) {
    walk_folder(path, recursive, visit);
    return;
  }
  std::string utf8;
  if (!file_name_to_utf8(path, &utf8)) {
    visit.failure(path, "the name is not valid Unicode");
    return;
  }
  std::string reason;
  PathKind kind = path_kind(path, &reason);
  std::error_code error;
  if (kind == PathKind::unusable && fs::is_symlink(fs::symlink_status(path, error))) {
    // A link to nothing is read like the same link met in a folder, so both
    // are refused in the same words.
    walk_file(path, visit);
  } else if (kind == PathKind::unusable) {
    visit.failure(path, reason);
  } else if (kind == PathKind::folder) {
    walk_folder(path, recursive, visit);
  } else {
    walk_file(path, visit);
  }
}
