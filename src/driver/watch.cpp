#include "driver/watch.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "driver/scan.h"
#include "driver/walk.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/notify.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A folder is handled again once nothing has changed in it for this long,
// so that a save of several steps (a new file written, then renamed over
// the old one; a file removed, then made again) is one pass.
constexpr std::chrono::milliseconds kQuiet{250};
// Why a changed file could not be read is said once it has stayed so this
// long: a save still being written ends in its list, not in an error line
// first.
constexpr std::chrono::milliseconds kSettle{2000};
// Without notifications, folders are looked at this often.
constexpr std::chrono::seconds kLookEvery{2};

// A folder listed for its vtube files, by the path given it comes from
// and its path as lines show it.
using PlaceKey = std::pair<std::size_t, fs::path::string_type>;
struct Place {
  FileId folder;
  bool tree = false;      // with -r: its subfolders are places too
  std::size_t order = 0;  // as the run reached it
};

// A file named by the user (or a name a pattern matched), watched by its
// folder and name: editors save by renaming a new file over it, or by
// removing it and making it again.
struct NamedFile {
  std::size_t index = 0;  // of the path given
  fs::path path;          // as given
  fs::path name;
};

// The entries of a folder looked at, as last seen, by name.
using Seen = std::vector<std::pair<fs::path, EntryStamp>>;

struct Watched {
  int watch = -1;          // the notifier's
  bool looked_at = false;  // no notifications: looked at instead
  std::vector<PlaceKey> places;
  std::vector<std::size_t> files;  // in Watch::files
  Seen seen;                       // when looked at
};

// What came for a folder since it was last handled.
struct Change {
  std::set<fs::path> names;       // of inputs
  std::set<fs::path> subfolders;  // below a tree place
  Clock::time_point last;
};

// The lines of a changed input (or path) that could not be read, said
// when it has stayed so; by its name in lines.
struct Held {
  Lines lines;
  Clock::time_point due;
};

struct Watch {
  Watch(const std::vector<fs::path>& given, bool tree, Messages& lines)
      : paths(given), recursive(tree), messages(lines) {}

  const std::vector<fs::path>& paths;
  bool recursive;
  Messages& messages;
  Notifier notifier;
  std::string no_notifier;  // why there is none
  std::map<FileId, Watched> folders;
  std::map<int, FileId> by_watch;
  std::map<PlaceKey, Place> places;
  std::vector<NamedFile> files;
  std::map<FileId, Change> changes;
  std::map<std::string, Held> held;
  std::set<std::string> causes_said;
  std::set<FileId> unplaced;  // may have neither places nor files now
  std::size_t next_order = 0;
  bool lost = false;  // notifications were dropped: everything again
  // During a pass: what changed, and the folders given a new place, all of
  // whose lines are shown.
  const std::map<FileId, Change>* due = nullptr;
  std::set<FileId> fresh;
};

// Whether some folder watched gives no notifications and is looked at.
bool any_looked_at(const Watch& watch) {
  return std::any_of(watch.folders.begin(), watch.folders.end(),
                     [](const auto& folder) { return folder.second.looked_at; });
}

bool has_tree(const Watch& watch, const Watched& watched) {
  return std::any_of(watched.places.begin(), watched.places.end(),
                     [&watch](const PlaceKey& key) { return watch.places.at(key).tree; });
}

// Whether the entry `name` is an input there: a vtube file of a folder
// listed, or a file named. Lists and temporary files never are.
bool is_input(const Watch& watch, const Watched& watched, const fs::path& name) {
  if (!watched.places.empty() && is_vtube_file_name(name)) return true;
  return std::any_of(watched.files.begin(), watched.files.end(),
                     [&](std::size_t file) { return watch.files[file].name == name; });
}

