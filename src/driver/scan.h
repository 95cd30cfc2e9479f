// The run: the vtube files of a folder, or files named one by one, each
// turned into its hotkey list beside it.
#ifndef HOTKEY_LISTER_DRIVER_SCAN_H_
#define HOTKEY_LISTER_DRIVER_SCAN_H_

#include <filesystem>
#include <vector>

#include "driver/messages.h"

// True for a name whose extension is exactly ".json" and which contains
// ".vtube" anywhere. Only the name is looked at, never the entry itself.
bool is_vtube_file_name(const std::filesystem::path& path);

// Each path a folder, scanned (with `recursive`, the tree below it too,
// each folder's subfolders after its own files, links to folders not
// followed), or a file, processed whatever its name; no path at all is the
// working folder. Each file read gets its list beside it in its folder, or
// one "Error: " line; so does a list that would replace a file the run
// reads, which is kept. The lists of a folder are put in place a batch at
// a time, and every line comes in the order of the files all the same.
// Temporary files of dead runs in the folders listed are removed.
void process_paths(const std::vector<std::filesystem::path>& paths, bool recursive,
                   Messages& messages);

#endif  // HOTKEY_LISTER_DRIVER_SCAN_H_
