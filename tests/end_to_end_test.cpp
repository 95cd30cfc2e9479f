// The built binary, run in a fresh folder the way a user runs it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_reason.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = HOTKEY_LISTER_FIXTURES;

std::string vtube(const std::string& title_json, const std::string& hotkeys_json = "[]") {
  return R"({"Name": )" + title_json + R"(, "Hotkeys": )" + hotkeys_json + "}";
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines = lines_of(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class EndToEnd : public ::testing::Test {
 protected:
  TempDir dir_;

  ToolRun run() { return run_tool(HOTKEY_LISTER_BINARY, dir_.path()); }
  void put(const std::string& name, const std::string& bytes) {
    write_file(dir_.path() / fs::u8path(name), bytes);
  }
  std::string report(const std::string& name) {
    return read_file(dir_.path() / fs::u8path(name));
  }
  void copy_fixture(const std::string& name) {
    fs::copy_file(kFixtures / name, dir_.path() / name);
  }
};

// A run that finds nothing is no failure, but says so, naming the working
// folder in full: a silent run would look like one that did its work.
TEST_F(EndToEnd, EmptyFolder) {
  put("notes.json", vtube("\"Not a vtube file\""));
  ToolRun r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");
  const std::string start = "Note: no vtube file (*.vtube*.json) was found in \"";
  const std::string end = "\"; -r also looks in the folders below\n";
  ASSERT_EQ(r.err.rfind(start, 0), 0u) << r.err;
  ASSERT_GT(r.err.size(), start.size() + end.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << r.err;
  const std::string folder =
      r.err.substr(start.size(), r.err.size() - start.size() - end.size());
  EXPECT_TRUE(fs::path(fs::u8path(folder)).is_absolute()) << folder;
  EXPECT_TRUE(fs::equivalent(fs::u8path(folder), dir_.path())) << folder;
  EXPECT_EQ(entry_names(dir_.path()), std::vector<std::string>{"notes.json"});
}

TEST_F(EndToEnd, FixturesGiveTheirExactReportsAndLines) {
  copy_fixture("fox.vtube.json");
  copy_fixture("kit.vtube.json");
  // Windows forbids '"' in file names.
  const std::string kit_report =
      kWindows ? "Kit _Red_ Fox_Hotkeys_List.md" : "Kit \"Red\" Fox_Hotkeys_List.md";
  ToolRun r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(
      sorted_lines(r.out),
      (std::vector<std::string>{
          R"(Processed "fox.vtube.json" and output to "Fox_Hotkeys_List.md")",
          kWindows
              ? R"(Processed "kit.vtube.json" and output to "Kit _Red_ Fox_Hotkeys_List.md")"
              : R"(Processed "kit.vtube.json" and output to "Kit \"Red\" Fox_Hotkeys_List.md")",
      }));
  EXPECT_EQ(r.err,
            "Error: Trigger is not a string!\n"
            "Error: Hotkey Name is not a string!\n"
            "Error: Hotkey Action is not a string!\n"
            "Error: Hotkey is not an object!\n");
  EXPECT_EQ(report("Fox_Hotkeys_List.md"),
            as_text_file(read_file(kFixtures / "fox_expected.md")));
  EXPECT_EQ(report(kit_report), as_text_file(read_file(kFixtures / "kit_expected.md")));
  // A second run replaces the reports with the same bytes, and never takes
  // a report for input.
  ToolRun again = run();
  EXPECT_EQ(sorted_lines(again.out), sorted_lines(r.out));
  EXPECT_EQ(report("Fox_Hotkeys_List.md"),
            as_text_file(read_file(kFixtures / "fox_expected.md")));
  EXPECT_EQ(entry_names(dir_.path()).size(), 4u);
}

TEST_F(EndToEnd, SelectsByNameOnly) {
  const std::vector<std::string> selected = {"fox.vtube.json", ".vtube.json",
                                             "fox.vtubes.json", "my.vtube.backup.json"};
  const std::vector<std::string> ignored = {
      // No two alike but for case: Windows would take them for one name.
      "wolf.vtube.JSON",    "BEAR.VTUBE.json", "vtube.json", "fox.vtube",
      "fox.vtube.json.bak", "fox.json",        "notes.md"};
  std::vector<std::string> expected;
  for (const std::string& name : selected) {
    put(name, vtube('"' + name + '"'));
    expected.push_back("Processed \"" + name + "\" and output to \"" + name +
                       "_Hotkeys_List.md\"");
  }
  for (const std::string& name : ignored) put(name, vtube('"' + name + '"'));
  // Subfolders are never entered.
  fs::create_directory(dir_.path() / "sub");
  write_file(dir_.path() / "sub" / "deep.vtube.json", vtube("\"Deep\""));

  ToolRun r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_lines(r.out), expected);
  for (const std::string& name : selected) {
    EXPECT_EQ(report(name + "_Hotkeys_List.md"), as_text_file("# " + name + "\n\n"));
  }
  EXPECT_EQ(entry_names(dir_.path()).size(), selected.size() * 2 + ignored.size() + 1);
  EXPECT_EQ(entry_names(dir_.path() / "sub").size(), 1u);
}

// Lines come in the order the listing yields the entries, unsorted.
TEST_F(EndToEnd, FollowsTheListingOrder) {
  if (kWindows) GTEST_SKIP() << "Wine lists entries sorted, so the order proves nothing";
  for (int i = 0; i < 40; ++i)
    put("m" + std::to_string(i) + ".vtube.json", vtube("\"T\""));
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    listed.push_back("Processed \"" + entry.path().filename().string() +
                     "\" and output to \"T_Hotkeys_List.md\"");
  }
  // Only a listing order that is not sorted can tell following it from
  // sorting.
  std::vector<std::string> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_NE(listed, sorted);
  ToolRun r = run();
  EXPECT_EQ(lines_of(r.out), listed);
}

