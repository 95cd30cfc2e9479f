// The fuzz check on every committed input, the reference on inputs whose
// listing is known by hand, and the check on tools that stray.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_reason.h"
#include "listing_check.h"
#include "reference_reader.h"
#include "test_support.h"
#include "tool_listing.h"

namespace fs = std::filesystem;

namespace {

bool is_vtube_file(const fs::path& file) {
  return file.extension() == ".json" &&
         file.filename().u8string().find(".vtube") != std::string::npos;
}

std::vector<fs::path> files_in(const fs::path& dir,
                               const std::function<bool(const fs::path&)>& wanted) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (wanted(entry.path())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzInputs, EveryCommittedInputAgreesWithTheReference) {
  auto not_readme = [](const fs::path& file) { return file.filename() != "README.md"; };
  struct Dir {
    fs::path path;
    std::function<bool(const fs::path&)> wanted;
    bool may_be_empty;  // else finding no file there means a wrong folder
  };
  const std::vector<Dir> dirs = {
      {HOTKEY_LISTER_FUZZ_SEEDS, not_readme, false},
      {HOTKEY_LISTER_FUZZ_REGRESSIONS, not_readme, true},
      {HOTKEY_LISTER_FIXTURES, is_vtube_file, false},
      {HOTKEY_LISTER_EXAMPLES, is_vtube_file, false},
  };
  for (const Dir& dir : dirs) {
    std::vector<fs::path> files = files_in(dir.path, dir.wanted);
    EXPECT_TRUE(dir.may_be_empty || !files.empty()) << dir.path;
    for (const fs::path& file : files) {
      EXPECT_EQ(check_one_file(read_file(file)), "") << file;
    }
  }
}

// Fourteen hotkeys of fourteen actions, "A0" to "A13": enough to make a hash
// map of actions grow.
std::string fourteen_actions() {
  std::string entries;
  for (int i = 0; i < 14; ++i) {
    entries += (i ? ", " : "") + std::string(R"({"Name": "N", "Action": "A)") +
               std::to_string(i) + "\"}";
  }
  return "[" + entries + "]";
}

// The reference is only worth what it gets right on its own: here it meets
// whole listings written out in full, each read against the rules.
TEST(ReferenceListing, MatchesListingsWorkedOutByHand) {
  const std::string head = "| Name | Trigger |\n|:---:|:---:|\n";
  // Sections in the order of the standard library's hash map filled in
  // document order (Agree, Jump, Thank): neither sorted, nor in order of
  // first appearance, nor its reverse.
  const std::string three_sections = "## Jump\n\n" + head + "| Hop |  |\n\n" +
                                     "## Thank\n\n" + head + "| Bow |  |\n\n" +
                                     "## Agree\n\n" + head + "| Nod |  |\n| Yes |  |\n\n";
  const std::string three_actions =
      R"([{"Name": "Nod", "Action": "Agree"}, {"Name": "Hop", "Action": "Jump"},
          {"Name": "Bow", "Action": "Thank"}, {"Name": "Yes", "Action": "Agree"}])";
  struct Case {
    std::string input;
    Listing expected;
  };
  const std::vector<Case> cases = {
      {R"({"Name": "Fox", "Hotkeys": [{"Name": "Wave", "Action": "Greet",
                                       "Triggers": {"k1": "Q"}}]})",
       {true, "", "", "Fox_Hotkeys_List.md",
        "# Fox\n\n## Greet\n\n" + head + "| Wave | Q |\n\n"}},
      {R"({"Name": "Fox", "Hotkeys": )" + three_actions + "}",
       {true, "", "", "Fox_Hotkeys_List.md", "# Fox\n\n" + three_sections}},
      // A later "Hotkeys" replaces the earlier one as if it had never been
      // there, however many actions the earlier one held; text after the
      // document is ignored.
      {R"({"Name": "Fox", "Hotkeys": )" + fourteen_actions() + R"(, "Hotkeys": )" +
           three_actions + "} trailing",
       {true, "", "", "Fox_Hotkeys_List.md", "# Fox\n\n" + three_sections}},
      // No title; entries of a "Hotkeys" object and triggers of a "Triggers"
      // object in name order, whatever the file's order.
      {R"({"Hotkeys": {"b": {"Name": "B", "Action": "Greet"},
                       "a": {"Name": "A", "Action": "Greet",
                             "Triggers": {"k2": "Y", "k10": "X"}}}})",
       {true, "", "", "Unknown_Hotkeys_List.md",
        "# Unknown\n\n## Greet\n\n" + head + "| A | X Y |\n| B |  |\n\n"}},
      // Every error line, in document order; a trigger that is not a string
      // leaves its entry in; an empty trigger first adds no blank.
      {R"({"Name": "S", "Hotkeys": [null, {"Name": 1, "Action": 2}, {"Name": "W"}, {"Name": "U", "Action": 5},
          {"Name": "V", "Action": "Greet", "Triggers": {"k2": "B", "k1": 1, "k0": ""}},
          7]})",
       {true, "",
        "Error: Hotkey is not an object!\n"
        "Error: Hotkey Name is not a string!\n"
        "Error: Hotkey Action is not a string!\n"
        "Error: Hotkey Action is not a string!\n"
        "Error: Trigger is not a string!\n"
        "Error: Hotkey is not an object!\n",
        "S_Hotkeys_List.md", "# S\n\n## Greet\n\n" + head + "| V | B |\n\n"}},
      // Triggers as an array, a single string and null.
      {R"({"Name": "T", "Hotkeys": [{"Name": "a", "Action": "", "Triggers": ["A", "", "B"]},
          {"Name": "b", "Action": "", "Triggers": "Q"},
          {"Name": "c", "Action": "", "Triggers": null}]})",
       {true, "", "", "T_Hotkeys_List.md",
        "# T\n\n## \n\n" + head + "| a | A  B |\n| b | Q |\n| c |  |\n\n"}},
      {"\xEF\xBB\xBF{\"Name\": \"a/b\\\\c\\u0000d:e\"}",
       {true, "", "",
        kWindows ? "a_b_c_d_e_Hotkeys_List.md" : "a_b_c_d:e_Hotkeys_List.md",
        "# a/b\\c" + std::string(1, '\0') + "d:e\n\n"}},
      {"[1, 2]", {false, "the top-level value is an array, not an object", "", "", ""}},
      {"null", {false, "the top-level value is null, not an object", "", "", ""}},
      {R"({"Name": 5, "Hotkeys": [1]})",
       {false, "the top-level \"Name\" is a number, not a string", "", "", ""}},
      {R"({"Name": {}})",
       {false, "the top-level \"Name\" is an object, not a string", "", "", ""}},
      {"[1, 2", {false, json_library_reason("[1, 2"), "", "", ""}},
      {"", {false, "the file is empty", "", "", ""}},
      {"\xEF\xBB\xBF \r\n\t", {false, "the file is empty", "", "", ""}},
      {" \n0", {false, "the top-level value is a number, not an object", "", "", ""}},
  };
  for (const Case& c : cases) {
    Listing got = reference_listing(c.input);
    EXPECT_EQ(got.listed, c.expected.listed) << c.input;
    EXPECT_EQ(got.failure, c.expected.failure) << c.input;
    EXPECT_EQ(got.errors, c.expected.errors) << c.input;
    EXPECT_EQ(got.report_name, c.expected.report_name) << c.input;
    EXPECT_EQ(got.report_text, c.expected.report_text) << c.input;
  }
}

