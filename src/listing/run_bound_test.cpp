#include "listing/run_bound.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Outcome {
  std::size_t allowed = 0;
  std::string reason;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.allowed == b.allowed && a.reason == b.reason;
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.allowed << " allowed, reason \"" << o.reason << "\"";
}

// Scans `input` in chunks of the given sizes, the last one repeated.
Outcome scan(std::string_view input, ReadLimits limits, std::vector<std::size_t> chunks) {
  RunBound bound(limits);
  Outcome outcome;
  for (std::size_t k = 0; !input.empty(); ++k) {
    std::size_t n = std::min(chunks[std::min(k, chunks.size() - 1)], input.size());
    std::size_t allowed = bound.scan(input.data(), n);
    outcome.allowed += allowed;
    if (allowed < n) break;
    input.remove_prefix(n);
  }
  outcome.reason = bound.reason();
  return outcome;
}

Outcome scan(std::string_view input, ReadLimits limits) {
  return scan(input, limits, {input.size() + 1});
}

const std::string kToolsLimit =
    ", more than this tool reads (its limit, not an error in the file)";
const std::string kString = "a string longer than 8 bytes" + kToolsLimit;
const std::string kRun =
    "more than 8 bytes of blank space, brackets and literals without a string or number" +
    kToolsLimit;
const std::string kNumber = "a number longer than 8 bytes" + kToolsLimit;

TEST(RunBound, StopsAtTheFirstByteThatPassesALimit) {
  const ReadLimits limits{8, 8};
  constexpr std::size_t kAll = std::string::npos;
  struct Case {
    std::string input;
    std::size_t allowed;  // kAll: the whole input
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           // A string of 8 bytes is held whole; the 9th byte of one is not.
           {R"(["12345678"])", kAll, ""},
           {R"(["123456789"])", 10, kString},
           // Escaped quotes and backslashes are inside the string.
           {R"(["12\"4567"])", kAll, ""},
           {R"(["12\"45678"])", 10, kString},
           {R"(["1234\\"      ])", kAll, ""},
           {R"(["1234\\\"78"])", 10, kString},
           // After a string, everything up to the next string or number
           // start is held: blank space, brackets, separators, literals.
           {R"(["a"       ])", kAll, ""},
           {R"(["a"        ])", 12, kRun},
           {R"(["a",true,true])", 12, kRun},
           {"[\n\n\n\n\n\n\n\n\"a\"]", 8, kRun},
           // A number begins a new run, whatever stood before it.
           {R"(["a",  1,  -2,  3,  4])", kAll, ""},
           {"[1        ", 9, kRun},
           {"[123456789", 9, kNumber},
           {"[-1.5e+10000", 9, kNumber},
           // Bytes that may only continue a number do not begin one.
           {"[true.5e5", 8, kRun},
       }) {
    Outcome expected{c.allowed == kAll ? c.input.size() : c.allowed, c.reason};
    EXPECT_EQ(scan(c.input, limits), expected) << c.input;
  }
}

TEST(RunBound, LimitsAreSeparate) {
  // A long string is no long run outside strings, and the other way round.
  std::string input = "\"" + std::string(100, 's') + "\"" + std::string(50, ' ') + "\"";
  EXPECT_EQ(scan(input, ReadLimits{100, 51}), (Outcome{input.size(), ""}));
  EXPECT_EQ(scan(input, ReadLimits{99, 51}).allowed, 100u);
  EXPECT_EQ(scan(input, ReadLimits{100, 49}).allowed, 151u);
}

TEST(RunBound, SaysLimitsInTheirLargestWholeUnit) {
  std::string input = "[" + std::string(9 << 20, ' ');
  EXPECT_EQ(scan(input, ReadLimits{}).reason,
            "more than 8 MiB of blank space, brackets and literals without a string or "
            "number" +
                kToolsLimit);
  EXPECT_EQ(scan("\"" + std::string(3 << 10, 's'), ReadLimits{1 << 10, 1 << 10}).reason,
            "a string longer than 1 KiB" + kToolsLimit);
  EXPECT_EQ(scan("[11", ReadLimits{1, 1}).reason,
            "a number longer than 1 byte" + kToolsLimit);
}

