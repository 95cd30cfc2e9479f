// One run over a folder of everything a user's folder can hold besides good
// vtube files: broken and truncated JSON, the wrong shapes, odd names, odd
// entry kinds. Every good file must still get its exact report, every bad
// entry exactly one line naming it, and nothing half-written may remain.
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A name in double quotes, as printed when it holds no character that the
// tool escapes; names that do are written out literally where they are used.
std::string in_quotes(const std::string& name) {
  if (name.find_first_of("\"\\") != std::string::npos) {
    throw std::logic_error("write the printed form of " + name + " literally");
  }
  return "\"" + name + "\"";
}

const std::string kTable = "| Name | Trigger |\n|:---:|:---:|\n";

class HostileFolder {
 public:
  explicit HostileFolder(const fs::path& dir) : dir_(dir) {}

  // A file that lists: its progress line and its report are known.
  void good(const std::string& name, const std::string& json,
            const std::string& report_name, const std::string& report,
            const std::string& printed_name = "") {
    write_file(dir_ / name, json);
    progress_.push_back("Processed " +
                        (printed_name.empty() ? in_quotes(name) : printed_name) +
                        " and output to " + in_quotes(report_name) + "\n");
    reports_[report_name] = report;
    inputs_.insert(name);
  }
  // An entry that fails: exactly one line naming it (or its report).
  void bad(const std::string& name, const std::string& json) {
    write_file(dir_ / name, json);
    failed(name);
  }
  void failed(const std::string& named) {
    failures_.push_back("Error: " + in_quotes(named) + ": ");
    inputs_.insert(named);
  }
  void ignored(const std::string& name, const std::string& json) {
    write_file(dir_ / name, json);
    inputs_.insert(name);
  }

  const fs::path dir_;
  std::vector<std::string> progress_;
  std::map<std::string, std::string> reports_;
  std::vector<std::string> failures_;
  std::set<std::string> inputs_;
};

