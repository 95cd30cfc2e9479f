// Every seed of the fuzzer and every input it ever broke the tool with,
// checked the same way the fuzzer checks them.
#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "reference_reader.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzInputs, SeedsAndRegressionsAgreeWithTheReference) {
  std::size_t checked = 0;
  for (const char* dir : {HOTKEY_LISTER_FUZZ_SEEDS, HOTKEY_LISTER_FUZZ_REGRESSIONS}) {
    for (const fs::path& file : files_in(dir)) {
      if (file.filename() == "README.md") continue;
      EXPECT_EQ(check_one_file(read_file(file)), "") << file;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
}

// The checker itself must notice a reader that strays from the reference.
TEST(FuzzInputs, ReferenceDiffersWhereTheShapesDiffer) {
  ReferenceRead object = reference_read(R"({"Hotkeys": {"b": {"Name": "B", "Action": "A"},
                                                        "a": {"Name": "A", "Action": "A"}}})");
  ASSERT_EQ(object.file.hotkeys.size(), 2u);
  EXPECT_EQ(object.file.hotkeys[0].name, "A");
  EXPECT_EQ(object.file.title, "Unknown");
  ReferenceRead broken = reference_read("[1, 2");
  EXPECT_FALSE(broken.parsed);
  EXPECT_EQ(broken.parse_error.rfind("parse error at line 1, column 6", 0), 0u)
      << broken.parse_error;
}

}  // namespace
