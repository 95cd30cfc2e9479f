// What the tests of the core library share: the reader's and the list's
// results as whole records (the tool itself streams them), and messages
// caught in strings.
#ifndef HOTKEY_LISTER_TESTS_CORE_SUPPORT_H_
#define HOTKEY_LISTER_TESTS_CORE_SUPPORT_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driver/messages.h"
#include "listing/hotkey_list.h"
#include "listing/parser_input.h"
#include "listing/vtube_file.h"
#include "platform/file_writer.h"
#include "platform/folder.h"

struct VtubeFile {
  std::string title;            // top-level "Name", or "Unknown" without one
  std::vector<Hotkey> hotkeys;  // accepted entries, in document order
};

// Everything the reader delivers for one document.
struct VtubeRead {
  VtubeFile file;
  std::vector<HotkeyProblem> problems;
  std::string failure;  // the file-level error, empty when it was read
};

VtubeRead read_vtube_text(const std::string& json);

// The parser's input over `bytes`, which must outlive it, handed on
// `chunk_size` at a time as a file's would be read, so tests can cross
// chunk boundaries.
ParserInput input_over(std::string_view bytes, ReadLimits limits = {},
                       std::size_t chunk_size = ParserInput::kChunkSize);

HotkeyList make_hotkey_list(const VtubeFile& file);
std::string render_text(const HotkeyList& list);
std::string render_text(const VtubeFile& file);

// One file written through the tool's write path on its own: a batch of
// one in its folder. A test's stand-in for what the scan does with many.
class ListWriter {
 public:
  explicit ListWriter(const std::filesystem::path& path);  // throws FileError
  void write(std::string_view text) { file_.write(text); }
  // Done writing: the file waits for commit() to put it in place.
  void close() { file_.close(); }
  // Closes the file and puts it in place; throws FileError with the reason.
  void commit();

 private:
  Folder folder_;
  std::filesystem::path name_;
  TemporaryFile file_;
};

// Starts replacing the report `old_report` with a writer of its own and
// writes part of it, or with `written` all of it, so that it waits for its
// rename; true when the temporary file then stands beside the report, as
// an interrupt would find it. For a child process that is interrupted next
// and never returns.
bool start_interrupted_write(const std::filesystem::path& old_report,
                             bool written = false);

// Writes `text` to `path` through the report writer, committed.
void write_whole(const std::filesystem::path& path, std::string_view text);

// Messages whose lines are appended to `out` and `errors`.
Messages messages_into(std::string* out, std::string* errors);

#endif  // HOTKEY_LISTER_TESTS_CORE_SUPPORT_H_
