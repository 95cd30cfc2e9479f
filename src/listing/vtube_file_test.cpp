#include "listing/vtube_file.h"

#include <sys/stat.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core_support.h"
#include "json_reason.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Read {
  std::string title;
  std::string hotkeys;  // one "name/action/trigger,trigger" line per hotkey
  std::string errors;   // the lines the problems make
  std::string failure;  // the file-level error, if any
};

std::string describe(const std::vector<Hotkey>& hotkeys) {
  std::string text;
  for (const Hotkey& hotkey : hotkeys) {
    text += hotkey.name + "/" + hotkey.action + "/";
    for (std::size_t i = 0; i < hotkey.triggers.size(); ++i) {
      text += (i ? "," : "");
      text += hotkey.triggers[i];
    }
    text += "\n";
  }
  return text;
}

// The problems as the lines the tool writes for them.
std::string lines_for(const std::vector<HotkeyProblem>& problems) {
  std::string lines;
  for (HotkeyProblem problem : problems) {
    switch (problem) {
      case HotkeyProblem::hotkey_not_object:
        lines += "Error: Hotkey is not an object!\n";
        break;
      case HotkeyProblem::name_not_string:
        lines += "Error: Hotkey Name is not a string!\n";
        break;
      case HotkeyProblem::action_not_string:
        lines += "Error: Hotkey Action is not a string!\n";
        break;
      case HotkeyProblem::trigger_not_string:
        lines += "Error: Trigger is not a string!\n";
        break;
    }
  }
  return lines;
}

Read read(const std::string& json) {
  VtubeRead vtube = read_vtube_text(json);
  Read result;
  result.failure = vtube.failure;
  if (result.failure.empty()) {
    result.title = vtube.file.title;
    result.hotkeys = describe(vtube.file.hotkeys);
    result.errors = lines_for(vtube.problems);
  } else if (!vtube.problems.empty() || !vtube.file.title.empty()) {
    result.errors = "problems or a title delivered for a file that failed";
  }
  return result;
}

const std::string kNameLine = "Error: Hotkey Name is not a string!\n";
const std::string kActionLine = "Error: Hotkey Action is not a string!\n";
const std::string kTriggerLine = "Error: Trigger is not a string!\n";
const std::string kObjectLine = "Error: Hotkey is not an object!\n";

TEST(ReadVtube, ReadsTheFoxExample) {
  Read r = read(R"({"Name": "Fox", "Hotkeys": [
      {"Name": "Wave", "Action": "Greet", "Triggers": {"k1": "Q"}}]})");
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.title, "Fox");
  EXPECT_EQ(r.hotkeys, "Wave/Greet/Q\n");
  EXPECT_EQ(r.errors, "");
}

TEST(ReadVtube, Title) {
  struct Case {
    std::string json, title;
  };
  for (const Case& c : std::vector<Case>{
           {R"({})", "Unknown"},
           {R"({"Name": ""})", ""},
           {R"({"Name": "a\u00e9\"b\\c"})", "a\xC3\xA9\"b\\c"},
           {R"({"Name": "First", "Name": "Second"})", "Second"},
           {R"({"Name": 5, "Name": "Late"})", "Late"},
           // Members of the same names deeper down are someone else's.
           {R"({"Other": {"Name": "Deep", "Hotkeys": [1]}, "Name": "Top"})", "Top"},
       }) {
    Read r = read(c.json);
    EXPECT_EQ(r.failure, "") << c.json;
    EXPECT_EQ(r.title, c.title) << c.json;
    EXPECT_EQ(r.errors, "") << c.json;
  }
}

