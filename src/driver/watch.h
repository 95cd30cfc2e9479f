// --watch: the run, then the same handling again for each folder whose
// inputs change, for as long as the tool runs.
#ifndef HOTKEY_LISTER_DRIVER_WATCH_H_
#define HOTKEY_LISTER_DRIVER_WATCH_H_

#include <filesystem>
#include <vector>

#include "driver/messages.h"

// Does the run of process_paths() (driver/scan.h), then waits: once a
// folder whose vtube files (or, for a file named, whose entry of that
// name) were created, written, renamed or removed has been quiet for a
// moment, its inputs are handled again, and with `recursive` a folder
// created, removed or renamed below is walked or forgotten. Lines come for
// each list written and for each problem of an input that changed; a file
// that cannot be read is said once it has stayed so. Its own lists and
// temporary files are never inputs, so its writes start nothing. Where
// the system gives no notifications for a folder, one line says why, and
// the folder is looked at every few seconds instead. Returns only by an
// exception: a signal ends it (platform/interrupt.h).
void watch_paths(const std::vector<std::filesystem::path>& paths, bool recursive,
                 Messages& messages);

#endif  // HOTKEY_LISTER_DRIVER_WATCH_H_
