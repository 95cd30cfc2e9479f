// The system's part of the file writer, one implementation per platform
// (file_writer_posix.cpp, file_writer_windows.cpp). Each call returns 0 or
// why it failed; names are names in the folder.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_WRITER_SYSTEM_H_
#define HOTKEY_LISTER_PLATFORM_FILE_WRITER_SYSTEM_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_writer.h"
#include "platform/system_error.h"

// True for the name of one of this run's temporary files (file_writer.cpp,
// the same on every platform): what flush() is handed besides the lists
// found unchanged.
bool is_run_temporary_name(const std::filesystem::path& name);

namespace writer_system {

// This machine's name, as it may stand in a file name, and this process's
// ID: what tells a run's temporary files from every other's.
std::string host_name();
unsigned long process_id();

// Makes `name`, never an existing entry, with what it keeps of `old` (the
// entry at `target`) already applied; a failure after the creation removes it again.
SystemError create(const Folder& folder, const std::filesystem::path& name,
                   const std::filesystem::path& target, const OldEntry& old,
                   FileHandle* file);
bool name_taken(SystemError error);

// Done writing the temporary file `file`, which then waits for its rename:
// 0 or why its data was not taken. On POSIX it is closed, as a run may have
// hundreds waiting under a low limit on open files; on Windows it stays
// open, as the fact that tells a live run's temporary file from a dead
// run's, and the caller closes it once it is renamed or before it is
// removed.
SystemError finish(FileHandle& file);

// Makes the data of the files `names` durable, as one or one by one: for
// each, 0 or why not.
std::vector<SystemError> flush(const Folder& folder,
                               const std::vector<std::filesystem::path>& names);
// Renames `from` over `to`; with `replace` false, fails when `to` exists,
// with an error for which name_taken() is true.
SystemError rename(const Folder& folder, const std::filesystem::path& from,
                   const std::filesystem::path& to, bool replace);
SystemError remove(const Folder& folder, const std::filesystem::path& name);
// 0 also where nothing could be done (see flush_folder_to_disk()).
SystemError flush_folder(const Folder& folder,
                         const std::vector<std::filesystem::path>& placed);

// Takes this run's hold on `folder`, which lasts while the folder is open
// and ends with the process however it ends; before its first temporary
// file there. Calls `while_alone` first when no other live run holds the
// folder: the temporary files there are then dead runs', as far as the
// hold can tell (see remove_if_left_by_a_dead_run()). On Windows no run
// holds a folder, as each holds its temporary files instead: `while_alone`
// is always called. Throws FileError when the hold cannot be had.
void hold_folder(const Folder& folder, const std::function<void()>& while_alone);
// Removes the tool's temporary file `name` when it is surely a dead run's,
// once hold_folder() said no other run holds its folder: on POSIX when it
// is the user's own, on Windows when no open handle holds it as a run's.
// Anything in doubt is left.
void remove_if_left_by_a_dead_run(const Folder& folder,
                                  const std::filesystem::path& name);

}  // namespace writer_system

#endif  // HOTKEY_LISTER_PLATFORM_FILE_WRITER_SYSTEM_H_
