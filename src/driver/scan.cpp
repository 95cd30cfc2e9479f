#include "driver/scan.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "listing/hotkey_list.h"
#include "listing/vtube_file.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

// The name in double quotes, with a backslash before every double quote and
// backslash inside it.
std::string quote(const std::string& text) {
  std::ostringstream out;
  out << std::quoted(text);
  return out.str();
}

// Each line goes out in one write, then is flushed.
void print_line(std::ostream& stream, const std::string& line) {
  stream.write(line.data(), static_cast<std::streamsize>(line.size()));
  stream.flush();
}

void print_failure(std::ostream& errors, const std::string& name,
                   const std::string& reason) {
  print_line(errors, "Error: " + quote(name) + ": " + reason + "\n");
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

bool process_vtube_file(const fs::path& path, std::ostream& out, std::ostream& errors) {
  std::string input_name;
  if (!file_name_to_utf8(path.filename(), &input_name)) {
    print_failure(errors, input_name, "the name is not valid Unicode");
    return false;
  }
  HotkeyList list;
  HotkeySink sink = sink_into(list);
  try {
    list.title = read_vtube_file(path, sink, errors);
  } catch (const std::exception& e) {
    print_failure(errors, input_name, e.what());
    return false;
  }

  fs::path report = hotkey_list_file_name(list.title);
  std::string report_name = report.u8string();
  try {
    write_hotkey_list(report, list);
  } catch (const std::exception& e) {
    print_failure(errors, report_name, e.what());
    return false;
  }
  print_line(out, "Processed " + quote(input_name) + " and output to " +
                      quote(report_name) + "\n");
  return true;
}

int scan_working_directory(std::ostream& out, std::ostream& errors) {
  std::error_code error;
  fs::path directory = fs::current_path(error);
  if (error) {
    print_line(errors, "Error: cannot determine the working directory: " +
                           error.message() + "\n");
    return 1;
  }
  bool all_processed = true;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::path& path = entry->path();
    if (is_vtube_file_name(path) && !process_vtube_file(path, out, errors)) {
      all_processed = false;
    }
  }
  if (error) {
    print_failure(errors, directory.u8string(),
                  "cannot list the directory: " + error.message());
    return 1;
  }
  return all_processed ? 0 : 1;
}