// Files that cannot be listed at all: one reason, and no per-hotkey line
// even when the broken part comes after bad entries.
TEST(ReadVtube, FileLevelFailures) {
  struct Case {
    std::string json, failure;
  };
  // What the JSON library cannot parse fails with the library's own words,
  // which its versions change: the words are the library's, the place in
  // the file the one the tool reached. `failure` holds the beginning alone.
  for (const Case& c : std::vector<Case>{
           {" x", "parse error at line 1, column 2: "},
           {"\n\t}", "parse error at line 2, column 2: "},
           {"{ ", "parse error at line 1, column 3: "},
           {std::string(" \0", 2), "parse error at line 1, column 2: "},
           {"\xEF\xBB", "parse error at line 1, column 3: "},
           {"<U+000A>", "parse error at line 1, column 1: "},
           {R"({"Name": "Fox", "Hotkeys": [1, {"Name": 2}, {"Name": "W", "Action": 3})",
            "parse error at line 1, column 71: "},
           {R"({"Name": "Fox" "Hotkeys": []})", "parse error at line 1, column 24: "},
           {"{\n  \"Name\": 1e999\n}", ""},
           {"\xEF\xBB{}", "parse error at line 1, column 3: "},
       }) {
    Read r = read(c.json);
    EXPECT_EQ(r.failure.rfind(c.failure, 0), 0u) << c.json << ": " << r.failure;
    EXPECT_NE(r.failure, "") << c.json;
    EXPECT_EQ(r.failure, json_library_reason(c.json)) << c.json;
    EXPECT_EQ(r.errors, "") << c.json;
  }
  for (const Case& c : std::vector<Case>{
           // A file with no value, only blank space, is empty: the library's
           // words for it differ from version to version.
           {"", "the file is empty"},
           {" ", "the file is empty"},
           {"\n\r\n\t  \n", "the file is empty"},
           {"\xEF\xBB\xBF", "the file is empty"},
           {"\xEF\xBB\xBF\r\n", "the file is empty"},
           {"[1, 2]", "the top-level value is an array, not an object"},
           {"\"Fox\"", "the top-level value is a string, not an object"},
           {"42", "the top-level value is a number, not an object"},
           {"null", "the top-level value is null, not an object"},
           {"true", "the top-level value is a boolean, not an object"},
           {R"({"Name": 5, "Hotkeys": [1]})",
            "the top-level \"Name\" is a number, not a string"},
           {R"({"Name": null})", "the top-level \"Name\" is null, not a string"},
           {R"({"Name": "Fox", "Name": ["Fox"]})",
            "the top-level \"Name\" is an array, not a string"},
           {R"({"Name": {"Text": "Fox"}})",
            "the top-level \"Name\" is an object, not a string"},
       }) {
    Read r = read(c.json);
    EXPECT_EQ(r.failure, c.failure) << c.json;
    EXPECT_EQ(r.errors, "") << c.json;
  }
}

// Each shape "Hotkeys", its entries and their members can take.
TEST(ReadVtube, HotkeysAndTheirProblems) {
  struct Case {
    std::string hotkeys_json, hotkeys, errors;
  };
  const std::string w = R"("Name": "W", "Action": "A")";
  for (
      const Case& c : std::vector<Case>{
          {"null", "", ""},
          {"[]", "", ""},
          {"{}", "", ""},
          // A single value is walked as the one element.
          {"5", "", kObjectLine},
          {"\"W\"", "", kObjectLine},
          {"[null, 1, \"s\", [], {" + w + "}]", "W/A/\n",
           kObjectLine + kObjectLine + kObjectLine + kObjectLine},
          // Only the first failing check of an entry is reported.
          {R"([{"Name": 1, "Action": 2}, {"Name": "W", "Action": "A"}])", "W/A/\n",
           kNameLine},
          {R"([{"Action": "A"}])", "", kNameLine},
          {R"([{"Name": null, "Action": "A"}])", "", kNameLine},
          {R"([{"Name": "W"}])", "", kActionLine},
          {R"([{"Name": "W", "Action": ["A"]}])", "", kActionLine},
          // Without "Triggers" an entry has no triggers and no problem.
          {"[{" + w + "}]", "W/A/\n", ""},
          {"[{" + w + ", \"Triggers\": null}]", "W/A/\n", ""},
          // Equal entries are both kept, in document order.
          {"[{" + w + "}, {" + w + "}]", "W/A/\nW/A/\n", ""},
          // Entries of an object come in member-name order, the later of
          // two equal names winning; their problems come in that order too.
          {R"({"b": {"Name": "B", "Action": "A"}, "a": {"Name": "A", "Action": "A"}})",
           "A/A/\nB/A/\n", ""},
          {R"({"k": {"Name": "Old", "Action": "A"}, "k": {"Name": "New", "Action": "A"}})",
           "New/A/\n", ""},
          {R"({"k": {"Name": 1}, "k": {"Name": "New", "Action": "A"}})", "New/A/\n", ""},
          {R"({"b": 5, "a": {"Name": 1}, "c": {"Name": "C", "Action": "A", "Triggers": [1]}})",
           "C/A/\n", kNameLine + kObjectLine + kTriggerLine},
          // The later of two equal member names in an entry wins.
          {R"([{"Name": 1, "Name": "W", "Action": "A"}])", "W/A/\n", ""},
          {R"([{"Name": "W", "Name": 1, "Action": "A"}])", "", kNameLine},
          {R"([{"Name": "W", "Action": "A", "Triggers": {"k": "Old"}, "Triggers": ["New"]}])",
           "W/A/New\n", ""},
          // Runs of the same problem, broken by others, keep their order
          // and their number of lines.
          {R"([1, 2, {"Name": 1}, 3, {"Name": "W", "Action": "A",
               "Triggers": [1, 2, "Q", 3, []]}, 4, 5, 6])",
           "W/A/Q\n",
           kObjectLine + kObjectLine + kNameLine + kObjectLine + kTriggerLine +
               kTriggerLine + kTriggerLine + kTriggerLine + kObjectLine + kObjectLine +
               kObjectLine},
          // Members that are not read may hold anything.
          {R"([{"Name": "W", "Action": "A", "Extra": {"Name": 1, "Triggers": [1, {}]}}])",
           "W/A/\n", ""},
      }) {
    Read r = read(R"({"Name": "Fox", "Hotkeys": )" + c.hotkeys_json + "}");
    EXPECT_EQ(r.failure, "") << c.hotkeys_json;
    EXPECT_EQ(r.hotkeys, c.hotkeys) << c.hotkeys_json;
    EXPECT_EQ(r.errors, c.errors) << c.hotkeys_json;
  }
}

