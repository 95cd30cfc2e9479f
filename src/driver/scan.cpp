#include "driver/scan.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "listing/hotkey_list.h"
#include "listing/parser_input.h"
#include "listing/shortened.h"
#include "listing/vtube_file.h"
#include "platform/file.h"
#include "platform/file_reader.h"
#include "platform/file_writer.h"
#include "platform/folder.h"
#include "platform/interrupt.h"

namespace fs = std::filesystem;

namespace {

// A list put in place, for the line that says when a later one replaces
// it.
struct WrittenList {
  fs::path name;
  std::string input;  // as shown
};

// The lines of one input, due after the lines of the files before it.
struct Lines {
  std::string problems;
  std::string input;
  std::string report;   // the list as shown; empty for a failure of the input
  std::string failure;  // why it failed, or ""
  std::string earlier;  // the input whose list this one replaces, if any
  int file = -1;        // the waiting file whose rename decides the line
  int kept = -1;        // or the kept list whose flush does
};

// The lists of one folder waiting to be put in place, and the lines of
// every input since the first of them, in order.
struct Batch {
  std::vector<std::unique_ptr<TemporaryFile>> files;
  std::vector<FileId> replaced;  // what each file's name held, if anything
  std::vector<fs::path> kept;    // lists found as they would be written
  std::set<std::string> names;   // of both, folded()
  std::vector<Lines> lines;
  std::size_t held = 0;  // bytes of problem lines in `lines`
};

// What a run carries from one file to the next.
struct Run {
  Messages& messages;
  std::set<FileId> inputs;  // the files read, which no list may replace
  // The folder of the file at hand and of the waiting lists: one at a
  // time, so a batch never spans two.
  std::shared_ptr<Folder> folder;
  Batch batch;
  // Lists put in place, by their folder and their name with its letters in
  // one case: a list of a name that may reach one of them (Windows takes
  // names without case) is checked against it by identity.
  std::map<std::pair<FileId, std::string>, std::vector<WrittenList>> written;
};

// A batch holds no more lists than an interrupt can remove, and no more
// problem lines than this.
constexpr std::size_t kMaxHeldBytes = 1024 * 1024;

// How a path is named in lines: as UTF-8, the way the user gave it.
std::string display_name(const fs::path& path) {
  std::string utf8;
  file_name_to_utf8(path, &utf8);
  return utf8;
}

// How a list is named in lines: its folder as given, and its file name,
// which a title made and so may be any length, shortened in its middle
// past 1 KiB like any text a file gave.
std::string shown_list(const fs::path& folder, const fs::path& name) {
  constexpr std::size_t kMaxName = 1024;
  std::string whole = display_name(folder / name);
  std::string file = display_name(name);
  return whole.substr(0, whole.size() - file.size()) + shortened(file, kMaxName);
}

// A name with its ASCII letters in lower case: two names that differ only
// in case may reach one file.
std::string folded(const fs::path& name) {
  std::string text = display_name(name);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool same_file(const FileId& a, const FileId& b) {
  return a.device == b.device && a.index == b.index;
}

bool waiting(const Batch& batch) {
  return !batch.files.empty() || !batch.kept.empty();
}

void report_lines(Messages& messages, Lines& lines) {
  if (lines.report.empty()) {
    std::swap(messages.held, lines.problems);
    report_failure(messages, lines.input, lines.failure);
    std::swap(messages.held, lines.problems);
  } else {
    report_deferred(messages, std::move(lines.problems), lines.input, lines.report,
                    lines.failure, lines.earlier);
  }
}

// Puts the waiting lists in place and writes the lines that waited for
// them.
void put_batch_in_place(Run& run) {
  Batch batch = std::move(run.batch);
  run.batch = Batch();
  if (!waiting(batch)) {
    for (Lines& lines : batch.lines) report_lines(run.messages, lines);
    return;
  }
  std::vector<TemporaryFile*> files;
  std::vector<int> index(batch.files.size(), -1);
  for (std::size_t i = 0; i < batch.files.size(); ++i) {
    if (!batch.files[i]) continue;  // given up: its name holds an input
    index[i] = static_cast<int>(files.size());
    files.push_back(batch.files[i].get());
  }
  std::string folder_failure;
  std::vector<std::string> failures =
      put_in_place(*run.folder, files, batch.kept, &folder_failure);
  gather_lines(run.messages);
  for (Lines& lines : batch.lines) {
    const fs::path* name = nullptr;
    if (lines.file >= 0 && index[static_cast<std::size_t>(lines.file)] >= 0) {
      lines.failure =
          failures[static_cast<std::size_t>(index[static_cast<std::size_t>(lines.file)])];
      name = &batch.files[static_cast<std::size_t>(lines.file)]->target();
    } else if (lines.kept >= 0) {
      lines.failure = failures[files.size() + static_cast<std::size_t>(lines.kept)];
      name = &batch.kept[static_cast<std::size_t>(lines.kept)];
    }
    if (name && lines.failure.empty()) {
      std::vector<WrittenList>& same = run.written[{run.folder->id, folded(*name)}];
      auto it = std::find_if(same.begin(), same.end(), [name](const WrittenList& list) {
        return list.name == *name;
      });
      if (it == same.end()) {
        same.push_back({*name, lines.input});
      } else {
        it->input = lines.input;
      }
    }
    report_lines(run.messages, lines);
  }
  if (!folder_failure.empty()) {
    report_failure(
        run.messages,
        display_name(run.folder->path.empty() ? fs::path(".") : run.folder->path),
        "cannot flush the folder to disk: " + folder_failure);
  }
  release_lines(run.messages);
}

// An input's lines: written now, or after the lists waiting before them.
void finish_lines(Run& run, Lines lines) {
  if (!waiting(run.batch)) {
    report_lines(run.messages, lines);
    return;
  }
  run.batch.held += lines.problems.size();
  run.batch.lines.push_back(std::move(lines));
  if (run.batch.held >= kMaxHeldBytes) put_batch_in_place(run);
}

// `folder` becomes the run's folder, unless that is the same folder
// already (however its path was spelled): the waiting lists of another one
// are put in place first.
Folder& use_folder(Run& run, std::shared_ptr<Folder> folder) {
  if (run.folder && same_file(run.folder->id, folder->id)) return *run.folder;
  put_batch_in_place(run);
  run.folder = std::move(folder);
  return *run.folder;
}

// A file read by the run: a waiting list that would take its place is
// given up, so the file stays as it was read.
void note_input(Run& run, const FileId& id) {
  run.inputs.insert(id);
  for (std::size_t i = 0; i < run.batch.files.size(); ++i) {
    const FileId& replaced = run.batch.replaced[i];
    if (!run.batch.files[i] || !same_file(replaced, id)) continue;
    run.batch.files[i].reset();
    for (Lines& lines : run.batch.lines) {
      if (lines.file == static_cast<int>(i)) lines.failure = "it is an input of this run";
    }
  }
}

// The input whose list, written earlier in the run, is the entry `old` at
// `report` in the run's folder: the same entry, however its name is
// spelled.
std::string earlier_list_input(Run& run, const fs::path& report, const std::string& key,
                               const OldEntry& old) {
  if (!old.exists) return "";
  auto found = run.written.find({run.folder->id, key});
  if (found == run.written.end()) return "";
  for (const WrittenList& list : found->second) {
    if (list.name == report) return list.input;
    OldEntry other = look_at_entry(*run.folder, list.name);
    if (other.exists && same_file(other.id, old.id)) return list.input;
  }
  return "";
}

// Reads `name` in the run's folder and writes its list there; lines name
// the input as `input_name` and the list by its folder as the user gave it
// for this input, `given_folder`.
void process_input(Run& run, const fs::path& given_folder, const fs::path& name,
                   const std::string& input_name, OpenOptions options) {
  Messages& messages = run.messages;
  Folder& folder = *run.folder;
  Lines lines;
  lines.input = input_name;
  HotkeyList list;
  try {
    FileReader file(&folder, name, options);
    note_input(run, file.identity());
    list = read_hotkey_list(ParserInput(std::move(file)), [&run](HotkeyProblem problem) {
      // Past the limit the lines go out, after every line due before them.
      if (report_problem(run.messages, problem)) {
        put_batch_in_place(run);
        write_held_problems(run.messages);
      }
    });
  } catch (const std::exception& e) {
    lines.problems = take_held_problems(messages);
    lines.failure = e.what();
    finish_lines(run, std::move(lines));
    return;
  }
  fs::path report = hotkey_list_file_name(list.title);
  lines.report = shown_list(given_folder, report);
  // A waiting list whose name may reach the same entry is put in place
  // first: this one replaces it, or finds it unchanged.
  std::string key = folded(report);
  if (run.batch.names.count(key) != 0) put_batch_in_place(run);
  lines.problems = take_held_problems(messages);
  OldEntry old = look_at_entry(folder, report);
  if (old.exists && run.inputs.count(old.id) != 0) {
    lines.failure = "it is an input of this run";
    finish_lines(run, std::move(lines));
    return;
  }
  lines.earlier = earlier_list_input(run, report, key, old);
  if (keep_if_unchanged(folder, report, old, list)) {
    lines.kept = static_cast<int>(run.batch.kept.size());
    run.batch.kept.push_back(report);
  } else {
    std::unique_ptr<TemporaryFile> file;
    try {
      file = write_hotkey_list(folder, report, old, list);
    } catch (const std::exception& e) {
      lines.failure = e.what();
      finish_lines(run, std::move(lines));
      return;
    }
    lines.file = static_cast<int>(run.batch.files.size());
    run.batch.files.push_back(std::move(file));
    run.batch.replaced.push_back(old.exists ? old.id : FileId{});
  }
  run.batch.names.insert(std::move(key));
  run.batch.held += lines.problems.size();
  run.batch.lines.push_back(std::move(lines));
  if (run.batch.files.size() + run.batch.kept.size() ==
          static_cast<std::size_t>(kMaxTemporaryFiles) ||
      run.batch.held >= kMaxHeldBytes) {
    put_batch_in_place(run);
  }
}

// A failure that concerns a path rather than a file read, in its place
// among the lines.
void report_path_failure(Run& run, const fs::path& path, const std::string& reason) {
  Lines lines;
  lines.input = display_name(path);
  lines.failure = reason;
  finish_lines(run, std::move(lines));
}

// A folder of a tree still to scan: its name in a parent held open, so
// that no path grows past what the system takes however deep the tree.
struct Subfolder {
  std::shared_ptr<Folder> parent;
  fs::path name;
  fs::path path;  // as shown
};

// Every vtube file of `folder`, whose path is shown as `path`, in the order
// the listing yields them; with `subfolders`, the folders it holds are
// added to it.
void scan_folder(Run& run, std::shared_ptr<Folder> opened, const fs::path& path,
                 std::vector<Subfolder>* subfolders) {
  const fs::path shown = path.empty() ? fs::path(".") : path;
  Folder& folder = use_folder(run, std::move(opened));
  std::shared_ptr<Folder> held = run.folder;
  try {
    list_folder(folder, [&](const fs::path& name, EntryKind kind) {
      remove_if_left_by_a_dead_run(folder, name);
      if (is_vtube_file_name(name)) {
        std::string input_name;
        if (!file_name_to_utf8(path / name, &input_name)) {
          report_path_failure(run, path / name, "the name is not valid Unicode");
        } else {
          OpenOptions options;
          options.known_regular = kind == EntryKind::regular;
          process_input(run, path, name, input_name, options);
        }
      }
      if (!subfolders) return;
      // A folder with a vtube file's name is both: run in it, the tool would
      // list its files. Links to folders are not followed.
      std::string reason;
      if (kind == EntryKind::folder ||
          (kind == EntryKind::unknown && is_subfolder(folder, name, &reason))) {
        subfolders->push_back({held, name, path / name});
      } else if (!reason.empty()) {
        report_path_failure(run, path / name,
                            "cannot tell whether it is a folder: " + reason);
      }
    });
  } catch (const FileError& e) {
    report_path_failure(run, shown,
                        std::string("cannot list the directory: ") + e.what());
  }
}

// The folder `path` opened, or its line.
std::shared_ptr<Folder> opened_folder(Run& run, const fs::path& path) {
  try {
    return std::make_shared<Folder>(open_folder(path));
  } catch (const FileError& e) {
    report_path_failure(run, path.empty() ? fs::path(".") : path,
                        std::string("cannot list the directory: ") + e.what());
    return nullptr;
  }
}

// `path` and every folder below it, each scanned as scan_folder() does,
// its subfolders after its own files. A list of the folders still to scan
// rather than recursion: no depth of folders can exhaust the stack. A
// folder is held open only while a subfolder of it waits.
void scan_tree(Run& run, const fs::path& path) {
  std::shared_ptr<Folder> top = opened_folder(run, path);
  if (!top) return;
  std::vector<Subfolder> pending;
  scan_folder(run, std::move(top), path, &pending);
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    Subfolder next = std::move(pending.back());
    pending.pop_back();
    std::shared_ptr<Folder> folder;
    try {
      folder = std::make_shared<Folder>(open_folder_in(*next.parent, next.name));
    } catch (const FileError& e) {
      report_path_failure(run, next.path,
                          std::string("cannot list the directory: ") + e.what());
      continue;
    }
    next.parent.reset();
    std::vector<Subfolder> subfolders;
    scan_folder(run, std::move(folder), next.path, &subfolders);
    pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                   std::make_move_iterator(subfolders.rend()));
  }
}

