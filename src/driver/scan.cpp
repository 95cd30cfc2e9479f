#include "driver/scan.h"

#include <string>
#include <system_error>

#include "listing/hotkey_list.h"
#include "listing/parser_input.h"
#include "listing/shortened.h"
#include "listing/vtube_file.h"
#include "platform/atomic_file.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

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

HotkeyList read_entry(const fs::path& path, Messages& messages) {
  return read_hotkey_list(ParserInput(path), [&messages](HotkeyProblem problem) {
    report_problem(messages, problem);
  });
}

// The renames of the reports written into `folder` reach the disk together.
void sync_reports(const fs::path& folder, const fs::path& named, Messages& messages) {
  try {
    sync_folder(folder);
  } catch (const FileError& e) {
    report_failure(messages, display_name(named), e.what());
  }
}

// Reads `input` and writes its list into `folder`; lines name the input as
// `input` stands. True when the list was written.
bool process_input(const fs::path& input, const fs::path& folder, Messages& messages) {
  std::string input_name;
  if (!file_name_to_utf8(input, &input_name)) {
    report_failure(messages, input_name, "the name is not valid Unicode");
    return false;
  }
  HotkeyList list;
  try {
    list = read_entry(input, messages);
  } catch (const std::exception& e) {
    report_failure(messages, input_name, e.what());
    return false;
  }
  fs::path report = folder / hotkey_list_file_name(list.title);
  try {
    write_hotkey_list(report, list);
  } catch (const std::exception& e) {
    report_list_failure(messages, input_name, shown_list(report), e.what());
    return false;
  }
  report_processed(messages, input_name, display_name(report));
  return true;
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

bool process_vtube_file(const fs::path& folder, const fs::path& name,
                        Messages& messages) {
  return process_input(folder / name, folder, messages);
}

void scan_folder(const fs::path& folder, Messages& messages) {
  const fs::path listed = folder.empty() ? fs::path(".") : folder;
  std::error_code error;
  bool wrote = false;
  for (fs::directory_iterator entry(listed, error), end; !error && entry != end;
       entry.increment(error)) {
    fs::path name = entry->path().filename();
    if (is_vtube_file_name(name)) wrote |= process_vtube_file(folder, name, messages);
  }
  if (error) {
    report_failure(messages, display_name(listed),
                   "cannot list the directory: " + error.message());
    return;
  }
  // A folder no list was written to has nothing to flush.
  if (wrote) sync_reports(folder, listed, messages);
}

void process_paths(const std::vector<fs::path>& paths, Messages& messages) {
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
    scan_folder(fs::path(), messages);
    return;
  }
  for (const fs::path& path : paths) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    // A link to nothing is read like the same link met in a folder, so both
    // are refused in the same words.
    if (error && fs::is_symlink(fs::symlink_status(path))) {
      process_input(path, path.parent_path(), messages);
    } else if (error) {
      report_failure(messages, display_name(path), error.message());
    } else if (fs::is_directory(status)) {
      scan_folder(path, messages);
    } else {
      // Named as the user typed it, "//" and all, like its other lines.
      if (process_input(path, path.parent_path(), messages)) {
        sync_reports(path.parent_path(), path, messages);
      }
    }
  }
}