TEST_F(EndToEnd, QuotesNamesInProgressLines) {
  if (kWindows) GTEST_SKIP() << "Windows forbids '\"' and '\\' in file names";
  put("we\"ird\\name.vtube.json", vtube(R"("Say \"hi\"")"));
  ToolRun r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out,
            "Processed \"we\\\"ird\\\\name.vtube.json\" and output to "
            "\"Say \\\"hi\\\"_Hotkeys_List.md\"\n");
  EXPECT_EQ(report("Say \"hi\"_Hotkeys_List.md"), "# Say \"hi\"\n\n");
}

TEST_F(EndToEnd, NonAsciiNamesAndTitles) {
  put("F\xC3\xBC"
      "chsin.vtube.json",
      vtube(R"("F\u00fcchsin \u65e5")"));
  ToolRun r = run();
  EXPECT_EQ(r.out,
            "Processed \"F\xC3\xBC"
            "chsin.vtube.json\" and output to \"F\xC3\xBC"
            "chsin \xE6\x97\xA5_Hotkeys_List.md\"\n");
  EXPECT_EQ(report("F\xC3\xBC"
                   "chsin \xE6\x97\xA5_Hotkeys_List.md"),
            as_text_file("# F\xC3\xBC"
                         "chsin \xE6\x97\xA5\n\n"));
}