TEST(ReadVtube, LaterHotkeysMemberReplacesEarlierOneWithItsProblems) {
  Read r = read(R"({"Hotkeys": [{"Name": 1}, {"Name": "Old", "Action": "A"}],
                    "Hotkeys": {"x": {"Name": "New", "Action": "A"}}})");
  EXPECT_EQ(r.hotkeys, "New/A/\n");
  EXPECT_EQ(r.errors, "");
}

TEST(ReadVtube, Triggers) {
  struct Case {
    std::string triggers_json, triggers;
    int bad;
  };
  // More members than a handful, in reverse order, with a name given twice
  // (the later wins) and a non-string among them.
  std::string many_json = "{", many;
  for (char c = 't'; c >= 'a'; --c) {
    std::string name(1, c), upper(1, static_cast<char>(c - 'a' + 'A'));
    many_json += "\"" + name + "\": \"" + upper + "\", ";
  }
  many_json += R"("j": "J2", "c": 3, "zz": "Z"})";
  for (char c = 'a'; c <= 't'; ++c) {
    if (c == 'c') continue;
    many += std::string(c == 'a' ? "" : ",") + static_cast<char>(c - 'a' + 'A');
    if (c == 'j') many += "2";
  }
  many += ",Z";
  for (const Case& c : std::vector<Case>{
           {many_json, many, 1},
           // Members in ascending byte-wise name order, not file order, not
           // numeric order; non-ASCII names after all ASCII ones.
           {R"({"k2": "B", "k1": "A"})", "A,B", 0},
           {R"({"k2": "2", "k10": "10"})", "10,2", 0},
           {R"({"\u00e9": "E", "z": "Z", "A": "a", "\u65e5": "J"})", "a,Z,E,J", 0},
           {R"({"k": "Old", "k": "New"})", "New", 0},
           {R"({"k": 1, "k": "New"})", "New", 0},
           // A non-string is reported where its name falls in that order.
           {R"({"b": "B", "a": 1})", "B", 1},
           {R"({"a": null, "b": true, "c": {}, "d": [], "e": 1.5})", "", 5},
           {R"(["B", "A"])", "B,A", 0},
           {R"(["", "B", ""])", ",B,", 0},
           {R"([["A"], "A", {"k": "B"}])", "A", 2},
           {R"("Q")", "Q", 0},
           {R"("")", "", 0},
           {"null", "", 0},
           {"[]", "", 0},
           {"{}", "", 0},
           {"5", "", 1},
           {"false", "", 1},
       }) {
    Read r = read(R"({"Hotkeys": [{"Name": "W", "Action": "A", "Triggers": )" +
                  c.triggers_json + "}]}");
    EXPECT_EQ(r.hotkeys, "W/A/" + c.triggers + "\n") << c.triggers_json;
    std::string lines;
    for (int i = 0; i < c.bad; ++i) lines += kTriggerLine;
    EXPECT_EQ(r.errors, lines) << c.triggers_json;
  }
}

