/*
 * Runs the core library in memory and on disk for tests. JSON text goes through a chunked input
 * into the reader, whose callbacks gather a whole record; that record's file can then become a
 * list and be rendered to a string. A separate path writes one report through a temporary file,
 * which takes its final name only on commit.
 */
#include "core_support.h"

#include "platform/file_writer.h"
#include "platform/interrupt.h"
#include "test_support.h"

namespace {

// The callbacks hold `read` by reference, so it must outlive the sink. Clearing drops the hotkeys
// gathered so far but keeps the problems already reported.
VtubeFileSink sink_into(VtubeRead& read) {
  return VtubeFileSink{
      [&read](const Hotkey& hotkey) {
        read.file.hotkeys.push_back(hotkey);
        return std::size_t{0};
      },
      [&read] { read.file.hotkeys.clear(); },
      [&read](HotkeyProblem problem) { read.problems.push_back(problem); },
      [&read](std::string& title) { read.file.title = title; },
  };
}

}  // namespace

ParserInput input_over(std::string_view bytes, ReadLimits limits,
                       std::size_t chunk_size) {
  return ParserInput(
      [bytes](char* buffer, std::size_t size) mutable {
        // The lambda's own copy of the view shrinks with each call: asked for 4 bytes at a time,
        // 10 bytes come as 4, 4, 2, then 0 at the end.
        std::size_t n = bytes.copy(buffer, size);
        bytes.remove_prefix(n);
        return n;
      },
      chunk_size, limits);
}

VtubeRead read_vtube_text(const std::string& json) {
  VtubeRead read;
  try {
    read_vtube_file(input_over(json), sink_into(read));
  } catch (const VtubeFileError& e) {
    // Whatever the sink received before the throw stays in `read` beside the reason.
    read.failure = e.what();
  }
  return read;
}

HotkeyList make_hotkey_list(const VtubeFile& file) {
  HotkeyList list{file.title, {}};
  for (const Hotkey& hotkey : file.hotkeys) add_hotkey(list, hotkey);
  return list;
}

std::string render_text(const HotkeyList& list) {
  std::string text;
  render_hotkey_list(list, [&text](std::string_view piece) { text += piece; });
  return text;
}

std::string render_text(const VtubeFile& file) {
  return render_text(make_hotkey_list(file));
}

ListWriter::ListWriter(const std::filesystem::path& path)
    : folder_(open_folder(path.parent_path())),
      name_(path.filename()),
      file_(folder_, name_, look_at_entry(folder_, name_)) {}

// The order matters: contents reach the disk before the rename, so the final name never stands for
// unflushed data, and the folder is flushed last to make the rename itself last. The first failure
// skips the remaining steps.
void ListWriter::commit() {
  file_.close();
  std::string failure = flush_to_disk(folder_, {file_.temporary_name()}).front();
  bool taken = false;
  if (failure.empty()) failure = file_.rename(/*replace=*/true, &taken);
  if (failure.empty()) failure = flush_folder_to_disk(folder_, {name_});
  if (!failure.empty()) throw FileError(failure);
}

void write_whole(const std::filesystem::path& path, std::string_view text) {
  ListWriter file(path);
  file.write(text);
  file.commit();
}

Messages messages_into(std::string* out, std::string* errors) {
  return messages_to(
      [out](std::string_view text, std::string*) {
        out->append(text);
        return Written::all;
      },
      [errors](std::string_view text, std::string*) {
        errors->append(text);
        return Written::all;
      });
}

bool start_interrupted_write(const std::filesystem::path& old_report, bool written) {
  remove_temporary_file_on_interrupt();
  // Left open on purpose: the process ends before any destructor runs.
  auto* file = new ListWriter(old_report);
  file->write(std::string(100000, 'x'));
  if (written) file->close();
  // Listed as the tool lists, so that a folder past 260 characters is too.
  int temporary_files = 0;
  list_folder(open_folder(old_report.parent_path()),
              [&](const std::filesystem::path& name, EntryKind) {
                // Matches only at position 0, a prefix test.
                if (name.u8string().rfind(".hotkey-lister-", 0) == 0) ++temporary_files;
              });
  return temporary_files == 1;
}