// A title can hold characters that reorder a line on a terminal that
// follows the bidirectional algorithm, that take no room, or spaces that
// the plain one cannot be told from, and so make two names look alike. On
// a terminal they are shown escaped, like controls;
// to a file the same run writes their bytes, and the list holds the title
// as it is.
TEST_F(EndToEnd, TerminalSeesInvisibleCharactersEscaped) {
  if (kWindows) GTEST_SKIP() << "a pseudo-terminal is POSIX's";
  struct Hidden {
    std::string escape, bytes, shown;
  };
  const std::vector<Hidden> hidden = {
      {"\\u202e", "\xE2\x80\xAE", "\\342\\200\\256"},  // right-to-left override
      {"\\u202a", "\xE2\x80\xAA", "\\342\\200\\252"},
      {"\\u202d", "\xE2\x80\xAD", "\\342\\200\\255"},
      {"\\u2066", "\xE2\x81\xA6", "\\342\\201\\246"},
      {"\\u2069", "\xE2\x81\xA9", "\\342\\201\\251"},
      {"\\u200b", "\xE2\x80\x8B", "\\342\\200\\213"},
      {"\\u200f", "\xE2\x80\x8F", "\\342\\200\\217"},
      {"\\u2060", "\xE2\x81\xA0", "\\342\\201\\240"},
      {"\\ufeff", "\xEF\xBB\xBF", "\\357\\273\\277"},
      {"\\u2028", "\xE2\x80\xA8", "\\342\\200\\250"},
      {"\\u2029", "\xE2\x80\xA9", "\\342\\200\\251"},
      {"\\u009f", "\xC2\x9F", "\\302\\237"},           // the last C1 control
      {"\\u00a0", "\xC2\xA0", "\\302\\240"},           // no-break space
      {"\\u3000", "\xE3\x80\x80", "\\343\\200\\200"},  // ideographic space
      {"\\u00ad", "\xC2\xAD", "\\302\\255"},           // soft hyphen
      {"\\u034f", "\xCD\x8F", "\\315\\217"},           // combining grapheme joiner
      {"\\u3164", "\xE3\x85\xA4", "\\343\\205\\244"},  // Hangul filler
      {"\\u180e", "\xE1\xA0\x8E", "\\341\\240\\216"},  // Mongolian vowel separator
      {"\\ufe0f", "\xEF\xB8\x8F", "\\357\\270\\217"},  // variation selector 16
      // The language tag and variation selector 17, past U+FFFF.
      {"\\udb40\\udc01", "\xF3\xA0\x80\x81", "\\363\\240\\200\\201"},
      {"\\udb40\\udd00", "\xF3\xA0\x84\x80", "\\363\\240\\204\\200"},
  };
  std::string json = "\"Fox", title = "Fox", shown = "Fox";
  for (const Hidden& h : hidden) {
    json += h.escape + "x";
    title += h.bytes + "x";
    shown += h.shown + "x";
  }
  put("fox.vtube.json", vtube(json + "\""));

  ToolRun to_file = run();
  EXPECT_EQ(to_file.exit_status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "Processed \"fox.vtube.json\" and output to \"" + title +
                             "_Hotkeys_List.md\"\n");
  EXPECT_EQ(report(title + "_Hotkeys_List.md"), "# " + title + "\n\n");

  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir_.path(), {}, Output::terminal);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("Processed \"fox.vtube.json\" and output to \"" + shown +
                       "_Hotkeys_List.md\"\n"),
            std::string::npos)
      << r.out;
  for (char c : r.out) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F))
        << static_cast<int>(c) << " in " << r.out;
  }
}

TEST_F(EndToEnd, TitleWithPathCharactersStaysInTheFolder) {
  put("a.vtube.json", vtube(R"("../x/y\\z\u0000w")"));
  ToolRun r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out,
            "Processed \"a.vtube.json\" and output to \".._x_y_z_w_Hotkeys_List.md\"\n");
  EXPECT_EQ(report(".._x_y_z_w_Hotkeys_List.md"),
            as_text_file(std::string("# ../x/y\\z\0w\n\n", 14)));
  EXPECT_EQ(entry_names(dir_.path()).size(), 2u);
}

TEST_F(EndToEnd, SameTitleTheLaterFileWins) {
  const std::string first = vtube("\"Same\"", R"([{"Name": "One", "Action": "A"}])");
  const std::string second = vtube("\"Same\"", R"([{"Name": "Two", "Action": "A"}])");
  put("one.vtube.json", first);
  put("two.vtube.json", second);
  ToolRun r = run();
  EXPECT_EQ(r.exit_status, 0);
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u);
  bool two_last = lines[1].find("two.vtube.json") != std::string::npos;
  EXPECT_EQ(report("Same_Hotkeys_List.md"),
            as_text_file("# Same\n\n## A\n\n| Name | Trigger |\n|:---:|:---:|\n| " +
                         std::string(two_last ? "Two" : "One") + " |  |\n\n"));
}

