// libFuzzer target: arbitrary bytes as the content of one vtube file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string problem =
      check_one_file(std::string(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