// Generated "Triggers" objects of thousands of members: one name repeated
// back to back, a few names repeated in turn, many distinct names with
// empty values in reverse order, non-strings among them. The reader gives
// what the library's own object holds: one trigger per name, the last
// value of a name, in name order, a line for each non-string kept.
TEST(ReadVtube, GeneratedTriggerObjectsAsTheLibraryHoldsThem) {
  auto member = [](const std::string& name, const std::string& value) {
    return "\"" + name + "\": " + value;
  };
  std::vector<std::string> objects;
  {
    std::string same;
    for (int i = 0; i < 9000; ++i) {
      same += (i ? ", " : "") + member("k", "\"Q" + std::to_string(i % 3) + "\"");
    }
    objects.push_back(same);
  }
  {
    std::string turns;
    for (int i = 0; i < 9000; ++i) {
      std::string value = i % 7 == 0 ? "1" : "\"" + std::to_string(i) + "\"";
      turns += (i ? ", " : "") + member("k" + std::to_string(i % 5), value);
    }
    objects.push_back(turns);
  }
  {
    std::string distinct;
    for (int i = 9000; i > 0; --i) {
      std::string value = i % 1000 == 0 ? "null" : "\"\"";
      distinct += (i != 9000 ? ", " : "") + member("k" + std::to_string(i), value);
    }
    objects.push_back(distinct);
  }
  for (const std::string& object : objects) {
    std::string json =
        R"({"Hotkeys": [{"Name": "W", "Action": "A", "Triggers": {)" + object + "}}]}";
    std::vector<std::string> strings;
    std::string expected_lines;
    const nlohmann::json document = nlohmann::json::parse(json);
    for (const auto& item : document["Hotkeys"][0]["Triggers"].items()) {
      if (item.value().is_string()) {
        strings.push_back(item.value().get<std::string>());
      } else {
        expected_lines += kTriggerLine;
      }
    }
    std::string expected = "W/A/";
    for (std::size_t i = 0; i < strings.size(); ++i) {
      expected += (i ? "," : "") + strings[i];
    }
    Read r = read(json);
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.hotkeys, expected + "\n") << object.substr(0, 80);
    EXPECT_EQ(r.errors, expected_lines) << object.substr(0, 80);
  }
}

// One document of many entries, each with a "Triggers" object of its own,
// and the entries themselves in a "Hotkeys" object: names short and past
// any inline room, sharing long beginnings, repeated back to back and
// interleaved, values short and long and not strings. Each object is read
// as the library holds it: the last value of a name, in byte-wise name
// order. The reader reuses its room from one object to the next, so every
// entry is checked, not only the first.
TEST(ReadVtube, RepeatedNamesTheLastValueWinsInNameOrder) {
  std::mt19937_64 rng(20270102);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto name = [&pick](std::size_t names) {
    std::string text(pick(2) ? 30 : 0, 'p');
    text += std::to_string(pick(names));
    if (pick(3) == 0) text += "\xC3\xA9";
    return text;
  };
  std::string json = R"({"Hotkeys": {)";
  for (int entry = 0; entry < 300; ++entry) {
    std::string triggers = "{";
    std::size_t members = pick(4) == 0 ? 40 + pick(60) : pick(6);
    std::size_t names = 1 + pick(12);
    for (std::size_t i = 0; i < members; ++i) {
      std::string member = name(names);
      std::size_t repeat = pick(4) == 0 ? 2 + pick(3) : 1;
      for (std::size_t r = 0; r < repeat; ++r) {
        std::string value =
            pick(9) == 0 ? "7"
            : pick(3) == 0
                ? "\"" + std::string(20 + pick(40), static_cast<char>('a' + pick(26))) +
                      "\""
                : "\"" + std::to_string(pick(100)) + "\"";
        triggers += (triggers.size() > 1 ? ", " : "") + nlohmann::json(member).dump() +
                    ": " + value;
      }
    }
    json += (entry ? ", " : "") + nlohmann::json(name(200)).dump() + R"(: {"Name": "W)" +
            std::to_string(entry) + R"(", "Action": "A", "Triggers": )" + triggers + "}}";
  }
  json += "}}";
  const nlohmann::json document = nlohmann::json::parse(json);
  std::string expected;
  std::string expected_lines;
  for (const auto& entry : document["Hotkeys"].items()) {
    expected += entry.value()["Name"].get<std::string>() + "/A/";
    bool first = true;
    for (const auto& trigger : entry.value()["Triggers"].items()) {
      if (!trigger.value().is_string()) {
        expected_lines += kTriggerLine;
        continue;
      }
      expected += (first ? "" : ",") + trigger.value().get<std::string>();
      first = false;
    }
    expected += "\n";
  }
  Read r = read(json);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.hotkeys, expected);
  EXPECT_EQ(r.errors, expected_lines);
}

