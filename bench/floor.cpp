// bench-floor: the fastest any tool built on this parser can be. It walks and
// selects the working folder's entries exactly as the tool does, reads each
// file through the tool's own input (ParserInput) and parser (parse_json)
// with a handler that keeps nothing, and writes nothing. The tool's time
// over this one's is the price of everything the tool does beyond parsing.
#include <cstddef>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "driver/scan.h"
#include "listing/json_sax.h"
#include "listing/parser_input.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Accepts every event and keeps none. Not derived from json_sax, so no
// virtual calls: nothing here may be slower than what the tool could do.
struct Discard {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  // The one exception: a broken workload must not pass as a fast one.
  bool parse_error(std::size_t, const std::string&, const json::exception&) {
    return false;
  }
};

}  // namespace

int main() {
  int failures = 0;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      if (!is_vtube_file_name(entry.path())) continue;
      std::string reason = "not JSON";
      try {
        Discard handler;
        if (parse_json(ParserInput(entry.path()), handler)) continue;
      } catch (const FileError& e) {
        reason = e.what();
      }
      std::cerr << "bench-floor: cannot read " << entry.path().filename().string() << ": "
                << reason << '\n';
      ++failures;
    }
  } catch (const std::exception& e) {
    std::cerr << "bench-floor: " << e.what() << '\n';
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