// One broken entry is one line naming it; every other file is still done,
// and the exit status records the failure.
TEST_F(EndToEnd, BrokenEntriesBesideGoodOnes) {
  copy_fixture("fox.vtube.json");
  // An empty file is said to be so in the tool's words, on every system;
  // the library's words for it change with its version.
  put("empty.vtube.json", "");
  put("blank.vtube.json", " \r\n\t\n");
  // The library's words for this one may change too.
  const std::string cut = R"({"Name": "Cut", "Hotkeys": [{"Name": 1}, )";
  put("cut.vtube.json", cut);
  put("list.vtube.json", "[1, 2]");
  put("name.vtube.json", R"({"Name": 42})");
  fs::create_directory(dir_.path() / "folder.vtube.json");
  if (!kWindows) {  // FIFOs and links are POSIX cases
    make_fifo(dir_.path() / "pipe.vtube.json");
    fs::create_symlink("nowhere", dir_.path() / "dangling.vtube.json");
  }
  put("good.vtube.json", vtube("\"Good\"", R"([{"Name": 1}])"));

  ToolRun r = run();
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(sorted_lines(r.out),
            (std::vector<std::string>{
                R"(Processed "fox.vtube.json" and output to "Fox_Hotkeys_List.md")",
                R"(Processed "good.vtube.json" and output to "Good_Hotkeys_List.md")",
            }));
  std::vector<std::string> error_lines{
      "Error: \"blank.vtube.json\": the file is empty",
      "Error: \"cut.vtube.json\": " + json_library_reason(cut),
      "Error: \"dangling.vtube.json\": a symbolic link to nothing, not a regular file",
      "Error: \"empty.vtube.json\": the file is empty",
      "Error: \"folder.vtube.json\": a directory, not a regular file",
      "Error: \"list.vtube.json\": the top-level value is an array, not an object",
      "Error: \"name.vtube.json\": the top-level \"Name\" is a number, not a string",
      "Error: \"pipe.vtube.json\": a FIFO, not a regular file",
      "Error: Hotkey Name is not a string!",
  };
  if (kWindows) {
    error_lines.erase(error_lines.begin() + 7);  // the FIFO
    error_lines.erase(error_lines.begin() + 2);  // the link
  }
  EXPECT_EQ(sorted_lines(r.err), error_lines);
  EXPECT_EQ(report("Fox_Hotkeys_List.md"),
            as_text_file(read_file(kFixtures / "fox_expected.md")));
  EXPECT_EQ(report("Good_Hotkeys_List.md"), as_text_file("# Good\n\n"));
  // ten entries (eight without the POSIX ones) and two reports
  EXPECT_EQ(entry_names(dir_.path()).size(), kWindows ? 10u : 12u);
}