// The fixtures' expected reports were read by eye against the rules; the
// reference must write them byte for byte, section order included.
TEST(ReferenceListing, WritesTheHandCheckedReports) {
  std::size_t compared = 0;
  for (const fs::path& input : files_in(HOTKEY_LISTER_FIXTURES, is_vtube_file)) {
    std::string stem = input.filename().u8string();
    stem.erase(stem.find(".vtube"));
    fs::path expected = input.parent_path() / (stem + "_expected.md");
    if (!fs::exists(expected)) continue;
    EXPECT_EQ(reference_listing(read_file(input)).report_text, read_file(expected))
        << input;
    ++compared;
  }
  EXPECT_GT(compared, 0u);
}

// The first two sections of a report, swapped.
std::string with_two_sections_swapped(const std::string& text) {
  std::size_t first = text.find("\n## ") + 1;
  std::size_t second = text.find("\n## ", first) + 1;
  std::size_t end = text.find("\n## ", second);
  end = end == std::string::npos ? text.size() : end + 1;
  return text.substr(0, first) + text.substr(second, end - second) +
         text.substr(first, second - first) + text.substr(end);
}

// Without its first line.
std::string without_first_line(const std::string& lines) {
  return lines.substr(lines.find('\n') + 1);
}

// The check must notice a tool that strays in any part of its listing, and
// say which part: each stand-in below is the tool with one fault put in.
TEST(ListingCheck, NoticesAToolThatStrays) {
  const std::string two_actions =
      R"({"Name": "Fox/Den", "Hotkeys": [{"Name": "Wave", "Action": "Greet",
          "Triggers": ["Q", "", "W"]}, {"Name": "Nod", "Action": "Agree"}, {"Name": 1},
          {"Name": "Hop", "Action": "Greet", "Triggers": [2]}]})";
  struct Case {
    const char* fault;
    std::string input;
    std::function<void(Listing&)> stray;
    const char* noticed_as;  // a word the check's report must hold
  };
  const std::vector<Case> cases = {
      {"refuses a good file", two_actions,
       [](Listing& l) {
         l.listed = false;
         l.report_name = l.report_text = "";
       },
       "refused"},
      {"lists a file that is not an object", "[1, 2]",
       [](Listing& l) {
         l.listed = true;
         l.failure = "";
       },
       "refused"},
      {"takes the top level for a bad title", "[1, 2]",
       [](Listing& l) { l.failure = "the top-level \"Name\" is an array, not a string"; },
       "failure"},
      {"misplaces a parse error", "[1, 2",
       [](Listing& l) { l.failure.replace(l.failure.find("column 6"), 8, "column 5"); },
       "failure"},
      {"loses an error line", two_actions,
       [](Listing& l) { l.errors = without_first_line(l.errors); }, "error lines"},
      {"writes error lines out of order", two_actions,
       [](Listing& l) {
         std::string first = l.errors.substr(0, l.errors.find('\n') + 1);
         l.errors = without_first_line(l.errors) + first;
       },
       "error lines"},
      {"keeps a slash in the report name", two_actions,
       [](Listing& l) { l.report_name[3] = '/'; }, "report name"},
      {"puts the sections in another order", two_actions,
       [](Listing& l) { l.report_text = with_two_sections_swapped(l.report_text); },
       "report text"},
      {"joins triggers with one blank too few", two_actions,
       [](Listing& l) { l.report_text.replace(l.report_text.find("Q  W"), 4, "Q W"); },
       "report text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_one_file(c.input), "") << c.fault;
    auto stand_in = [&c](const std::string& bytes) {
      Listing listing = tool_listing(bytes);
      c.stray(listing);
      return listing;
    };
    EXPECT_NE(check_one_file(c.input, stand_in).find(c.noticed_as), std::string::npos)
        << c.fault;
  }
}

}  // namespace