TEST(HostileFolder, EveryGoodFileListedEveryBadEntryNamedOnce) {
  if (kWindows) {
    GTEST_SKIP() << "FIFOs, symbolic links and byte-string file names are POSIX's";
  }
  TempDir dir;
  HostileFolder folder(dir.path());
  std::map<std::string, std::size_t> hotkey_lines;  // expected per-hotkey lines

  // Good files, some with problems inside their hotkeys.
  const std::string wave =
      R"({"Name": "Wave", "Action": "Greet", "Triggers": {"b": "Q", "a": 1}})";
  for (int i = 0; i < 5; ++i) {
    std::string title = "Good " + std::to_string(i);
    folder.good("good" + std::to_string(i) + ".vtube.json",
                R"({"Name": ")" + title + R"(", "Hotkeys": [)" + wave + "]}",
                title + "_Hotkeys_List.md",
                "# " + title + "\n\n## Greet\n\n" + kTable + "| Wave | Q |\n\n");
    hotkey_lines["Error: Trigger is not a string!\n"]++;
  }
  folder.good("shapes.vtube.json",
              R"({"Name": "Shapes", "Hotkeys": [null, 1, "x", [], true, {"Name": 1},
                  {"Name": "N"}, {"Name": "W", "Action": "A", "Triggers": [1, "K", {}, null]},
                  {"Name": "V", "Action": "A", "Triggers": "T"}]})",
              "Shapes_Hotkeys_List.md",
              "# Shapes\n\n## A\n\n" + kTable + "| W | K |\n| V | T |\n\n");
  hotkey_lines["Error: Hotkey is not an object!\n"] += 5;
  hotkey_lines["Error: Hotkey Name is not a string!\n"] += 1;
  hotkey_lines["Error: Hotkey Action is not a string!\n"] += 1;
  hotkey_lines["Error: Trigger is not a string!\n"] += 3;
  folder.good("hotkeys-number.vtube.json", R"({"Name": "HN", "Hotkeys": 7})",
              "HN_Hotkeys_List.md", "# HN\n\n");
  hotkey_lines["Error: Hotkey is not an object!\n"] += 1;
  folder.good("bom.vtube.json", "\xEF\xBB\xBF{}", "Unknown_Hotkeys_List.md",
              "# Unknown\n\n");
  folder.good("empty-title.vtube.json", R"({"Name": ""})", "_Hotkeys_List.md", "# \n\n");
  folder.good("path-title.vtube.json", R"({"Name": "a/b\\c\u0000d"})",
              "a_b_c_d_Hotkeys_List.md", std::string("# a/b\\c\0d\n\n", 11));
  const int depth = 100000;
  folder.good(
      "deep.vtube.json",
      R"({"Deep": )" + std::string(depth, '[') + std::string(depth, ']') +
          R"(, "Deeper": )" +
          [&] {
            std::string s;
            for (int i = 0; i < depth; ++i) s += R"({"k":)";
            return s + "0" + std::string(depth, '}');
          }() +
          R"(, "Name": "Deep"})",
      "Deep_Hotkeys_List.md", "# Deep\n\n");
  folder.good("long-fraction.vtube.json",
              R"({"X": 0.)" + std::string(10000, '7') + R"(, "Name": "Fraction"})",
              "Fraction_Hotkeys_List.md", "# Fraction\n\n");
  // Odd input names are printed quoted, byte for byte.
  struct Odd {
    std::string name, printed;
  };
  int odd = 0;
  for (const Odd& o : std::vector<Odd>{
           {"quote\".vtube.json", R"("quote\".vtube.json")"},
           {"back\\slash.vtube.json", R"("back\\slash.vtube.json")"},
           {"new\nline.vtube.json", "\"new\nline.vtube.json\""},
           {"tab\t.vtube.json", "\"tab\t.vtube.json\""},
           {"bytes\xFF\xFE.vtube.json", "\"bytes\xFF\xFE.vtube.json\""},
       }) {
    std::string title = "Odd " + std::to_string(odd++);
    folder.good(o.name, R"({"Name": ")" + title + R"("})", title + "_Hotkeys_List.md",
                "# " + title + "\n\n", o.printed);
  }
  // Several files share a title; each prints its line and the report is
  // one of theirs, checked below; each but the first says whose list its
  // own replaces.
  for (int i = 0; i < 3; ++i) {
    write_file(dir.path() / ("shared" + std::to_string(i) + ".vtube.json"),
               R"({"Name": "Shared"})");
    folder.inputs_.insert("shared" + std::to_string(i) + ".vtube.json");
    folder.progress_.push_back(
        "Processed \"shared" + std::to_string(i) +
        ".vtube.json\" and output to \"Shared_Hotkeys_List.md\"\n");
  }
  folder.reports_["Shared_Hotkeys_List.md"] = "# Shared\n\n";

  // Bad files: every proper prefix of a document is broken JSON.
  const std::string doc =
      "\xEF\xBB\xBF{\"Name\": \"Cut \\\"\xC3\xA9\\\"\", \"Other\": [1.5e3, -2, true, "
      "false, null, {}],\n"
      R"( "Hotkeys": [{"Name": "W", "Action": "A", "Triggers": {"k": "\u00e9\n", "j": 7}},)"
      R"( {"Name": "\ud83e\udd8a", "Action": "B", "Triggers": ["x", "y"]}, 1]})";
  for (std::size_t length = 0; length < doc.size(); ++length) {
    folder.bad("cut" + std::to_string(length) + ".vtube.json", doc.substr(0, length));
  }
  int broken = 0;
  for (const std::string& json : {
           std::string("{\"Name\": \"unclosed"),
           std::string("{\"Name\": \"x\""),
           std::string("[[[[{"),
           std::string("{\"Name\": \"\\x\"}"),
           std::string("{\"Name\": \"\\ud800\"}"),
           std::string("{\"Name\": \"\\udc00x\"}"),
           std::string("{\"Name\": \"\xFF\"}"),
           std::string("{\"Name\": \"\xC3\"}"),
           std::string("{\"Name\": \"a\0b\"}", 14),
           std::string("\0{}", 3),
           std::string("{\"X\": 1") + std::string(10000, '0') + "}",
           std::string("{\"X\": -1") + std::string(10000, '0') + "e5}",
           std::string("\xEF\xBB\xBF"),
           std::string("\xEF\xBB"),
           std::string("{\"a\" 1}"),
           std::string("{,}"),
           std::string("[1,]"),
           std::string("tru"),
           std::string("{\"Name\": 01}"),
           std::string("/* comment */ {}"),
           std::string(depth, '['),
           std::string(depth, '[') + std::string(depth - 1, ']'),
       }) {
    folder.bad("broken" + std::to_string(broken++) + ".vtube.json", json);
  }
  // Valid JSON of the wrong shape.
  int shape = 0;
  for (const std::string& json : std::vector<std::string>{
           "[]", "[{\"Name\": \"A\"}]", "\"text\"", "42", "-0.5e3", "null", "true",
           "false", R"({"Name": 1})", R"({"Name": null})", R"({"Name": true})",
           R"({"Name": []})", R"({"Name": {}})", R"({"Name": "ok", "Name": 2.5})",
           std::string(depth, '[') + std::string(depth, ']')}) {
    folder.bad("shape" + std::to_string(shape++) + ".vtube.json", json);
  }
  // Entries that are not regular files.
  fs::create_directory(dir.path() / "folder.vtube.json");
  folder.failed("folder.vtube.json");
  fs::create_symlink("nowhere", dir.path() / "dangling.vtube.json");
  folder.failed("dangling.vtube.json");
  make_fifo(dir.path() / "pipe.vtube.json");
  folder.failed("pipe.vtube.json");
  // A title too long for a file name: its report cannot be written.
  const std::string long_title(240, 'T');  // 256 bytes with the suffix
  write_file(dir.path() / "long.vtube.json", R"({"Name": ")" + long_title + R"("})");
  folder.inputs_.insert("long.vtube.json");
  folder.failures_.push_back("Error: " + in_quotes("long.vtube.json") +
                             ": cannot write " +
                             in_quotes(long_title + "_Hotkeys_List.md") + ": ");
  // Names that are never selected.
  folder.ignored("notes.json", "{");
  folder.ignored("fox.vtube.JSON", "{");
  folder.ignored("fox.vtube.json.bak", "{");
  ASSERT_GT(folder.inputs_.size(), 250u);

  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path());
  EXPECT_EQ(r.exit_status, 1);

  // Standard output: exactly one progress line per good file.
  std::size_t progress_bytes = 0;
  for (const std::string& line : folder.progress_) {
    EXPECT_EQ(count_of(r.out, line), 1u) << line;
    progress_bytes += line.size();
  }
  EXPECT_EQ(r.out.size(), progress_bytes);

  // Standard error: exactly one line naming each bad entry; the rest are
  // the per-hotkey lines of the good files.
  std::string rest = r.err;
  for (const std::string& prefix : folder.failures_) {
    std::size_t at = rest.find(prefix);
    ASSERT_NE(at, std::string::npos) << prefix;
    std::size_t end = rest.find('\n', at + prefix.size());
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end, at + prefix.size()) << "no reason given: " << prefix;
    rest.erase(at, end + 1 - at);
    EXPECT_EQ(rest.find(prefix), std::string::npos) << "named twice: " << prefix;
  }
  std::size_t replaced = 0;
  for (std::size_t at; (at = rest.find(" (same title)\n")) != std::string::npos;
       ++replaced) {
    std::size_t start = rest.rfind("Note: \"shared", at);
    ASSERT_NE(start, std::string::npos) << rest.substr(0, at);
    rest.erase(start, at + 14 - start);
  }
  EXPECT_EQ(replaced, 2u);
  std::size_t hotkey_bytes = 0;
  for (const auto& [line, n] : hotkey_lines) {
    EXPECT_EQ(count_of(rest, line), n) << line;
    hotkey_bytes += line.size() * n;
  }
  EXPECT_EQ(rest.size(), hotkey_bytes) << rest;

  // Every good report byte for byte; nothing else new in the folder.
  std::set<std::string> expected = folder.inputs_;
  for (const auto& [name, text] : folder.reports_) {
    EXPECT_EQ(read_file(dir.path() / name), text) << name;
    expected.insert(name);
  }
  std::vector<std::string> present = entry_names(dir.path());
  EXPECT_EQ(std::set<std::string>(present.begin(), present.end()), expected);
}

}  // namespace
