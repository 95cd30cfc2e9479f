// bench-floor-own-input: the floor through the tool's own input. It walks and
// selects the working folder's entries as bench-floor does, but reads each
// file through the tool's ParserInput (its chunks and its run bound) and
// parse_json, with the same handler that keeps nothing. Its time over
// bench-floor's is what the tool's input costs beyond the fastest one.
#include <cstddef>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "discard.h"
#include "driver/walk.h"
#include "listing/json_sax.h"
#include "listing/parser_input.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

int main() {
  int failures = 0;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      if (!is_vtube_file_name(entry.path())) continue;
      std::string reason = "not JSON";
      try {
        Discard handler;
        if (parse_json(ParserInput(FileReader(nullptr, entry.path())), handler)) continue;
      } catch (const FileError& e) {
        reason = e.what();
      }
      std::cerr << "bench-floor-own-input: cannot read "
                << entry.path().filename().string() << ": " << reason << '\n';
      ++failures;
    }
  } catch (const std::exception& e) {
    std::cerr << "bench-floor-own-input: " << e.what() << '\n';
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