// A report that cannot be written is one line naming it, no progress line,
// and no trace in the folder: the old file stays, no temporary file is left.
TEST_F(EndToEnd, ReportsThatCannotBeWritten) {
  // A title no file name can hold: the line names the input and keeps the
  // list's name, 1 KiB of it, to its start and its end.
  const std::string long_title(10000, 'L');
  const std::string long_shown =
      std::string(510, 'L') + "..." + std::string(495, 'L') + "_Hotkeys_List.md";
  put("long.vtube.json", vtube('"' + long_title + '"'));
  put("dir.vtube.json", vtube("\"Taken\""));
  fs::create_directory(dir_.path() / "Taken_Hotkeys_List.md");
  put("fox.vtube.json", vtube("\"Fox\""));
  put("Old_Hotkeys_List.md", "report of an earlier run");

  ToolRun r = run();
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            "Processed \"fox.vtube.json\" and output to \"Fox_Hotkeys_List.md\"\n");
  const std::string cannot_write_long =
      "Error: \"long.vtube.json\": cannot write \"" + long_shown + "\": ";
  const std::string cannot_write_taken =
      "Error: \"dir.vtube.json\": cannot write \"Taken_Hotkeys_List.md\": ";
  const std::vector<std::string> error_lines =
      kWindows ? std::vector<std::string>{
                       // What Wine says; Windows may call the long name invalid.
                       cannot_write_taken + windows_error_text(kErrorAccessDenied),
                       cannot_write_long + windows_error_text(kErrorFileNotFound),
                   }
                 : std::vector<std::string>{
                       cannot_write_taken + std::strerror(EISDIR),
                       cannot_write_long + std::strerror(ENAMETOOLONG),
                   };
  EXPECT_EQ(sorted_lines(r.err), error_lines);
  EXPECT_EQ(report("Old_Hotkeys_List.md"), "report of an earlier run");
  EXPECT_TRUE(fs::is_empty(dir_.path() / "Taken_Hotkeys_List.md"));
  // Sorted, as entry_names() gives them.
  std::vector<std::string> left{"Fox_Hotkeys_List.md",   "Old_Hotkeys_List.md",
                                "Taken_Hotkeys_List.md", "dir.vtube.json",
                                "fox.vtube.json",        "long.vtube.json"};
  EXPECT_EQ(entry_names(dir_.path()), left);
}

// Titles with the characters Windows reserves: kept on POSIX, turned into
// "_" on Windows, and either way the report lands in the folder.
TEST_F(EndToEnd, TitleWithCharactersWindowsReserves) {
  put("odd.vtube.json", vtube(R"("Fox: \"Red\" <1|2>? *\u0001")"));
  const std::string name = kWindows ? "Fox_ _Red_ _1_2__ ___Hotkeys_List.md"
                                    : "Fox: \"Red\" <1|2>? *\x01_Hotkeys_List.md";
  const std::string quoted =
      kWindows ? name : "Fox: \\\"Red\\\" <1|2>? *\x01_Hotkeys_List.md";
  ToolRun r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Processed \"odd.vtube.json\" and output to \"" + quoted + "\"\n");
  EXPECT_EQ(report(name), as_text_file("# Fox: \"Red\" <1|2>? *\x01\n\n"));
  EXPECT_EQ(entry_names(dir_.path()), (std::vector<std::string>{name, "odd.vtube.json"}));
}

