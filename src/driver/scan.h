// The run: the vtube files of a folder, or files named one by one, each
// turned into its hotkey list beside it.
#ifndef HOTKEY_LISTER_DRIVER_SCAN_H_
#define HOTKEY_LISTER_DRIVER_SCAN_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "platform/folder.h"

// What a run does with the list of each file it reads.
enum class ListMode {
  write,   // writes it; one already as it would be written is only touched
  check,   // writes nothing: a line for each list missing or out of date
  update,  // a pass of --watch: writes a list that would change; one that
           // would not is left as it is, and no line says so
};

// What --watch learns from a run, and what it tells it.
struct RunHooks {
  // A folder is about to be listed for its vtube files, shown in lines as
  // `shown`, while the `index`-th path given is walked (0 for none).
  std::function<void(const Folder& folder, const std::filesystem::path& shown,
                     std::size_t index)>
      folder;
  // In a pass: whether the input `name` of `folder` changed since its lines
  // were last shown. The problems of one that did not are not said again.
  std::function<bool(const Folder& folder, const std::filesystem::path& name)> changed;
  // In a pass: the lines of a changed input (`input`, as lines name it) or
  // of a path that could not be read, which the watch holds back while the
  // file may still be being written.
  std::function<void(const std::string& input, Lines lines)> unreadable;
};

// Each path a folder, scanned (with `recursive`, the tree below it too), or
// a file, processed whatever its name unless vtube files are named with it
// (then only they are: a drop of all of a folder's files); no path at all
// is the working folder (driver/walk.h). Each file read gets its list
// beside it in its folder, or one "Error: " line. The run does what it
// would if every list were put in place as soon as it is written: a list
// never replaces a file the run has read (every file named is read from
// the start), and a file reached after a list was written reads that
// list. Lines come in the order of the files. With ListMode::check, the
// lines for lists missing or out of date come last, in the order of their
// files; of two files that make one list, the later one's is the list
// compared, as a run leaves it.
void process_paths(const std::vector<std::filesystem::path>& paths, bool recursive,
                   Messages& messages, ListMode mode = ListMode::write,
                   const RunHooks* hooks = nullptr);

// A path given to read, each pattern (on Windows, where the program
// expands them) replaced by what it matches; `failure` says why a pattern
// stands for none. From the `index`-th path given.
struct NamedPath {
  std::filesystem::path path;
  std::string failure;
  std::size_t index = 0;
};

// The paths given as a run reads them: patterns expanded, and when vtube
// files are among the files named, the other files named left out (a drop
// of all of a folder's files).
std::vector<NamedPath> paths_to_read(const std::vector<std::filesystem::path>& paths);

// One path a pass of --watch handles again: a folder (and with
// `recursive`, the tree below it) or a file, from the `index`-th path
// given.
struct PassPath {
  std::filesystem::path path;
  bool recursive = false;
  std::size_t index = 0;
};

// A pass of --watch: `again`, in order, in ListMode::update; `paths` are
// those given, so that no list replaces a file named there.
void process_again(const std::vector<PassPath>& again,
                   const std::vector<std::filesystem::path>& paths, Messages& messages,
                   const RunHooks& hooks);

#endif  // HOTKEY_LISTER_DRIVER_SCAN_H_
