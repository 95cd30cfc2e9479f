#include "driver/scan.h"

#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "listing/hotkey_list.h"
#include "listing/parser_input.h"
#include "listing/shortened.h"
#include "listing/vtube_file.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/file_reader.h"
#include "platform/folder.h"
#include "platform/interrupt.h"

namespace fs = std::filesystem;

namespace {

// New lists are put in place this many at a time: one flush to the disk
// for them all, and their lines shown soon enough. Each waits in a
// temporary file that an interrupt removes.
constexpr std::size_t kListsPutInPlaceTogether = 32;
static_assert(kListsPutInPlaceTogether < kMaxTemporaryFiles,
              "one more list is being written while a batch waits");

// How a path is named in lines: as UTF-8, the way the user gave it.
std::string display_name(const fs::path& path) {
  std::string utf8;
  file_name_to_utf8(path, &utf8);
  return utf8;
}

// How a list is named in an error line: its folder as given, and its file
// name, which a title made and so may be any length, shortened when long.
std::string shown_list(const fs::path& report) {
  constexpr std::size_t kMaxName = 256;
  std::string whole = display_name(report);
  std::string name = display_name(report.filename());
  return whole.substr(0, whole.size() - name.size()) + shortened(name, kMaxName);
}

HotkeyList read_entry(const fs::path& path, RunFiles& run, Messages& messages) {
  FileReader file(path);
  // The file read, whatever its name reaches by the time the list is
  // written.
  run.inputs.insert(file.identity());
  return read_hotkey_list(
      ParserInput(std::move(file)),
      [&messages](HotkeyProblem problem) { report_problem(messages, problem); });
}

// True when `report` is a name of a file the run reads: a list written
// there would take its input's place. A link is replaced, not followed, so
// only the entry itself counts.
bool is_an_input(const fs::path& report, const RunFiles& run) {
  FileId id;
  return file_identity(report, false, &id) && run.inputs.count(id) != 0;
}

// Reads `input` and writes its list into `folder`; lines name the input as
// `input` stands.
void process_input(const fs::path& input, const fs::path& folder, RunFiles& run,
                   Messages& messages) {
  std::string input_name;
  if (!file_name_to_utf8(input, &input_name)) {
    report_failure(messages, input_name, "the name is not valid Unicode");
    return;
  }
  HotkeyList list;
  try {
    list = read_entry(input, run, messages);
  } catch (const std::exception& e) {
    report_failure(messages, input_name, e.what());
    return;
  }
  fs::path report = folder / hotkey_list_file_name(list.title);
  if (is_an_input(report, run)) {
    report_list_failure(messages, input_name, shown_list(report),
                        "it is an input of this run");
    return;
  }
  // A list of the same name still waiting must be in place first: this
  // one replaces it, or finds it unchanged.
  for (const PendingList& waiting : run.pending) {
    if (waiting.report == report) {
      put_lists_in_place(run, messages);
      break;
    }
  }
  std::unique_ptr<AtomicFileWriter> writer;
  try {
    writer = start_hotkey_list(report, list);
  } catch (const std::exception& e) {
    report_list_failure(messages, input_name, shown_list(report), e.what());
    return;
  }
  if (!writer) {
    report_processed(messages, input_name, display_name(report));
    return;
  }
  run.pending.push_back(
      {std::move(writer), folder, report, input_name, take_held_problems(messages)});
  if (run.pending.size() == kListsPutInPlaceTogether) put_lists_in_place(run, messages);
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

void process_vtube_file(const fs::path& folder, const fs::path& name, RunFiles& run,
                        Messages& messages) {
  process_input(folder / name, folder, run, messages);
}

namespace {

// A folder itself, not a symbolic link to one: a link may lead out of the
// tree, or back up into it and round for ever.
bool is_subfolder(const fs::path& path) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::is_directory(status);
}

// What scan_folder() does, adding to `subfolders` (when given) the folders
// it holds, as `folder` joined with their names.
void scan_folder_listing_subfolders(const fs::path& folder, RunFiles& run,
                                    Messages& messages,
                                    std::vector<fs::path>* subfolders) {
  const fs::path listed = folder.empty() ? fs::path(".") : folder;
  try {
    list_folder(listed, [&](const fs::path& name) {
      if (is_vtube_file_name(name)) process_vtube_file(folder, name, run, messages);
      // A folder with a vtube file's name is both: run in it, the tool would
      // list its files.
      if (subfolders && is_subfolder(folder / name)) subfolders->push_back(folder / name);
    });
  } catch (const FileError& e) {
    report_failure(messages, display_name(listed),
                   std::string("cannot list the directory: ") + e.what());
  }
}

}  // namespace

void put_lists_in_place(RunFiles& run, Messages& messages) {
  // Taken out first: the lines below must not come back here.
  std::vector<PendingList> batch = std::move(run.pending);
  run.pending.clear();
  std::vector<AtomicFileWriter*> writers;
  for (const PendingList& list : batch) writers.push_back(list.writer.get());
  std::vector<std::string> failures = commit_together(writers);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    PendingList& list = batch[i];
    bool written = failures[i].empty();
    if (written) run.written_folders.insert(list.folder);
    report_deferred(messages, std::move(list.problems), list.shown_input,
                    written ? display_name(list.report) : shown_list(list.report),
                    failures[i]);
  }
}