// A real Markdown renderer sees one two-column table per action.
TEST_F(EndToEnd, ReportRendersAsATable) {
  if (kWindows) GTEST_SKIP() << "cmark-gfm is a host program, out of Wine's reach";
  // Only `make test` installs the renderer; a build without it still runs
  // every other test.
  if (std::system("command -v cmark-gfm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cmark-gfm is not installed (make test installs it)";
  put("t.vtube.json", vtube("\"Fox\"", R"([{"Name": "Wave", "Action": "Greet",
                                           "Triggers": {"a": "Shift", "b": "Q"}}])"));
  ASSERT_EQ(run().exit_status, 0);
  std::string command = "cmark-gfm --extension table '" +
                        (dir_.path() / "Fox_Hotkeys_List.md").string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string html;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    html.append(chunk, n);
  ASSERT_EQ(pclose(pipe), 0) << "cmark-gfm failed; is it installed?";
  EXPECT_EQ(html,
            "<h1>Fox</h1>\n"
            "<h2>Greet</h2>\n"
            "<table>\n"
            "<thead>\n"
            "<tr>\n"
            "<th align=\"center\">Name</th>\n"
            "<th align=\"center\">Trigger</th>\n"
            "</tr>\n"
            "</thead>\n"
            "<tbody>\n"
            "<tr>\n"
            "<td align=\"center\">Wave</td>\n"
            "<td align=\"center\">Shift Q</td>\n"
            "</tr>\n"
            "</tbody>\n"
            "</table>\n");
}

// `text` with the manual page's escapes undone and every run of blank
// space made one blank, so a fragment may cross a line's end.
std::string plain(std::string text) {
  for (auto [escape, meant] : std::vector<std::pair<std::string, std::string>>{
           {"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}}) {
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;)
      text.replace(at, escape.size(), meant);
  }
  std::string flat;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : c;
  }
  return flat;
}

// Every line the tool writes is documented alike in the READMEs, the
// manual page and the help: the words of each line that hold no name.
TEST(Documentation, NamesEveryLine) {
  const fs::path root = kFixtures / ".." / "..";
  ToolRun help = run_tool(HOTKEY_LISTER_BINARY, root, {"--help"});
  ASSERT_EQ(help.exit_status, 0);
  struct Text {
    std::string name, text;
  };
  const std::vector<Text> texts = {
      {"README.md", read_file(root / "README.md")},
      {"packaging/README.md", read_file(root / "packaging" / "README.md")},
      {"packaging/README-windows.txt",
       read_file(root / "packaging" / "README-windows.txt")},
      {"packaging/hotkey-lister.1", read_file(root / "packaging" / "hotkey-lister.1")},
      {"--help", help.out},
  };
  for (const Text& t : texts) {
    const std::string text = plain(t.text);
    for (const char* words : {
             "and output to",
             "Error: Hotkey is not an object!",
             "Error: Hotkey Name is not a string!",
             "Error: Hotkey Action is not a string!",
             "Error: Trigger is not a string!",
             "belong to the file of the next",
             "the file is empty",
             "Error: cannot write to standard output:",
             "Note: \"",
             "its list",
             "replaces the one written for",
             "(same title)",
             "Note: no vtube file (*.vtube*.json) was found in",
             "-r also looks in the folders below",
             "unknown option '",
             "Stale \"",
             "would change",
             "no change notifications here",
             "looking for changes every 2 seconds",
         }) {
      EXPECT_NE(text.find(words), std::string::npos) << t.name << ": " << words;
    }
  }
}

// The README's example is the tool's own: the model file is the one in
// examples/, and the list and the line shown are what the built tool
// writes for it.
TEST(Documentation, TheReadmesExampleIsWhatTheToolWrites) {
  const fs::path root = kFixtures / ".." / "..";
  const std::string readme = read_file(root / "README.md");
  auto block = [&readme](const std::string& fence) {
    std::size_t start = readme.find("\n```" + fence + "\n");
    if (start == std::string::npos) return std::string();
    start += fence.size() + 5;
    return readme.substr(start, readme.find("```\n", start) - start);
  };
  const std::string model = read_file(root / "examples" / "fox.vtube.json");
  EXPECT_EQ(block("json"), model);
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", model);
  ToolRun run = run_tool(HOTKEY_LISTER_BINARY, dir.path());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(block("text"), run.out);
  std::string list = read_file(dir.path() / "Fox_Hotkeys_List.md");
  if (kWindows) list.erase(std::remove(list.begin(), list.end(), '\r'), list.end());
  EXPECT_EQ(block("markdown"), list);
}

// The README shipped with the Windows program counts the ways it lists.
TEST(WindowsReadme, AnnouncesAsManyWaysAsItLists) {
  std::string text =
      read_file(kFixtures / ".." / ".." / "packaging" / "README-windows.txt");
  const std::vector<std::string> numbers = {"One",  "Two", "Three", "Four",
                                            "Five", "Six", "Seven", "Eight"};
  int announced = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (text.find(numbers[i] + " ways to use it:") != std::string::npos) {
      announced = static_cast<int>(i) + 1;
    }
  }
  int listed = 0;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind(std::to_string(listed + 1) + ". ", 0) == 0) ++listed;
  }
  EXPECT_NE(announced, 0) << "no \"... ways to use it:\"";
  EXPECT_EQ(announced, listed);
}

}  // namespace
