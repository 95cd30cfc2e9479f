#include "driver/scan.h"

#include <string>
#include <system_error>

#include "listing/hotkey_list.h"
#include "listing/parser_input.h"
#include "listing/vtube_file.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace fs = std::filesystem;

namespace {

// How a path is named in lines: as UTF-8, the way the user gave it.
std::string display_name(const fs::path& path) {
  std::string utf8;
  file_name_to_utf8(path, &utf8);
  return utf8;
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

// A folder, scanned, or a file, processed whatever its name.
void process_path(const fs::path& path, Messages& messages) {
  std::string reason;
  PathKind kind = path_kind(path, &reason);
  if (kind == PathKind::unusable) {
    report_failure(messages, display_name(path), reason);
  } else if (kind == PathKind::folder) {
    scan_folder(path, messages);
  } else if (process_vtube_file(path.parent_path(), path.filename(), messages)) {
    sync_reports(path.parent_path(), path, messages);
  }
}

#ifdef _WIN32
// Every entry the pattern matches, each as if it had been named.
void process_matches(const fs::path& pattern, Messages& messages) {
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
  for (const fs::path& name : names) process_path(pattern.parent_path() / name, messages);
}
#endif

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
  fs::path input = folder / name;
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
    report_failure(messages, display_name(report), e.what());
    return false;
  }
  report_processed(messages, input_name, display_name(report));
  return true;
}

void scan_folder(const fs::path& folder, Messages& messages) {
  const fs::path listed = folder.empty() ? fs::path(".") : folder;
  bool wrote = false;
  try {
    list_folder(listed, [&](const fs::path& name) {
      if (is_vtube_file_name(name)) wrote |= process_vtube_file(folder, name, messages);
    });
  } catch (const FileError& e) {
    report_failure(messages, display_name(listed),
                   std::string("cannot list the directory: ") + e.what());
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
#ifdef _WIN32
    // cmd hands "*.vtube.json" over as it is: Windows programs expand it.
    if (is_pattern(path)) {
      process_matches(path, messages);
      continue;
    }
#endif
    process_path(path, messages);
  }
}
