// Files written whole and put in place a folder at a time: each beside its
// name in a temporary file first, then all of them flushed to the disk
// together, renamed over their names in turn, and the folder flushed.
// The order of those steps is the caller's (driver/batch.h).
#ifndef HOTKEY_LISTER_PLATFORM_FILE_WRITER_H_
#define HOTKEY_LISTER_PLATFORM_FILE_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"

// The entry at a name, as one look at it finds it (a link is not followed).
struct OldEntry {
  bool exists = false;
  bool regular = false;  // a regular file, not a link or anything else
  FileId id;
  std::uint64_t size = 0;
  // What a replacing file keeps on POSIX: the permission bits, owner and
  // group. (On Windows it keeps only the hidden attribute, which the
  // rename looks at.)
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

OldEntry look_at_entry(const Folder& folder, const std::filesystem::path& name);

// A new file, written in its folder under a temporary name of the run's
// own, until rename() puts it over `target`. The temporary file has its
// final permissions before its first byte: a regular file it replaces
// keeps its permission bits and, on POSIX, its ACL (or none, where it had
// none: not the folder's default) and, where the process may set them,
// its owner and group; where the group or the ACL cannot be kept, the
// group's and others' bits are dropped rather than given to someone new.
// A new file gets what the umask and, on POSIX, the folder's default ACL
// give. A link at the target is replaced, and what it points to is never
// opened. "\n" is written as the platform's line end. On Windows it is
// hidden (as its leading dot hides it elsewhere) until it is in place, and
// then only where the file it replaced was. Until it is in place, an
// interrupt (interrupt.h) or the destructor removes it.
//
// Before its first temporary file in a folder, a run removes the temporary
// files that killed runs left there, named exactly as the tool names them,
// told from a live run's by what the system drops when a process ends,
// however it ends. On POSIX that is the run's hold on each folder it
// writes in: a run that finds another holding the folder leaves every
// temporary file there, and one that finds none removes the user's own.
// On Windows it is the handle of each temporary file, held open with a
// lock until the file is renamed or removed. Anything in doubt is left.
class TemporaryFile {
 public:
  // Creates the file in `folder`, which must stay open while it lives;
  // `old` is what stands at `target`. Throws FileError.
  TemporaryFile(Folder& folder, const std::filesystem::path& target, const OldEntry& old);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write(std::string_view text);  // throws FileError
  // Writes what is still buffered; the file then only waits for its
  // rename, closed on POSIX and still open on Windows. Throws FileError.
  void close();

  // Puts the written file over its target: "" once it is there, or why not
  // (the temporary file is then gone). With `replace` false, a target that
  // exists is left as it is, and so is the file, with *taken set.
  std::string rename(bool replace, bool* taken);

  const std::filesystem::path& temporary_name() const { return name_; }

 private:
  void append(std::string_view bytes);
  void write_out(std::string_view bytes);
  void remove();

  const Folder& folder_;
  std::filesystem::path target_;
  std::filesystem::path name_;  // the temporary one
  FileHandle file_;
  std::string buffer_;
  bool in_place_ = false;
};

// Makes the data of the entries `names` of `folder` (closed temporary
// files, and lists found as they would be written) durable, in one flush
// where the file system allows it: for each, "" or why not. Done before
// any of them is renamed, so that after a power cut each name holds the
// old file (or none) or the whole new one, never an empty or partial one.
std::vector<std::string> flush_to_disk(const Folder& folder,
                                       const std::vector<std::filesystem::path>& names);

// Makes the renames in `folder` durable: "" or why not. `placed` are the
// entries just put in place there: on POSIX, a folder the process may not
// open for reading is flushed with its whole file system, through the
// first of them that opens. A file system that cannot flush a folder is
// left to the system's own schedule.
std::string flush_folder_to_disk(const Folder& folder,
                                 const std::vector<std::filesystem::path>& placed);

#endif  // HOTKEY_LISTER_PLATFORM_FILE_WRITER_H_
