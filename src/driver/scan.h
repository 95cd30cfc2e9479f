// The run: the vtube files of a folder, or files named one by one, each
// turned into its hotkey list beside it.
#ifndef HOTKEY_LISTER_DRIVER_SCAN_H_
#define HOTKEY_LISTER_DRIVER_SCAN_H_

#include <filesystem>
#include <vector>

#include "driver/messages.h"

// Each path a folder, scanned (with `recursive`, the tree below it too), or
// a file, processed whatever its name unless vtube files are named with it
// (then only they are: a drop of all of a folder's files); no path at all
// is the working folder (driver/walk.h). Each file read gets its list
// beside it in its folder, or one "Error: " line. The run does what it
// would if every list were put in place as soon as it is written: a list
// never replaces a file the run has read (every file named is read from
// the start), and a file reached after a list was written reads that
// list. Lines come in the order of the files.
void process_paths(const std::vector<std::filesystem::path>& paths, bool recursive,
                   Messages& messages);

#endif  // HOTKEY_LISTER_DRIVER_SCAN_H_
