#include "listing/json_sax.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"

namespace {

using json = nlohmann::json;

// Writes every event down, one word each.
struct Recorder {
  std::string events;
  std::string last_token;  // what the parser held at a syntax error

  bool null() { return add("null"); }
  bool boolean(bool value) { return add(value ? "true" : "false"); }
  bool number_integer(json::number_integer_t value) { return add(std::to_string(value)); }
  bool number_unsigned(json::number_unsigned_t value) {
    return add(std::to_string(value));
  }
  bool number_float(json::number_float_t, const json::string_t& text) {
    return add(text);
  }
  bool string(json::string_t& value) { return add("'" + value + "'"); }
  bool binary(json::binary_t&) { return add("binary"); }
  bool start_object(std::size_t) { return add("{"); }
  bool key(json::string_t& name) { return add(name + ":"); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool parse_error(std::size_t, const std::string& token, const json::exception&) {
    last_token = token;
    return add("error");
  }

  bool add(const std::string& event) {
    events += (events.empty() ? "" : " ") + event;
    return event != "error";
  }
};

TEST(ParseJson, HandsEveryEventToTheHandler) {
  std::string bytes =
      "\xEF\xBB\xBF{\"Name\": \"Fox\", \"n\": [1, -2, 3.5, true, null, {}]} \"trailing\" "
      "]";
  Recorder recorder;
  EXPECT_TRUE(parse_json(input_over(bytes, ReadLimits{}, 5), recorder));
  EXPECT_EQ(recorder.events, "{ Name: 'Fox' n: [ 1 -2 3.5 true null { } ] }");
}

TEST(ParseJson, StopsAtASyntaxError) {
  Recorder recorder;
  EXPECT_FALSE(parse_json(input_over("[1, ]"), recorder));
  EXPECT_EQ(recorder.events, "[ 1 error");
}

TEST(ParseJson, IgnoresWhatFollowsTheValueEvenPastALimit) {
  std::string bytes = "[\"a\"]" + std::string(100, ' ');
  Recorder recorder;
  EXPECT_TRUE(parse_json(input_over(bytes, ReadLimits{8, 8}), recorder));
}

// The bound counts exactly what the parser holds: each input ends in a
// syntax error, whose message quotes the parser's token text. With a limit
// of exactly that run the parser gets there; one byte less, the input
// stops it first.
TEST(ParseJson, TheBoundMatchesWhatTheParserHolds) {
  struct Case {
    std::string input;
    bool in_string;    // the run is a string's, not one outside strings
    std::size_t run;   // its length
    std::string held;  // the token text quoted at the error
  };
  for (const Case& c : std::vector<Case>{
           // From a string's opening quote on, blank space and separators.
           {"[\"ab\",     x]", false, 7, "\"ab\",     x"},
           // From a number's first digit on.
           {"[12    }", false, 7, "12    }"},
           // With no string or number yet, from the start; literals too.
           {"[true,\n\n fals]", false, 14, "[true,<U+000A><U+000A> fals]"},
           // A string, escapes and all, up to a byte it may not hold.
           {"[\"a\\\"b\x01\"]", true, 5, "\"a\\\"b<U+0001>"},
       }) {
    const std::size_t large = 1000;
    ReadLimits fits = c.in_string ? ReadLimits{c.run, large} : ReadLimits{large, c.run};
    Recorder recorder;
    EXPECT_FALSE(parse_json(input_over(c.input, fits), recorder));
    EXPECT_EQ(recorder.last_token, c.held) << c.input;

    ReadLimits short_by_one = fits;
    (c.in_string ? short_by_one.string_bytes : short_by_one.run_bytes) -= 1;
    Recorder stopped;
    EXPECT_THROW(parse_json(input_over(c.input, short_by_one), stopped), FileError)
        << c.input;
  }
}

}  // namespace
