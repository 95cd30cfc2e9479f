// The temporary files' names, buffering, line ends and the order of a
// batch's steps, the same on every platform; the system's calls are in
// file_writer_posix.cpp and file_writer_windows.cpp.
#include "platform/file_writer.h"

#include <utility>

#include "platform/file_writer_system.h"
#include "platform/interrupt.h"

namespace fs = std::filesystem;

namespace {

// Lists are written in pieces of a table row; this many bytes go to the
// system at a time.
constexpr std::size_t kWriteBufferSize = 1 << 16;

// Names taken by files a killed run left behind are passed over; this many
// mean something else is wrong.
constexpr int kMaxAttempts = 1000;

// A temporary file is named ".hotkey-lister-HOST-PID-N.tmp": a later scan
// never takes it for input (it ends in ".tmp"), and HOST and PID keep the
// names of runs on other machines and of other processes apart.
constexpr std::string_view kPrefix = ".hotkey-lister-";
constexpr std::string_view kSuffix = ".tmp";

// Up to N: this host's and this process's part of every temporary name.
const std::string& run_stem() {
  static const std::string stem = std::string(kPrefix) + writer_system::host_name() +
                                  "-" + std::to_string(writer_system::process_id()) + "-";
  return stem;
}

// The files of one batch wait side by side, each under a name of its own.
unsigned next_temporary_number = 0;

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `name` is exactly as the tool names its temporary files.
bool is_temporary_name(const fs::path& name) {
  std::string text;
  if (!file_name_to_utf8(name, &text)) return false;
  std::string_view rest = text;
  if (rest.size() <= kPrefix.size() + kSuffix.size() ||
      rest.substr(0, kPrefix.size()) != kPrefix ||
      rest.substr(rest.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  rest = rest.substr(kPrefix.size(), rest.size() - kPrefix.size() - kSuffix.size());
  // HOST-PID-N, HOST itself perhaps holding a "-".
  std::size_t last = rest.rfind('-');
  if (last == std::string_view::npos || last == 0 || !all_digits(rest.substr(last + 1))) {
    return false;
  }
  std::size_t before = rest.rfind('-', last - 1);
  if (before == std::string_view::npos || before == 0) return false;
  std::string_view id = rest.substr(before + 1, last - before - 1);
  return all_digits(id) && id.size() <= 9;
}

// Before the run's first temporary file in `folder`. A folder that cannot
// be listed keeps what it holds.
void hold_for_temporaries(Folder& folder) {
  if (folder.held) return;
  writer_system::hold_folder(folder, [&folder] {
    try {
      list_folder(folder, [&folder](const fs::path& name, EntryKind) {
        if (is_temporary_name(name)) {
          writer_system::remove_if_left_by_a_dead_run(folder, name);
        }
      });
    } catch (const FileError&) {
    }
  });
  folder.held = true;
}

}  // namespace

bool is_run_temporary_name(const fs::path& name) {
  std::string text;
  return file_name_to_utf8(name, &text) && text.rfind(run_stem(), 0) == 0 &&
         text.size() > kSuffix.size() &&
         text.compare(text.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

TemporaryFile::TemporaryFile(Folder& folder, const fs::path& target, const OldEntry& old)
    : folder_(folder), target_(target) {
  hold_for_temporaries(folder);
  for (int attempt = 0;; ++attempt) {
    name_ = fs::u8path(run_stem() + std::to_string(next_temporary_number++) +
                       std::string(kSuffix));
    InterruptsHeld held;
    // Named for removal before it exists: an interrupt in between removes
    // nothing, or a file of this run's name.
    remove_on_interrupt(folder_, name_);
    SystemError error = writer_system::create(folder_, name_, target_, old, &file_);
    if (error == 0) break;
    forget_removal_on_interrupt(name_);
    if (!writer_system::name_taken(error) || attempt == kMaxAttempts) {
      throw_system_error(error);
    }
  }
  buffer_.reserve(kWriteBufferSize);
}

TemporaryFile::~TemporaryFile() {
  if (!in_place_) remove();
}

void TemporaryFile::write(std::string_view text) {
  with_line_ends(text, [this](std::string_view bytes) { append(bytes); });
}

void TemporaryFile::append(std::string_view bytes) {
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

void TemporaryFile::write_out(std::string_view bytes) {
  if (SystemError error = write_fully(file_.get(), bytes)) throw_system_error(error);
}

void TemporaryFile::close() {
  write_out(buffer_);
  std::string().swap(buffer_);
  if (SystemError error = writer_system::finish(file_)) throw_system_error(error);
}

std::string TemporaryFile::rename(bool replace, bool* taken) {
  InterruptsHeld held;
  *taken = false;
  SystemError error = writer_system::rename(folder_, name_, target_, replace);
  if (error == 0) {
    in_place_ = true;
    forget_removal_on_interrupt(name_);
    // Still open on Windows (finish()); its data was flushed before the
    // rename, so the close has nothing left to report.
    file_.close();
    return "";
  }
  if (!replace && writer_system::name_taken(error)) {
    *taken = true;
    return "";
  }
  file_.close();
  SystemError left = writer_system::remove(folder_, name_);
  forget_removal_on_interrupt(name_);
  in_place_ = true;  // nothing more to remove
  if (left == 0) return system_reason(error);
  return system_reason(error) + "; the temporary file \"" + display_name(name_) +
         "\" beside it could not be removed either: " + system_reason(left);
}

void TemporaryFile::remove() {
  InterruptsHeld held;
  file_.close();
  writer_system::remove(folder_, name_);
  forget_removal_on_interrupt(name_);
  in_place_ = true;
}

std::vector<std::string> flush_to_disk(const Folder& folder,
                                       const std::vector<fs::path>& names) {
  std::vector<std::string> failures;
  for (SystemError error : writer_system::flush(folder, names)) {
    failures.push_back(error == 0 ? "" : system_reason(error));
  }
  return failures;
}

std::string flush_folder_to_disk(const Folder& folder,
                                 const std::vector<fs::path>& placed) {
  SystemError error = writer_system::flush_folder(folder, placed);
  return error == 0 ? "" : system_reason(error);
}