void scan(Run& run, const fs::path& folder, bool recursive) {
  if (recursive) {
    scan_tree(run, folder);
  } else if (std::shared_ptr<Folder> opened = opened_folder(run, folder)) {
    scan_folder(run, std::move(opened), folder, nullptr);
  }
}

// A file named by the user, read whatever its name, its list written into
// its folder; named in lines as the user typed it, "//" and all.
void process_file(Run& run, const fs::path& path) {
  std::string input_name = display_name(path);
  try {
    use_folder(run, std::make_shared<Folder>(open_folder(path.parent_path())));
  } catch (const FileError& e) {
    report_path_failure(run, path, e.what());
    return;
  }
  process_input(run, path.parent_path(), path.filename(), input_name, OpenOptions());
}

// A folder, scanned (with `recursive`, the tree below it too), or a file,
// processed whatever its name.
void process_path(Run& run, const fs::path& path, bool recursive) {
  std::string utf8;
  if (!file_name_to_utf8(path, &utf8)) {
    report_path_failure(run, path, "the name is not valid Unicode");
    return;
  }
  std::string reason;
  PathKind kind = path_kind(path, &reason);
  std::error_code error;
  if (kind == PathKind::unusable && fs::is_symlink(fs::symlink_status(path, error))) {
    // A link to nothing is read like the same link met in a folder, so both
    // are refused in the same words.
    process_file(run, path);
  } else if (kind == PathKind::unusable) {
    report_path_failure(run, path, reason);
  } else if (kind == PathKind::folder) {
    scan(run, path, recursive);
  } else {
    process_file(run, path);
  }
}