void finish_lists(RunFiles& run, Messages& messages) {
  put_lists_in_place(run, messages);
  for (const fs::path& folder : run.written_folders) {
    try {
      sync_folder(folder);
    } catch (const FileError& e) {
      report_failure(messages, display_name(folder.empty() ? fs::path(".") : folder),
                     std::string("cannot flush the folder to disk: ") + e.what());
    }
  }
  run.written_folders.clear();
}

void scan_folder(const fs::path& folder, RunFiles& run, Messages& messages) {
  scan_folder_listing_subfolders(folder, run, messages, nullptr);
}

void scan_tree(const fs::path& folder, RunFiles& run, Messages& messages) {
  // A list of the folders still to scan rather than recursion: no depth of
  // folders can exhaust the stack.
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    fs::path next = std::move(pending.back());
    pending.pop_back();
    std::vector<fs::path> subfolders;
    scan_folder_listing_subfolders(next, run, messages, &subfolders);
    pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                   std::make_move_iterator(subfolders.rend()));
  }
}

namespace {

// `folder` alone, or with `recursive` the tree below it too.
void scan(const fs::path& folder, bool recursive, RunFiles& run, Messages& messages) {
  if (recursive) {
    scan_tree(folder, run, messages);
  } else {
    scan_folder(folder, run, messages);
  }
}

// A folder, scanned (with `recursive`, the tree below it too), or a file,
// processed whatever its name.
void process_path(const fs::path& path, bool recursive, RunFiles& run,
                  Messages& messages) {
  std::string reason;
  PathKind kind = path_kind(path, &reason);
  std::error_code error;
  if (kind == PathKind::unusable && fs::is_symlink(fs::symlink_status(path, error))) {
    // A link to nothing is read like the same link met in a folder, so both
    // are refused in the same words.
    process_input(path, path.parent_path(), run, messages);
  } else if (kind == PathKind::unusable) {
    report_failure(messages, display_name(path), reason);
  } else if (kind == PathKind::folder) {
    scan(path, recursive, run, messages);
  } else {
    // Named as the user typed it, "//" and all, like its other lines.
    process_input(path, path.parent_path(), run, messages);
  }
}

#ifdef _WIN32
// Every entry the pattern matches, each as if it had been named.
void process_matches(const fs::path& pattern, bool recursive, RunFiles& run,
                     Messages& messages) {
  std::vector<fs::path> names;
  try {
    names = matching_names(pattern);
  } catch (const FileError& e) {
    report_failure(messages, display_name(pattern), e.what());
    return;
  }
  if (names.empty()) {
    report_failure(messages, display_name(pattern), "no file or folder matches");
  }
  for (const fs::path& name : names) {
    process_path(pattern.parent_path() / name, recursive, run, messages);
  }
}
#endif

}  // namespace

void process_paths(const std::vector<fs::path>& paths, bool recursive,
                   Messages& messages) {
  RunFiles run;
  // Lines about later files must wait for the lists before them.
  settle_before_each_line(messages,
                          [&run, &messages] { put_lists_in_place(run, messages); });
  struct Unhook {
    Messages& messages;
    ~Unhook() { settle_before_each_line(messages, nullptr); }
  } unhook{messages};
  if (paths.empty()) {
    // The working folder is listed as ".", so a folder whose absolute name
    // is too long or has an unreadable parent still works; only a folder
    // that no longer exists must not pass for an empty one.
    std::error_code error;
    (void)fs::current_path(error);
    if (error == std::errc::no_such_file_or_directory) {
      report_run_failure(messages,
                         "cannot determine the working directory: " + error.message());
      return;
    }
    scan(fs::path(), recursive, run, messages);
  }
  // Every file named is an input before the first list is written, so no
  // list replaces one that comes later.
  for (const fs::path& path : paths) {
    FileId id;
    if (file_identity(path, true, &id)) run.inputs.insert(id);
  }
  for (const fs::path& path : paths) {
#ifdef _WIN32
    // cmd hands "*.vtube.json" over as it is: Windows programs expand it.
    if (is_pattern(path)) {
      process_matches(path, recursive, run, messages);
      continue;
    }
#endif
    process_path(path, recursive, run, messages);
  }
  finish_lists(run, messages);
}
