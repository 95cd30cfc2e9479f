// The run: the vtube files of a folder, or files named one by one, each
// turned into its hotkey list beside it.
#ifndef HOTKEY_LISTER_DRIVER_SCAN_H_
#define HOTKEY_LISTER_DRIVER_SCAN_H_

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "platform/atomic_file.h"
#include "platform/file.h"

// A new list in its temporary file, waiting to be put in place with others
// (one flush to the disk for them all), and the lines of its input, which
// wait with it.
struct PendingList {
  std::unique_ptr<AtomicFileWriter> writer;
  std::filesystem::path folder;  // as given, empty for the working folder
  std::filesystem::path report;
  std::string shown_input;
  std::string problems;  // the input's problem lines
};

// What a run carries from one file to the next: the files it reads, which
// no list may replace; the new lists waiting to be put in place; and the
// folders it put new lists into, each flushed once when the run has
// written its last list (finish_lists).
struct RunFiles {
  std::set<FileId> inputs;
  std::vector<PendingList> pending;
  std::set<std::filesystem::path> written_folders;
};

// True for a name whose extension is exactly ".json" and which contains
// ".vtube" anywhere. Only the name is looked at, never the entry itself.
bool is_vtube_file_name(const std::filesystem::path& path);

// Reads `folder`/`name`, writes its hotkey list into `folder` and reports
// the progress line. `folder` is as the user gave it, empty for the working
// folder; lines name the entry and the report by `folder` joined with their
// names. A problem with the entry or its report is one "Error: " line; so
// is a list that would replace one of the run's inputs, which is kept. A
// new list may wait in `run` to be put in place with the next ones, its
// lines with it, until put_lists_in_place() or finish_lists().
void process_vtube_file(const std::filesystem::path& folder,
                        const std::filesystem::path& name, RunFiles& run,
                        Messages& messages);

// Every vtube file of `folder` (empty: the working folder), in the order the
// listing yields them. Everything is reached by names relative to the folder
// as given, so the working folder is followed wherever it is moved.
void scan_folder(const std::filesystem::path& folder, RunFiles& run, Messages& messages);

// Puts the lists waiting in `run` in place, their data flushed to the disk
// first, and writes their inputs' lines.
void put_lists_in_place(RunFiles& run, Messages& messages);

// Puts the waiting lists in place, then makes the new lists of the run
// survive a power cut: each folder they were put into is flushed once. A
// folder that could not be is one "Error: " line.
void finish_lists(RunFiles& run, Messages& messages);

// `folder` (empty: the working folder) and every folder below it, each
// scanned as scan_folder() does, its subfolders after its own files, in the
// order the listings yield them. Symbolic links to folders are not
// followed; a folder that cannot be listed is one line, and the rest goes on.
void scan_tree(const std::filesystem::path& folder, RunFiles& run, Messages& messages);

// Each path a folder, scanned (with `recursive`, the tree below it too), or
// a file, processed whatever its name; no path at all is the working folder.
// Lines come in the order of the files, though lists are put in place a
// batch at a time. Then the folders written are flushed.
void process_paths(const std::vector<std::filesystem::path>& paths, bool recursive,
                   Messages& messages);

#endif  // HOTKEY_LISTER_DRIVER_SCAN_H_
