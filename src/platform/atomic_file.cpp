// The writer's temporary name, buffering, line ends and commit, and the
// check for an unchanged file, the same on every platform; the system
// calls are in atomic_file_posix.cpp and atomic_file_windows.cpp.
#include "platform/atomic_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/interrupt.h"

namespace fs = std::filesystem;

namespace {

// Reports are written in pieces of a table row; this many bytes go to the
// system at a time.
constexpr std::size_t kWriteBufferSize = 1 << 16;

// Names taken by files a killed run left behind are passed over; this many
// mean something else is wrong.
constexpr int kMaxAttempts = 1000;

// The number in the next temporary file's name: the files of one batch
// wait side by side, each under a name of its own.
unsigned next_temporary_number = 0;

// Hands `text` to `out` with each "\n" as the platform's line end.
template <typename Out>
void with_line_ends(std::string_view text, Out out) {
  if (kLineEnd == "\n") {
    out(text);
    return;
  }
  for (;;) {
    std::size_t line_end = text.find('\n');
    out(text.substr(0, line_end));
    if (line_end == std::string_view::npos) return;
    out(kLineEnd);
    text.remove_prefix(line_end + 1);
  }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& path) : target_(path) {
  // The name ends in ".tmp", so a later scan never takes it for input.
  // The process's ID is asked once: it stays what it is for the run.
  static const std::string stem = ".hotkey-lister-" + process_id() + "-";
  for (int attempt = 0;; ++attempt) {
    temporary_ =
        path.parent_path() / (stem + std::to_string(next_temporary_number++) + ".tmp");
    InterruptsHeld held;
    remove_on_interrupt(temporary_);
    SystemError error = create_file(temporary_, target_, &handle_);
    if (error == 0) break;
    // The name is someone else's file: never removed on an interrupt.
    forget_removal_on_interrupt(temporary_);
    if (!name_taken(error) || attempt == kMaxAttempts) throw_system_error(error);
  }
  buffer_.reserve(kWriteBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (handle_ != kNoHandle) discard();
}

void AtomicFileWriter::write(std::string_view text) {
  with_line_ends(text, [this](std::string_view bytes) { append(bytes); });
}

void AtomicFileWriter::append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kWriteBufferSize) {
    write_out(buffer_);
    buffer_.clear();
  }
  // Large pieces go out directly instead of through the buffer.
  if (bytes.size() >= kWriteBufferSize) {
    write_out(bytes);
  } else {
    buffer_.append(bytes);
  }
}

void AtomicFileWriter::write_out(std::string_view bytes) {
  if (SystemError error = write_fully(handle_, bytes)) throw_system_error(error);
}

void AtomicFileWriter::finish() {
  write_out(buffer_);
  std::string().swap(buffer_);
}

void AtomicFileWriter::commit() {
  finish();
  std::string failure = commit_together({this}).front();
  if (!failure.empty()) throw FileError(failure);
}

std::vector<std::string> commit_together(const std::vector<AtomicFileWriter*>& writers) {
  std::vector<std::intptr_t> handles;
  for (const AtomicFileWriter* writer : writers) handles.push_back(writer->handle_);
  // The data on disk before any name points to it, for new lists as for
  // replaced ones: after a power cut each name holds the old file (or
  // none) or the whole new one, never an empty or partial file.
  std::vector<SystemError> flushed = AtomicFileWriter::flush_files(handles);
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < writers.size(); ++i) {
    if (flushed[i] != 0) {
      writers[i]->discard();
      failures.push_back(system_reason(flushed[i]));
    } else {
      failures.push_back(writers[i]->put_in_place());
    }
  }
  return failures;
}

std::string AtomicFileWriter::put_in_place() {
  InterruptsHeld held;
  SystemError error = close_file(std::exchange(handle_, kNoHandle));
  if (error == 0) error = rename_file(temporary_, target_);
  if (error == 0) {
    forget_removal_on_interrupt(temporary_);
    return "";
  }
  SystemError left = remove_file(temporary_);
  forget_removal_on_interrupt(temporary_);
  if (left == 0) return system_reason(error);
  std::string name;
  file_name_to_utf8(temporary_.filename(), &name);
  return system_reason(error) + "; the temporary file \"" + name +
         "\" beside it could not be removed either: " + system_reason(left);
}

void AtomicFileWriter::discard() {
  InterruptsHeld held;
  close_file(std::exchange(handle_, kNoHandle));
  remove_file(temporary_);
  forget_removal_on_interrupt(temporary_);
}

UnchangedFile::UnchangedFile(const fs::path& path)
    : handle_(open_regular(path)), same_(handle_ != kNoHandle) {}

UnchangedFile::~UnchangedFile() {
  if (handle_ != kNoHandle) close(handle_);
}

void UnchangedFile::write(std::string_view text) {
  if (!same_) return;
  with_line_ends(text, [this](std::string_view bytes) { compare(bytes); });
}

void UnchangedFile::compare(std::string_view bytes) {
  while (same_ && !bytes.empty()) {
    if (next_ == buffer_.size() && !fill()) {
      same_ = false;  // the file ends before the text
      return;
    }
    std::size_t n = std::min(bytes.size(), buffer_.size() - next_);
    if (std::memcmp(bytes.data(), buffer_.data() + next_, n) != 0) same_ = false;
    next_ += n;
    bytes.remove_prefix(n);
  }
}

bool UnchangedFile::fill() {
  buffer_.resize(kBufferSize);
  bool failed = false;
  std::size_t n = read_some(handle_, buffer_.data(), buffer_.size(), &failed);
  buffer_.resize(n);
  next_ = 0;
  if (failed) same_ = false;
  return n > 0;
}

bool UnchangedFile::touch_if_unchanged() {
  // The whole text matched: the file must end there too.
  if (!same_ || next_ != buffer_.size() || fill() || !same_) return false;
  return touch(handle_);
}
