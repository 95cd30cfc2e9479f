// A second, independent listing of one vtube file, for the fuzzer and the
// seed tests to hold the tool to. It shares nothing with the tool but the
// JSON library: it builds the whole document as the library's value type,
// walks it with the library's range and items() iteration, and groups,
// renders and names the report with code of its own. Anything the two
// shared could be wrong in both alike, and no comparison would show it.
#ifndef HOTKEY_LISTER_FUZZ_REFERENCE_READER_H_
#define HOTKEY_LISTER_FUZZ_REFERENCE_READER_H_

#include <string>

// What listing one file comes to, as the tool would show it.
struct Listing {
  bool listed = false;      // false: the file cannot be listed at all
  std::string failure;      // why not, in the tool's words
  std::string errors;       // the per-hotkey "Error: ..." lines
  std::string report_name;  // UTF-8
  std::string report_text;
};

Listing reference_listing(const std::string& bytes);

#endif  // HOTKEY_LISTER_FUZZ_REFERENCE_READER_H_