// One path to work on, or why a pattern stands for none.
struct Named {
  fs::path path;
  std::string failure;
};

// The paths to work on, each pattern (on Windows, where the program
// expands them) replaced by what it matches, in place; a pattern that
// matches nothing, or cannot be listed, is one line there.
std::vector<Named> expanded(const std::vector<fs::path>& paths) {
  std::vector<Named> named;
  for (const fs::path& path : paths) {
#ifdef _WIN32
    // cmd hands "*.vtube.json" over as it is: Windows programs expand it.
    if (is_pattern(path)) {
      try {
        std::vector<fs::path> names = matching_names(path);
        if (names.empty()) named.push_back({path, "no file or folder matches"});
        for (const fs::path& name : names)
          named.push_back({path.parent_path() / name, ""});
      } catch (const FileError& e) {
        named.push_back({path, e.what()});
      }
      continue;
    }
#endif
    named.push_back({path, ""});
  }
  return named;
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

void process_paths(const std::vector<fs::path>& paths, bool recursive,
                   Messages& messages) {
  Run run{messages, {}, nullptr, {}, {}};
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
    scan(run, fs::path(), recursive);
  }
  // Every file named (or matched) is an input before the first list is
  // written, so no list replaces one that comes later.
  std::vector<Named> named = expanded(paths);
  for (const Named& item : named) {
    FileId id;
    if (item.failure.empty() && file_identity(item.path, true, &id))
      run.inputs.insert(id);
  }
  for (const Named& item : named) {
    if (item.failure.empty()) {
      process_path(run, item.path, recursive);
    } else {
      report_path_failure(run, item.path, item.failure);
    }
  }
  put_batch_in_place(run);
}
