#include "driver/scan.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "driver/batch.h"
#include "driver/walk.h"
#include "listing/hotkey_list.h"
#include "listing/parser_input.h"
#include "listing/shortened.h"
#include "platform/file.h"
#include "platform/file_reader.h"
#include "platform/file_writer.h"
#include "platform/folder.h"

namespace fs = std::filesystem;

namespace {

// What --check found of one list: the last file to make it decides.
struct Checked {
  std::size_t order = 0;  // of that file among those read
  std::string input_shown;
  std::string list_shown;
  bool missing = false;
  bool current = false;
};

// What a run carries from one file to the next.
struct Run {
  Messages& messages;
  ListMode mode = ListMode::write;
  const RunHooks* hooks = nullptr;
  std::set<FileId> inputs;  // the files read, which no list may replace
  Batch batch;
  // With ListMode::check, by folder and list name.
  std::map<std::pair<FileId, fs::path>, Checked> checked;
  std::size_t files = 0;  // read so far
};

// Whether the lines of `name` are shown: in a pass, only a changed input's
// problems are said again.
bool shows_lines(const Run& run, const Folder& folder, const fs::path& name) {
  return run.mode != ListMode::update || run.hooks->changed(folder, name);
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

// A failure that concerns a path or a file read, in its place among the
// lines.
void report_path_failure(Run& run, const fs::path& path, const std::string& reason) {
  Pending turn;
  add_failure(run.messages, turn.lines, display_name(path), reason);
  if (run.mode == ListMode::update) {
    // A file being saved may be missing for a moment.
    run.hooks->unreadable(display_name(path), std::move(turn.lines));
    return;
  }
  add_turn(run.batch, run.messages, std::move(turn));
}

// Reads `name`; its problem lines go into `turn`, or out past the batch's
// bound, after every line due before them. Throws.
HotkeyList read_input(Run& run, Folder& folder, const fs::path& name, OpenOptions options,
                      Pending& turn, bool said) {
  FileReader file(&folder, name, options);
  if (would_replace(run.batch, file.identity())) {
    // The name may now lead to the list that took its place.
    put_in_place(run.batch, run.messages);
    file = FileReader(&folder, name, options);
  }
  turn.input = file.identity();
  run.inputs.insert(turn.input);
  return read_hotkey_list(
      ParserInput(std::move(file)), [&run, &turn, said](HotkeyProblem problem) {
        if (!said) return;
        add_errors(run.messages, turn.lines, problem_line(problem));
        if (run.batch.bytes + turn.lines.out.size() + turn.lines.errors.size() >=
            kBatchBytes) {
          put_in_place(run.batch, run.messages);
          write_lines(run.messages, turn.lines);
        }
      });
}

// Reads `name` in `opened` and writes its list there; lines name the
// input as `input` and the list by its folder as the user gave it,
// `shown_folder`.
void process_input(Run& run, const std::shared_ptr<Folder>& opened,
                   const fs::path& shown_folder, const fs::path& name,
                   const std::string& input, OpenOptions options) {
  Messages& messages = run.messages;
  Folder& folder = use_folder(run.batch, messages, opened);
  bool said = shows_lines(run, folder, name);
  Pending turn;
  turn.input_shown = input;
  try {
    HotkeyList list = read_input(run, folder, name, options, turn, said);
    fs::path report = hotkey_list_file_name(list.title);
    turn.list_shown = shown_list(shown_folder, report);
    OldEntry old = look_at_entry(folder, report);
    if (old.exists && would_replace(run.batch, old.id)) {
      // A pending list takes the same entry: this one replaces it, or
      // finds it unchanged.
      put_in_place(run.batch, messages);
      old = look_at_entry(folder, report);
    }
    if (old.exists && run.inputs.count(old.id) != 0) {
      add_list_failure(messages, turn.lines, input, turn.list_shown,
                       "it is an input of this run");
    } else if (run.mode == ListMode::check) {
      Checked& checked = run.checked[{folder.id, report}];
      checked = {++run.files, input, turn.list_shown, !old.exists,
                 old.exists && is_unchanged(folder, report, old, list)};
    } else {
      try {
        bool same = run.mode == ListMode::update
                        ? is_unchanged(folder, report, old, list)
                        : keep_if_unchanged(folder, report, old, list);
        if (!same) turn.file = write_hotkey_list(folder, report, old, list);
        if (!same || run.mode == ListMode::write) {
          turn.list = report;
          turn.old = old;
        }
      } catch (const std::exception& e) {
        add_list_failure(messages, turn.lines, input, turn.list_shown, reason_of(e));
      }
    }
  } catch (const std::exception& e) {
    add_failure(messages, turn.lines, input, reason_of(e));
    if (run.mode == ListMode::update) {
      // The file may be half written: the watch says why only once it has
      // stayed so. One that did not change was said before.
      if (said) run.hooks->unreadable(input, std::move(turn.lines));
      turn.lines = Lines();
    }
  }
  add_turn(run.batch, messages, std::move(turn));
}

// The lists --check found missing or out of date, in the order of the
// files that decide them.
void report_checked(Run& run) {
  std::vector<const Checked*> stale;
  for (const auto& [list, checked] : run.checked) {
    if (!checked.current) stale.push_back(&checked);
  }
  std::sort(stale.begin(), stale.end(),
            [](const Checked* a, const Checked* b) { return a->order < b->order; });
  Lines lines;
  for (const Checked* checked : stale) {
    add_stale(run.messages, lines, checked->input_shown, checked->list_shown,
              checked->missing);
  }
  write_lines(run.messages, lines);
}

// The paths to work on, each pattern (on Windows, where the program
// expands them) replaced by what it matches, in place; a pattern that
// matches nothing, or cannot be listed, is one line there.
std::vector<NamedPath> expanded(const std::vector<fs::path>& paths) {
  std::vector<NamedPath> named;
  for (std::size_t index = 0; index < paths.size(); ++index) {
    const fs::path& path = paths[index];
#ifdef _WIN32
    // cmd hands "*.vtube.json" over as it is: Windows programs expand it.
    if (is_pattern(path)) {
      try {
        std::vector<fs::path> names = matching_names(path);
        if (names.empty()) named.push_back({path, "no file or folder matches", index});
        for (const fs::path& name : names)
          named.push_back({path.parent_path() / name, "", index});
      } catch (const FileError& e) {
        named.push_back({path, e.what(), index});
      }
      continue;
    }
#endif
    named.push_back({path, "", index});
  }
  return named;
}

// Everything selected in a model folder and dropped onto the program names
// the program itself, old lists and other files beside the vtube files.
// So when vtube files are named, the other files named are left out:
// neither read nor kept from being replaced. Folders always stay.
void leave_out_other_files(std::vector<NamedPath>& named) {
  auto is_vtube_file = [](const NamedPath& item) {
    return item.failure.empty() && is_vtube_file_name(item.path);
  };
  if (std::none_of(named.begin(), named.end(), is_vtube_file)) return;
  auto other_file = [&is_vtube_file](const NamedPath& item) {
    std::string reason;
    return item.failure.empty() && !is_vtube_file(item) &&
           path_kind(item.path, &reason) == PathKind::other;
  };
  named.erase(std::remove_if(named.begin(), named.end(), other_file), named.end());
}

// What the walk finds goes to the run; the folders it lists, to the hooks
// too, as found while the `*index`-th path is walked.
WalkVisitor visitor(Run& run, const std::size_t* index) {
  return WalkVisitor{
      [&run](const std::shared_ptr<Folder>& folder, const fs::path& shown_folder,
             const fs::path& name, const std::string& input, OpenOptions options) {
        process_input(run, folder, shown_folder, name, input, options);
      },
      [&run](const fs::path& shown, const std::string& reason) {
        report_path_failure(run, shown, reason);
      },
      [&run, index](const Folder& folder, const fs::path& shown) {
        put_in_place_if_due(run.batch, run.messages);
        if (run.hooks && run.hooks->folder) run.hooks->folder(folder, shown, *index);
      },
  };
}

// Every file named (or matched) is an input before the first list is
// written, so no list replaces one that comes later.
void name_inputs(Run& run, const std::vector<NamedPath>& named) {
  for (const NamedPath& item : named) {
    FileId id;
    if (item.failure.empty() && file_identity(item.path, true, &id))
      run.inputs.insert(id);
  }
}

void walk_all(Run& run, const std::vector<fs::path>& paths, bool recursive) {
  std::size_t index = 0;
  WalkVisitor visit = visitor(run, &index);
  if (paths.empty()) {
    // The working folder is listed as ".", so a folder whose absolute name
    // is too long or has an unreadable parent still works; only a folder
    // that no longer exists must not pass for an empty one.
    std::error_code error;
    (void)fs::current_path(error);
    if (error == std::errc::no_such_file_or_directory) {
      report_run_failure(run.messages,
                         "cannot determine the working directory: " + error.message());
      return;
    }
    walk_path(fs::path(), recursive, visit);
  }
  std::vector<NamedPath> named = paths_to_read(paths);
  name_inputs(run, named);
  for (const NamedPath& item : named) {
    index = item.index;
    if (item.failure.empty()) {
      walk_path(item.path, recursive, visit);
    } else {
      report_path_failure(run, item.path, item.failure);
    }
  }
}

}  // namespace

std::vector<NamedPath> paths_to_read(const std::vector<fs::path>& paths) {
  std::vector<NamedPath> named = expanded(paths);
  leave_out_other_files(named);
  return named;
}

void process_paths(const std::vector<fs::path>& paths, bool recursive, Messages& messages,
                   ListMode mode, const RunHooks* hooks) {
  Run run{messages, mode, hooks, {}, {}, {}, 0};
  try {
    walk_all(run, paths, recursive);
  } catch (...) {
    // What waits still goes out, before the run ends on the failure.
    put_in_place(run.batch, messages);
    throw;
  }
  put_in_place(run.batch, messages);
  report_checked(run);
  messages.lists_checked = static_cast<unsigned>(run.checked.size());
  messages.lists_written = static_cast<unsigned>(lists_on_disk(run.batch));
}

void process_again(const std::vector<PassPath>& again, const std::vector<fs::path>& paths,
                   Messages& messages, const RunHooks& hooks) {
  Run run{messages, ListMode::update, &hooks, {}, {}, {}, 0};
  std::size_t index = 0;
  WalkVisitor visit = visitor(run, &index);
  try {
    name_inputs(run, paths_to_read(paths));
    for (const PassPath& path : again) {
      index = path.index;
      walk_path(path.path, path.recursive, visit);
    }
  } catch (...) {
    put_in_place(run.batch, messages);
    throw;
  }
  put_in_place(run.batch, messages);
}