TEST(RunBound, AllowsNothingMoreOnceALimitIsPassed) {
  RunBound bound(ReadLimits{4, 4});
  std::string input = "[      ]";
  EXPECT_EQ(bound.scan(input.data(), input.size()), 4u);
  EXPECT_EQ(bound.scan(input.data(), input.size()), 0u);
  EXPECT_NE(bound.reason(), "");
}

// The parser's token text followed byte by byte, the simplest way there is:
// the bound must allow exactly what this allows, however it is chunked. A
// quote after an odd run of backslashes is no quote, outside strings too:
// the parser stops at a backslash there, so what follows it is never read.
Outcome follow_bytes(std::string_view input, ReadLimits limits) {
  bool in_string = false;
  bool escaped = false;          // the byte follows an odd run of backslashes
  std::size_t string_start = 0;  // its opening quote
  std::size_t run_start = 0;
  bool after_number = false;
  bool number_run = false;  // the run is a number so far
  auto number_char = [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' ||
           c == 'E';
  };
  for (std::size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    bool quote = c == '"' && !escaped;
    escaped = c == '\\' && !escaped;
    if (in_string) {
      if (quote) {
        in_string = false;
        run_start = i + 1;
        after_number = false;
        number_run = false;
      } else if (i - string_start > limits.string_bytes) {
        return {i, kString};
      }
      continue;
    }
    if (quote) {
      in_string = true;
      string_start = i;
      continue;
    }
    bool starts = (c >= '0' && c <= '9') || c == '-';
    if (starts && !after_number) {
      run_start = i;
      number_run = true;
    } else if (!number_char(c)) {
      number_run = false;
    }
    after_number = number_char(c);
    if (i - run_start + 1 > limits.run_bytes) return {i, number_run ? kNumber : kRun};
  }
  return {input.size(), ""};
}

TEST(RunBound, AgreesWithAByteByByteReadingInEveryChunking) {
  // Inputs over the bytes that matter, long enough for whole 32-byte steps
  // of the quote count and for runs that cross chunks; limits small enough
  // to be passed. Backslashes come often, so that quotes follow runs of
  // every length, and seldom, as in real files, where a quote follows one
  // backslash at most and the count's quick way is taken.
  const std::string often = "\"\"\"\\\\a   \n11-e.[,t";
  const std::string seldom = "\"\"\"\\aaaaaa   \n11-e.[,tttttttt";
  std::mt19937 random(20240611);
  auto below = [&random](std::size_t n) { return std::size_t{random()} % n; };
  for (int round = 0; round < 20000; ++round) {
    const std::string& alphabet = round % 2 ? seldom : often;
    std::string input(below(400), ' ');
    for (char& c : input) c = alphabet[below(alphabet.size())];
    // Long quiet stretches, so that limits are passed inside them too.
    if (below(2)) input.insert(below(input.size() + 1), below(200), below(2) ? 'x' : ' ');
    ReadLimits limits{1 + below(150), 1 + below(150)};
    Outcome expected = follow_bytes(input, limits);
    expected.reason = expected.reason == kString   ? "a string longer than "
                      : expected.reason == kNumber ? "a number longer than "
                      : expected.reason == kRun    ? "more than "
                                                   : "";
    std::vector<std::size_t> chunks;
    for (int k = 0; k < 8; ++k) chunks.push_back(1 + below(k % 2 ? 8 : 200));
    Outcome whole = scan(input, limits);
    Outcome chunked = scan(input, limits, chunks);
    for (const Outcome& got : {whole, chunked}) {
      ASSERT_EQ(got.allowed, expected.allowed)
          << "input \"" << input << "\", limits " << limits.string_bytes << "/"
          << limits.run_bytes;
      ASSERT_EQ(got.reason.substr(0, expected.reason.size()), expected.reason) << input;
    }
  }
}

}  // namespace
