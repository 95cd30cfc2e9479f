// The lists of one folder put in place together, and the lines that wait
// for them: their data is flushed at once, then each is renamed over its
// name, then the folder is flushed, and only then are their lines written,
// in the order of the inputs, with the lines of any input in between.
#ifndef HOTKEY_LISTER_DRIVER_BATCH_H_
#define HOTKEY_LISTER_DRIVER_BATCH_H_

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/messages.h"
#include "platform/file.h"
#include "platform/file_writer.h"
#include "platform/folder.h"

// One input's turn in the batch: its list, if it has one, and its lines.
struct Pending {
  std::filesystem::path list;           // the list's name in the folder; empty: no list
  std::unique_ptr<TemporaryFile> file;  // the new list; null for one found unchanged
  OldEntry old;                         // what the name held when the list was made
  FileId input;                         // the file read
  std::string input_shown;
  std::string list_shown;
  Lines lines;  // what comes before its last line: problems, or all its lines
};

// A list the run put in place, for the line that says when a later one
// replaces it. Lists are told apart by identity; a new list's identity is
// looked up only when a later list might have replaced it, as the system
// gives none when it makes a file.
struct WrittenList {
  FileId input;
  std::string input_shown;
  FileId id;
  bool id_known = false;
};
struct WrittenLists {
  using ByName = std::map<std::pair<FileId, std::filesystem::path>, WrittenList>;
  ByName by_name;  // by folder and name
  std::map<FileId, ByName::iterator> by_id;
  std::map<FileId, std::vector<ByName::iterator>> unknown;  // by folder
};

struct Batch {
  std::shared_ptr<Folder> folder;  // of every pending list
  std::vector<Pending> pending;
  std::size_t lists = 0;                        // of the pending turns, those with a list
  std::size_t bytes = 0;                        // of their lines, as they will be written
  std::chrono::steady_clock::time_point since;  // the first pending list
  WrittenLists written;                         // for the whole run
};

// A batch is put in place at this many lists, at this many bytes of lines,
// or once it has waited this long: a run is never silent for long while
// it writes lists, and its memory does not grow with their number.
#ifdef _WIN32
// Each place an interrupt removes is 64 KiB there (platform/interrupt.h),
// and each file is flushed on its own anyway.
constexpr std::size_t kBatchLists = 64;
#else
constexpr std::size_t kBatchLists = 512;
#endif
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
constexpr std::chrono::milliseconds kBatchWait{1000};

// The folder of the next turn. When it is not the pending lists' folder
// (by identity, however its path is spelled), those are put in place
// first.
Folder& use_folder(Batch& batch, Messages& messages, std::shared_ptr<Folder> folder);

// True when a pending list is to take the place of the file `id`: a file
// about to be read, or a list's old entry. The caller puts the batch in
// place first, so that the run does what it would if every list were put
// in place at once.
bool would_replace(const Batch& batch, const FileId& id);

// Adds a turn; puts the batch in place when it is full or has waited long
// enough.
void add_turn(Batch& batch, Messages& messages, Pending turn);

// Puts the batch in place when its first list has waited long enough.
void put_in_place_if_due(Batch& batch, Messages& messages);

// Puts the pending lists in place and writes every pending line.
void put_in_place(Batch& batch, Messages& messages);

// How many lists the run has on disk: those it wrote or found unchanged,
// less those a later one replaced.
std::size_t lists_on_disk(const Batch& batch);

#endif  // HOTKEY_LISTER_DRIVER_BATCH_H_
