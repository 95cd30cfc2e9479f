// The run: list the working directory once and turn every vtube file in it
// into its hotkey list.
#ifndef HOTKEY_LISTER_DRIVER_SCAN_H_
#define HOTKEY_LISTER_DRIVER_SCAN_H_

#include <filesystem>
#include <iosfwd>

// True for a name whose extension is exactly ".json" and which contains
// ".vtube" anywhere. Only the name is looked at, never the entry itself.
bool is_vtube_file_name(const std::filesystem::path& path);

// Reads one selected entry, writes its hotkey list into the working
// directory and prints the progress line on `out`. A problem with the entry
// or its report is one "Error: " line on `errors`, and the result is false.
bool process_vtube_file(const std::filesystem::path& path, std::ostream& out,
                        std::ostream& errors);

// Walks the working directory's entries in the order the listing yields
// them. Returns the exit status: 0 when every vtube file was processed, 1
// when any of them or the listing itself failed.
int scan_working_directory(std::ostream& out, std::ostream& errors);

#endif  // HOTKEY_LISTER_DRIVER_SCAN_H_