// The entries of `folder` whose change matters, as they are now.
Seen look_at(const Watch& watch, const Folder& folder, const Watched& watched) {
  Seen seen;
  bool tree = has_tree(watch, watched);
  try {
    list_folder(folder, [&](const fs::path& name, EntryKind kind) {
      bool input = is_input(watch, watched, name);
      if (!input && !(tree && kind != EntryKind::regular && kind != EntryKind::other))
        return;
      EntryStamp stamp = entry_stamp(folder, name);
      if (input || stamp.folder) seen.emplace_back(name, stamp);
    });
  } catch (const FileError&) {
    // A folder that cannot be listed shows nothing: it changes when it can.
  }
  std::sort(seen.begin(), seen.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return seen;
}

// The folder's record, watched from now on (`shown` names it in the line
// that says when it cannot be).
Watched& watched_folder(Watch& watch, const Folder& folder, const fs::path& shown) {
  Watched& watched = watch.folders[folder.id];
  if (watched.looked_at) return watched;
  std::string reason = watch.no_notifier;
  // Asked again each time: the same folder keeps its watch, and a new
  // folder of an old one's identity gets one of its own.
  int id = reason.empty() ? watch_folder(watch.notifier, folder, &reason) : -1;
  if (watched.watch >= 0 && watched.watch != id) watch.by_watch.erase(watched.watch);
  watched.watch = id;
  if (id >= 0) {
    watch.by_watch[id] = folder.id;
    return watched;
  }
  watched.looked_at = true;
  // One line for each cause: a limit reached is reached for every folder
  // after.
  if (watch.causes_said.insert(reason).second) {
    report_looking_instead(watch.messages, display_name(shown.empty() ? "." : shown),
                           reason, static_cast<int>(kLookEvery.count()));
  }
  return watched;
}

void forget_place(Watch& watch, std::map<PlaceKey, Place>::iterator place) {
  auto folder = watch.folders.find(place->second.folder);
  if (folder != watch.folders.end()) {
    std::vector<PlaceKey>& places = folder->second.places;
    places.erase(std::remove(places.begin(), places.end(), place->first), places.end());
    watch.unplaced.insert(place->second.folder);
  }
  watch.places.erase(place);
}

// A folder about to be listed in a run or a pass: a place, and watched.
void add_place(Watch& watch, const Folder& folder, const fs::path& shown,
               std::size_t index) {
  PlaceKey key{index, shown.native()};
  auto place = watch.places.find(key);
  if (place != watch.places.end() && place->second.folder != folder.id) {
    forget_place(watch, place);  // the path leads to another folder now
    place = watch.places.end();
  }
  Watched& watched = watched_folder(watch, folder, shown);
  if (place != watch.places.end()) return;
  watch.places.emplace(key, Place{folder.id, watch.recursive, watch.next_order++});
  watched.places.push_back(key);
  watch.fresh.insert(folder.id);
  if (watched.looked_at) watched.seen = look_at(watch, folder, watched);
}

// The files named (or matched) that are not folders, each watched in its
// folder; before the run, so no change after it is missed. A folder
// named gets its places as the run lists it. A pattern stands for what it
// matched when the tool started.
void add_files(Watch& watch) {
  for (const NamedPath& item : paths_to_read(watch.paths)) {
    std::string reason;
    if (!item.failure.empty() || path_kind(item.path, &reason) == PathKind::folder)
      continue;
    try {
      Folder folder = open_folder(item.path.parent_path());
      watch.files.push_back({item.index, item.path, item.path.filename()});
      Watched& watched = watched_folder(watch, folder, item.path.parent_path());
      watched.files.push_back(watch.files.size() - 1);
      if (watched.looked_at) watched.seen = look_at(watch, folder, watched);
    } catch (const FileError&) {
      // No folder to watch it in: the run says why.
    }
  }
}

// The entry `name` of the folder changed again: what it says now is said
// once it is quiet.
void release_held(Watch& watch, const Watched& watched, const fs::path& name) {
  if (watch.held.empty()) return;
  for (const PlaceKey& key : watched.places) {
    watch.held.erase(display_name(fs::path(key.second) / name));
  }
  for (std::size_t file : watched.files) {
    if (watch.files[file].name == name)
      watch.held.erase(display_name(watch.files[file].path));
  }
}

// Notes the change in the folder it concerns, if it concerns one.
void note(Watch& watch, const Notification& note, Clock::time_point now) {
  if (note.lost) {
    watch.lost = true;
    return;
  }
  auto found = watch.by_watch.find(note.watch);
  if (found == watch.by_watch.end()) return;
  FileId id = found->second;
  Watched& watched = watch.folders.at(id);
  bool subfolder = note.folder && has_tree(watch, watched);
  bool input = !note.entry.empty() && is_input(watch, watched, note.entry);
  if (!note.moved && !note.ended && !subfolder && !input) return;
  Change& change = watch.changes[id];
  change.last = now;
  if (note.ended) {
    watched.watch = -1;
    watch.by_watch.erase(found);
  }
  if (subfolder) change.subfolders.insert(note.entry);
  if (input) {
    change.names.insert(note.entry);
    release_held(watch, watched, note.entry);
  }
}

// A path a place or a file of the folder `id` is known by.
fs::path path_of(const Watch& watch, const Watched& watched) {
  if (!watched.places.empty()) return fs::path(watched.places.front().second);
  return watch.files[watched.files.front()].path.parent_path();
}

// The folders looked at, each against what it showed last time.
void look_again(Watch& watch, Clock::time_point now) {
  for (auto& [id, watched] : watch.folders) {
    if (!watched.looked_at || (watched.places.empty() && watched.files.empty())) continue;
    Seen seen;
    bool there = false;
    try {
      Folder folder = open_folder(path_of(watch, watched));
      there = folder.id == id;
      if (there) seen = look_at(watch, folder, watched);
    } catch (const FileError&) {
    }
    if (!there) {
      watch.changes[id].last = now;
      continue;
    }
    // Both sorted by name: walked side by side.
    std::vector<std::pair<fs::path, EntryStamp>> differ;
    auto a = watched.seen.begin(), b = seen.begin();
    while (a != watched.seen.end() || b != seen.end()) {
      if (b == seen.end() || (a != watched.seen.end() && a->first < b->first)) {
        differ.push_back(*a++);
      } else if (a == watched.seen.end() || b->first < a->first) {
        differ.push_back(*b++);
      } else {
        if (a->second != b->second) differ.push_back(*b);
        ++a;
        ++b;
      }
    }
    watched.seen = std::move(seen);
    for (const auto& [name, stamp] : differ) {
      Change& change = watch.changes[id];
      change.last = now;
      if (stamp.folder) change.subfolders.insert(name);
      if (is_input(watch, watched, name)) {
        change.names.insert(name);
        release_held(watch, watched, name);
      }
    }
  }
}

// Whether `path` is `top` or lies below it, as the walk joins names.
bool is_within(const fs::path::string_type& path, const fs::path::string_type& top) {
  if (path.compare(0, top.size(), top) != 0) return false;
  if (top.empty() || path.size() == top.size()) return true;
  auto separator = [](fs::path::value_type c) {
    return c == '/' || c == fs::path::preferred_separator;
  };
  return separator(top.back()) || separator(path[top.size()]);
}

// Forgets the places of the `index`-th path at `top` and below it.
void forget_below(Watch& watch, std::size_t index, const fs::path& top) {
  auto place = watch.places.lower_bound({index, top.native()});
  while (place != watch.places.end() && place->first.first == index &&
         place->first.second.compare(0, top.native().size(), top.native()) == 0) {
    auto next = std::next(place);
    if (is_within(place->first.second, top.native())) forget_place(watch, place);
    place = next;
  }
}

bool leads_to(const fs::path& path, const FileId& id) {
  try {
    return open_folder(path).id == id;
  } catch (const FileError&) {
    return false;
  }
}

// The places and files of a folder moved whose paths no longer lead to it
// (all of them when it is gone), with everything below them.
void forget_moved(Watch& watch, const FileId& id) {
  auto found = watch.folders.find(id);
  if (found == watch.folders.end()) return;
  Watched& watched = found->second;
  bool gone = watched.watch < 0 && !watched.looked_at;
  for (const PlaceKey& key : std::vector<PlaceKey>(watched.places)) {
    if (gone || !leads_to(fs::path(key.second), id)) {
      forget_below(watch, key.first, fs::path(key.second));
    }
  }
  std::vector<std::size_t>& files = watched.files;
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](std::size_t file) {
                               return gone ||
                                      !leads_to(watch.files[file].path.parent_path(), id);
                             }),
              files.end());
  watch.unplaced.insert(id);
}

