#include "listing/copy_bytes.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Every size each way of copying takes, and those around its edges, copied
// between places of every alignment: exactly the source's bytes arrive,
// and none beyond them is touched.
TEST(CopyBytes, CopiesExactlyTheBytesAskedFor) {
  std::string source;
  for (int i = 0; i < 64; ++i) source += static_cast<char>('A' + i % 26);
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t from = 0; from < 8; ++from) {
      for (std::size_t to = 0; to < 8; ++to) {
        std::string target(64, '.');
        copy_bytes(&target[to], source.data() + from, size);
        std::string expected(64, '.');
        expected.replace(to, size, source, from, size);
        ASSERT_EQ(target, expected) << size << " bytes from " << from << " to " << to;
      }
    }
  }
}

}  // namespace
