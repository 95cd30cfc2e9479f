#include "listing/parser_input.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using Traits = std::char_traits<char>;

// Everything the input hands on, up to the end.
std::string read_all(ParserInput& input) {
  std::string bytes;
  for (auto c = input.get_character(); c != Traits::eof(); c = input.get_character()) {
    bytes.push_back(Traits::to_char_type(c));
  }
  return bytes;
}

TEST(ParserInput, ReadsAFileAcrossChunks) {
  TempDir dir;
  std::string bytes = varied_bytes(3 * ParserInput::kChunkSize + 17);
  write_file(dir.path() / "big.json", bytes);
  ParserInput input(FileReader(nullptr, dir.path() / "big.json"));
  // Byte 0xFF must not pass for the end.
  EXPECT_EQ(read_all(input), bytes);
  EXPECT_EQ(input.get_character(), Traits::eof()) << "the end is not sticky";
}

TEST(ParserInput, ReadsAnEmptyFile) {
  TempDir dir;
  write_file(dir.path() / "empty.json", "");
  ParserInput input(FileReader(nullptr, dir.path() / "empty.json"));
  EXPECT_EQ(input.get_character(), Traits::eof());
  EXPECT_EQ(input.get_character(), Traits::eof());
}

TEST(ParserInput, TheEndStaysTheEndWhenTheFileGrows) {
  TempDir dir;
  fs::path path = dir.path() / "growing.json";
  write_file(path, "[1]");
  ParserInput input(FileReader(nullptr, path));
  EXPECT_EQ(read_all(input), "[1]");
  std::ofstream(path, std::ios::app | std::ios::binary) << "[2]";
  EXPECT_EQ(input.get_character(), Traits::eof());
}

#ifdef __linux__
// The read() calls this process has made so far, as Linux counts them.
long read_calls() {
  std::ifstream io("/proc/self/io");
  std::string field;
  long count = -1;
  while (io >> field && field != "syscr:") io.ignore(256, '\n');
  io >> count;
  return count;
}
#endif

// A file may report 0 bytes when it is opened (still being written, or on a
// file system that cannot tell): it is still read in whole chunks.
TEST(ParserInput, ReadsInChunksWhateverSizeTheFileReported) {
#ifdef __linux__
  TempDir dir;
  fs::path path = dir.path() / "growing.json";
  write_file(path, "");
  ParserInput input(FileReader(nullptr, path));
  const std::string bytes = varied_bytes(std::size_t{3} << 20);
  std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
  long before = read_calls();
  if (before < 0) GTEST_SKIP() << "/proc/self/io counts no reads here";
  std::string read = read_all(input);
  long calls = read_calls() - before;
  EXPECT_TRUE(read == bytes);
  // A read a chunk and one for the end, and a few to spare for the count's
  // own reads.
  const long chunks = static_cast<long>(bytes.size() / ParserInput::kChunkSize);
  EXPECT_LE(calls, chunks + 1 + 12) << "3 MiB took " << calls << " reads";
#else
  GTEST_SKIP() << "needs a count of the process's read calls";
#endif
}

TEST(ParserInput, AFileThatCannotBeOpenedThrows) {
  TempDir dir;
  EXPECT_THROW(ParserInput(FileReader(nullptr, dir.path())), FileError);
}

TEST(ParserInput, HandsOnWhatItsSourceReadsInAnyChunkSize) {
  std::string bytes = varied_bytes(1000);
  for (std::size_t chunk : std::vector<std::size_t>{1, 2, 63, 64, 65, 999, 1000, 4096}) {
    ParserInput input = input_over(bytes, ReadLimits{}, chunk);
    EXPECT_EQ(read_all(input), bytes) << "chunks of " << chunk;
    EXPECT_EQ(input.get_character(), Traits::eof());
  }
}

TEST(ParserInput, ASourcesErrorIsNoEnd) {
  int calls = 0;
  ParserInput input(
      [&calls](char* buffer, std::size_t) -> std::size_t {
        if (calls++ > 0) throw FileError("Input/output error");
        buffer[0] = '[';
        return 1;
      },
      16);
  EXPECT_EQ(input.get_character(), Traits::to_int_type('['));
  EXPECT_THROW(input.get_character(), FileError);
}

TEST(ParserInput, GoesOnWhereItStoodWhenMoved) {
  // The parser takes its input by moving it in.
  std::string bytes = "[1, 2, 3]";
  ParserInput first = input_over(bytes, ReadLimits{}, 4);
  std::string read;
  for (int i = 0; i < 6; ++i) read.push_back(Traits::to_char_type(first.get_character()));
  ParserInput second(std::move(first));
  EXPECT_EQ(read + read_all(second), bytes);
}

// The bound itself is tested in run_bound_test.cpp: here, that the input
// applies it, stops there for good, and says why.
TEST(ParserInput, ThrowsWhereTheParserWouldHoldTooMuch) {
  std::string bytes = "[\"a\",          ]";
  ParserInput input = input_over(bytes, ReadLimits{8, 8}, 3);
  std::string read;
  try {
    for (;;) read.push_back(Traits::to_char_type(input.get_character()));
  } catch (const FileError& e) {
    EXPECT_STREQ(
        e.what(),
        "more than 8 bytes of blank space, brackets and literals without a "
        "string or number, more than this tool reads (its limit, not an error in "
        "the file)");
  }
  EXPECT_EQ(read, "[\"a\",       ");
  EXPECT_THROW(input.get_character(), FileError);
}

TEST(ParserInput, AFileHasTheDefaultLimits) {
  TempDir dir;
  std::size_t run = ReadLimits{}.run_bytes;
  write_file(dir.path() / "blank.json", "[" + std::string(run, '\n') + "]");
  ParserInput input(FileReader(nullptr, dir.path() / "blank.json"));
  std::size_t read = 0;
  EXPECT_THROW(
      for (;;) {
        input.get_character();
        ++read;
      },
      FileError);
  EXPECT_EQ(read, run);
}

}  // namespace
