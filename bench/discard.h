// A SAX handler that accepts every event of the JSON library's parser and
// keeps none: what the floors parse with.
#ifndef HOTKEY_LISTER_BENCH_DISCARD_H_
#define HOTKEY_LISTER_BENCH_DISCARD_H_

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

// Not derived from nlohmann::json_sax, so no virtual calls: nothing here may
// be slower than what the tool could do.
struct Discard {
  using json = nlohmann::json;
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
  // The one refusal: a broken workload must not pass as a fast one.
  bool parse_error(std::size_t, const std::string&, const json::exception&) {
    return false;
  }
};

#endif  // HOTKEY_LISTER_BENCH_DISCARD_H_