TEST(ReadVtube, ProblemsComeInDocumentOrder) {
  Read r = read(R"({"Hotkeys": [
      {"Name": "W", "Action": "A", "Triggers": {"b": 1, "a": "A"}},
      {"Name": 1},
      {"Name": "V", "Action": 1},
      7,
      {"Name": "X", "Action": "A", "Triggers": [null]}]})");
  EXPECT_EQ(r.hotkeys, "W/A/A\nX/A/\n");
  EXPECT_EQ(r.errors,
            kTriggerLine + kNameLine + kActionLine + kObjectLine + kTriggerLine);
}

// A broken file's reason never grows with the file: the library's message
// quotes everything it held, and input past the reader's bounds is refused
// before the library holds it.
TEST(ReadVtube, HugeInputsGiveShortReasons) {
  std::string blanks_then_garbage = R"({"Name": )" + std::string(200000, ' ') + "x}";
  VtubeRead cut = read_vtube_text(blanks_then_garbage);
  EXPECT_EQ(cut.failure.size(), 1024u);
  EXPECT_EQ(cut.failure.rfind("parse error at line 1, column 200010: syntax error", 0),
            0u)
      << cut.failure.substr(0, 100);
  // The middle goes: the end still says what stopped the parse.
  EXPECT_EQ(cut.failure.substr(cut.failure.size() - 3), " x'") << cut.failure;
  VtubeRead refused = read_vtube_text("{" + std::string(9 << 20, '\n') + "}");
  EXPECT_EQ(refused.failure,
            "more than 8 MiB of blank space, brackets and literals without a string or "
            "number, more than this tool reads (its limit, not an error in the file)");
}

