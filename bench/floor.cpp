// bench-floor: the fastest any tool built on this parser can be. It walks and
// selects exactly as the tool does, then parses each file with a handler that
// keeps nothing, and writes nothing. The tool's time over this one's is the
// price of everything the tool does beyond parsing.
#include "driver/scan.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Accepts every event and keeps none. Not derived from json_sax, so no
// virtual calls: nothing here may be slower than what the tool could do.
struct Discard {
  bool failed = false;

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
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    failed = true;
    return false;
  }
};

bool parse(const fs::path& path, std::vector<char>& buffer) {
  std::ifstream in;
  // Must come before open: libstdc++ ignores a buffer set on an open file.
  in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  in.open(path, std::ios::binary);
  if (!in) return false;
  Discard handler;
  json::sax_parse(in, &handler, json::input_format_t::json, /*strict=*/false);
  return !handler.failed;
}

}  // namespace

int main() {
  std::vector<char> buffer(std::size_t{1} << 20);
  int failures = 0;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::current_path())) {
      if (!is_vtube_file_name(entry.path())) continue;
      if (!parse(entry.path(), buffer)) {
        std::cerr << "bench-floor: cannot read " << entry.path().filename().string()
                  << '\n';
        ++failures;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "bench-floor: " << e.what() << '\n';
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