// Stops watching the folders that have neither a place nor a file left.
void forget_unplaced(Watch& watch) {
  for (const FileId& id : watch.unplaced) {
    auto found = watch.folders.find(id);
    if (found == watch.folders.end()) continue;
    Watched& watched = found->second;
    if (!watched.places.empty() || !watched.files.empty()) continue;
    if (watched.watch >= 0) {
      stop_watching(watch.notifier, watched.watch);
      watch.by_watch.erase(watched.watch);
    }
    watch.changes.erase(id);
    watch.folders.erase(found);
  }
  watch.unplaced.clear();
}

bool is_folder_itself(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

// One path to handle again, and where it comes in the run's order.
struct Again {
  PassPath path;
  std::size_t order = 0;
};

// After notifications were dropped: every path given again, its places
// found anew.
std::vector<Again> everything_again(Watch& watch) {
  for (auto& [id, watched] : watch.folders) {
    watched.places.clear();
    watch.unplaced.insert(id);
  }
  watch.places.clear();
  watch.changes.clear();
  std::vector<Again> again;
  if (watch.paths.empty()) again.push_back({{fs::path(), watch.recursive, 0}, 0});
  for (const NamedPath& item : paths_to_read(watch.paths)) {
    if (item.failure.empty())
      again.push_back({{item.path, watch.recursive, item.index}, 0});
  }
  return again;
}

// What to handle again for the folders `due`: first the places that moved
// or went, and what lay below them, are forgotten; then each remaining place with a
// changed input is listed again, each new subfolder walked, each changed file named read
// again.
std::vector<Again> what_changed(Watch& watch, const std::map<FileId, Change>& due) {
  // Windows says nothing to a folder's own watch when the folder is moved:
  // each folder due is asked whether its paths still lead to it.
  for (const auto& [id, change] : due) forget_moved(watch, id);
  std::vector<Again> again;
  for (const auto& [id, change] : due) {
    auto found = watch.folders.find(id);
    if (found == watch.folders.end()) continue;
    for (const PlaceKey& key : found->second.places) {
      const Place& place = watch.places.at(key);
      fs::path path(key.second);
      if (!change.names.empty()) again.push_back({{path, false, key.first}, place.order});
      if (!place.tree) continue;
      for (const fs::path& subfolder : change.subfolders) {
        if (is_folder_itself(path / subfolder))
          again.push_back({{path / subfolder, true, key.first}, place.order});
      }
    }
    for (std::size_t file : found->second.files) {
      const NamedFile& named = watch.files[file];
      if (change.names.count(named.name) != 0)
        again.push_back({{named.path, watch.recursive, named.index}, 0});
    }
  }
  return again;
}

// Handles again the folders quiet for long enough, in the order the run
// took their paths: of two files of one title in one folder, the later
// one's list is the one left, as in a run.
void pass(Watch& watch, const RunHooks& hooks, Clock::time_point now) {
  std::map<FileId, Change> due;
  for (auto change = watch.changes.begin(); change != watch.changes.end();) {
    if (now - change->second.last >= kQuiet) {
      due.insert(*change);
      change = watch.changes.erase(change);
    } else {
      ++change;
    }
  }
  bool lost = std::exchange(watch.lost, false);
  if (due.empty() && !lost) return;
  std::vector<Again> again = lost ? everything_again(watch) : what_changed(watch, due);
  std::sort(again.begin(), again.end(), [](const Again& a, const Again& b) {
    return std::tie(a.path.index, a.order, a.path.path, a.path.recursive) <
           std::tie(b.path.index, b.order, b.path.path, b.path.recursive);
  });
  std::vector<PassPath> paths;
  for (const Again& item : again) {
    if (paths.empty() || paths.back().path != item.path.path ||
        paths.back().recursive != item.path.recursive) {
      paths.push_back(item.path);
    }
  }
  watch.due = lost ? nullptr : &due;
  watch.fresh.clear();
  process_again(paths, watch.paths, watch.messages, hooks);
  watch.due = nullptr;
  forget_unplaced(watch);
}

// Says why the files that stayed unreadable could not be read.
void say_held(Watch& watch, Clock::time_point now) {
  for (auto held = watch.held.begin(); held != watch.held.end();) {
    if (held->second.due <= now) {
      write_lines(watch.messages, held->second.lines);
      held = watch.held.erase(held);
    } else {
      ++held;
    }
  }
}

// How long to wait for notifications: until the first folder is quiet,
// the first held line is due, or the folders are to be looked at.
std::chrono::milliseconds time_to_wait(const Watch& watch, Clock::time_point now,
                                       Clock::time_point next_look) {
  Clock::time_point wake = Clock::time_point::max();
  if (watch.lost) wake = now;
  for (const auto& [id, change] : watch.changes)
    wake = std::min(wake, change.last + kQuiet);
  for (const auto& [key, held] : watch.held) wake = std::min(wake, held.due);
  if (any_looked_at(watch)) wake = std::min(wake, next_look);
  if (wake == Clock::time_point::max()) return std::chrono::milliseconds(-1);
  if (wake <= now) return std::chrono::milliseconds(0);
  // Rounded up, so that the wait never ends just before the moment.
  return std::chrono::ceil<std::chrono::milliseconds>(wake - now);
}

RunHooks hooks_for(Watch& watch) {
  RunHooks hooks;
  hooks.folder = [&watch](const Folder& folder, const fs::path& shown,
                          std::size_t index) { add_place(watch, folder, shown, index); };
  hooks.changed = [&watch](const Folder& folder, const fs::path& name) {
    if (watch.due == nullptr || watch.fresh.count(folder.id) != 0) return true;
    auto change = watch.due->find(folder.id);
    return change != watch.due->end() && change->second.names.count(name) != 0;
  };
  hooks.unreadable = [&watch](const std::string& input, Lines lines) {
    watch.held[input] = {std::move(lines), Clock::now() + kSettle};
  };
  return hooks;
}

}  // namespace

void watch_paths(const std::vector<fs::path>& paths, bool recursive, Messages& messages) {
  Watch watch(paths, recursive, messages);
  open_notifier(watch.notifier, &watch.no_notifier);
  RunHooks hooks = hooks_for(watch);
  add_files(watch);
  process_paths(paths, recursive, messages, ListMode::write, &hooks);
  watch.fresh.clear();
  Clock::time_point next_look = Clock::now() + kLookEvery;
  std::vector<Notification> notifications;
  for (;;) {
    notifications.clear();
    wait_for_notifications(watch.notifier, time_to_wait(watch, Clock::now(), next_look),
                           notifications);
    Clock::time_point now = Clock::now();
    for (const Notification& notification : notifications) note(watch, notification, now);
    if (now >= next_look && any_looked_at(watch)) {
      look_again(watch, now);
      next_look = now + kLookEvery;
    }
    pass(watch, hooks, now);
    say_held(watch, now);
  }
}
