// A second, independent reading of a vtube document: the whole document as
// the JSON library's value type, walked with its range and items()
// iteration. The fuzzer and the seed tests hold the streaming reader to it.
#ifndef HOTKEY_LISTER_FUZZ_REFERENCE_READER_H_
#define HOTKEY_LISTER_FUZZ_REFERENCE_READER_H_

#include <string>

#include "core_support.h"

struct ReferenceRead {
  bool parsed = false;      // the bytes hold a JSON value
  bool listable = false;    // ... and it has the shape of a vtube document
  std::string parse_error;  // the parser's message, without its bracketed id
  VtubeFile file;
  std::string errors;  // the per-hotkey error lines
};

ReferenceRead reference_read(const std::string& bytes);

// Empty when the tool's own pipeline agrees with the reference on `bytes`
// and its report name and text keep their promises; else what went wrong.
std::string check_one_file(const std::string& bytes);

#endif  // HOTKEY_LISTER_FUZZ_REFERENCE_READER_H_