// What the reader and the list keep of a file is bounded by one limit.
// Each shape, of `n` items, once took gigabytes of memory for a file of a
// few hundred megabytes. With a small limit, the largest n still read is
// found: one item more is refused with the limit's reason; the items read
// fit in the limit even at the least they can really hold (`least` bytes
// each: a std::string's own size for a string, two words for a run of
// problems), and do not fall short of a quarter of it.
TEST(ReadVtube, WhatAFileKeepsHasOneLimit) {
  constexpr std::size_t kLimit = std::size_t{64} << 10;
  const std::string reason =
      "the hotkeys need more than 64 KiB of memory, more than this tool keeps for one "
      "file (its limit, not an error in the file)";
  auto repeated = [](const std::string& item, std::size_t n) {
    std::string items;
    for (std::size_t i = 0; i < n; ++i) items += (i ? "," : "") + item;
    return items;
  };
  auto numbered = [](const std::string& before, const std::string& after, std::size_t n) {
    std::string items;
    for (std::size_t i = 0; i < n; ++i) {
      items += (i ? "," : "") + before + std::to_string(i) + after;
    }
    return items;
  };
  const std::string w = R"("Name": "W", "Action": "A")";
  const std::string long_text(400, 'x');
  struct Shape {
    const char* what;
    std::function<std::string(std::size_t)> json;
    std::size_t least;
  };
  for (const Shape& shape : std::vector<Shape>{
           {"runs of problems, alternating",
            [&](std::size_t n) {
              return R"({"Hotkeys": [)" + repeated("1,{}", n) + "]}";
            },
            2 * 2 * sizeof(std::size_t)},
           {"empty triggers in an array",
            [&](std::size_t n) {
              return R"({"Hotkeys": [{)" + w + R"(, "Triggers": [)" +
                     repeated(R"("")", n) + "]}]}";
            },
            sizeof(std::string)},
           {"distinct trigger members",
            [&](std::size_t n) {
              return R"({"Hotkeys": [{)" + w + R"(, "Triggers": {)" +
                     numbered("\"k", "\": \"\"", n) + "}}]}";
            },
            2 * sizeof(std::string)},
           {"entries of a \"Hotkeys\" object",
            [&](std::size_t n) {
              return R"({"Hotkeys": {)" + numbered("\"k", "\": 1", n) + "}}";
            },
            3 * sizeof(std::string)},
           // Their rows are short, and their one section is the action's.
           {"accepted entries of a \"Hotkeys\" object",
            [&](std::size_t n) {
              return R"({"Hotkeys": {)" +
                     numbered("\"k", R"(": {"Name": "", "Action": ")" + long_text + "\"}",
                              n) +
                     "}}";
            },
            long_text.size()},
           {"rows of the list",
            [&](std::size_t n) {
              return R"({"Hotkeys": [)" +
                     repeated(R"({"Name": ")" + long_text + R"(", "Action": "A"})", n) +
                     "]}";
            },
            long_text.size()},
           {"sections of the list",
            [&](std::size_t n) {
              return R"({"Hotkeys": [)" +
                     numbered(R"({"Name": "", "Action": ")", "\"}", n) + "]}";
            },
            2 * sizeof(std::string)},
       }) {
    auto read_with_limit = [&](std::size_t n) {
      std::string json = shape.json(n);
      try {
        HotkeyList list = read_hotkey_list(
            input_over(json, ReadLimits{1 << 20, 1 << 20, kLimit}), [](HotkeyProblem) {});
        return std::string();
      } catch (const VtubeFileError& e) {
        return std::string(e.what());
      }
    };
    // The largest n read: in [below, above). Past kLimit items of a
    // byte each, the limit does not hold them.
    std::size_t below = 1;
    std::size_t above = 2;
    while (above <= kLimit && read_with_limit(above).empty()) above *= 2;
    if (above > kLimit) {
      ADD_FAILURE() << shape.what << ": " << above << " items read";
      continue;
    }
    while (above - below > 1) {
      std::size_t middle = below + (above - below) / 2;
      (read_with_limit(middle).empty() ? below : above) = middle;
    }
    EXPECT_EQ(read_with_limit(below), "") << shape.what;
    EXPECT_EQ(read_with_limit(below + 1), reason) << shape.what;
    EXPECT_LE(below * shape.least, kLimit) << shape.what << ": " << below;
    EXPECT_GE(below * shape.least, kLimit / 4) << shape.what << ": " << below;
  }
}

// Each of what a file keeps counts towards the one limit: a title alone,
// or the entries' names, can pass it too, and two parts that fit it each
// may not fit it together.
TEST(ReadVtube, EveryPartCountsTowardsTheLimit) {
  constexpr std::size_t kLimit = std::size_t{4} << 10;
  const ReadLimits limits{1 << 20, 1 << 20, kLimit};
  auto failure = [&limits](const std::string& json) {
    try {
      read_hotkey_list(input_over(json, limits), [](HotkeyProblem) {});
      return std::string();
    } catch (const VtubeFileError& e) {
      return std::string(e.what());
    }
  };
  const std::string reason =
      "the hotkeys need more than 4 KiB of memory, more than this tool keeps for one "
      "file (its limit, not an error in the file)";
  const std::string half(kLimit / 2 - 200, 'x');
  const std::string whole(kLimit, 'x');
  std::string one_row = R"([{"Name": ")" + half + R"(", "Action": "A"}])";
  std::string two_rows = R"([{"Name": ")" + half + R"(", "Action": "A"}, {"Name": ")" +
                         half + R"(", "Action": "B"}])";
  for (const auto& [json, expected] : std::vector<std::pair<std::string, std::string>>{
           {R"({"Name": ")" + half + "\"}", ""},
           {R"({"Name": ")" + whole + "\"}", reason},
           // A later title replaces the room of the earlier one.
           {R"({"Name": ")" + half + R"(", "Name": ")" + half + R"(", "Name": ")" + half +
                "\"}",
            ""},
           {R"({"Hotkeys": )" + one_row + "}", ""},
           {R"({"Hotkeys": )" + two_rows + "}", reason},
           {R"({"Name": ")" + half + R"(", "Hotkeys": )" + one_row + "}", reason},
           // A later "Hotkeys" drops the rows of the earlier one.
           {R"({"Hotkeys": )" + one_row + R"(, "Hotkeys": )" + one_row + "}", ""},
           {R"({"Hotkeys": [{"Name": "W", "Action": ")" + whole + "\"}]}", reason},
           {R"({"Hotkeys": [{"Name": "W", "Action": "A", "Triggers": [")" + whole +
                "\"]}]}",
            reason},
           // An entry's members replaced by later ones keep nothing.
           {R"({"Hotkeys": [{"Name": "W", "Action": "A", "Triggers": {"k": ")" + half +
                R"(", "k": ")" + half + R"(", "k": "Q"}}]})",
            ""},
       }) {
    EXPECT_EQ(failure(json), expected) << json.substr(0, 60);
  }
}

// Valid JSON of shapes no model file has, but which are no error: each is
// read and listed.
TEST(ReadVtube, OddButValidShapesAreListed) {
  const std::string hotkeys = R"("Hotkeys": [{"Name": "Wave", "Action": "Greet"}])";
  std::string booleans = "[\n";
  for (int i = 0; i < 200000; ++i) booleans += "                    false,\n";
  booleans += "                    true\n  ]";
  std::string nulls = "[null";
  for (int i = 1; i < 450000; ++i) nulls += ",null";
  nulls += "]";
  for (const std::string& ignored :
       {"\"" + std::string(20 << 20, 'x') + "\"", booleans, nulls}) {
    Read r = read(R"({"Name": "Fox", "Ignored": )" + ignored + ", " + hotkeys + "}");
    EXPECT_EQ(r.failure, "") << ignored.substr(0, 40);
    EXPECT_EQ(r.title, "Fox");
    EXPECT_EQ(r.hotkeys, "Wave/Greet/\n");
  }
}

// A member is read by its whole name: one that only has the length of a
// name that is read, or its first letters, is ignored like any other.
TEST(ReadVtube, MembersAreKnownByTheirWholeNames) {
  Read r = read(R"({"Name": "Fox", "Nose": 1, "Hotkeyz": [], "Hotkeys": [
      {"Name": "W", "Mane": 1, "Action": "A", "Actor": 2, "Actions": 3,
       "Triggers": ["Q"], "Triggerz": 4, "Trigger": 5}], "Hotkey": 6, "Named": 7})");
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.title, "Fox");
  EXPECT_EQ(r.hotkeys, "W/A/Q\n");
  EXPECT_EQ(r.errors, "");
}

TEST(ReadVtube, ByteOrderMarkAndTrailingTextAreIgnored) {
  const std::string doc = R"({"Name": "Fox", "Hotkeys": [{"Name": "W", "Action": "A"}]})";
  for (const std::string& json :
       {"\xEF\xBB\xBF" + doc, doc + " trailing {[ text", doc + R"({"Name": "Second"})",
        doc + std::string("\n\0\xFF", 3)}) {
    Read r = read(json);
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.title, "Fox");
    EXPECT_EQ(r.hotkeys, "W/A/\n");
  }
}

TEST(ReadVtube, DeepNestingInIgnoredMembers) {
  const int depth = 100000;
  std::string json = R"({"Deep": )" + std::string(depth, '[') + std::string(depth, ']') +
                     R"(, "Deeper": )";
  for (int i = 0; i < depth; ++i) json += R"({"a":)";
  json += "1" + std::string(depth, '}') + R"(, "Name": "Fox"})";
  Read r = read(json);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.title, "Fox");
}

}  // namespace
