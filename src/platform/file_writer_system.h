// The system's part of the file writer, one implementation per platform
// (file_writer_posix.cpp, file_writer_windows.cpp). Each call returns 0 or
// why it failed; names are names in the folder.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_WRITER_SYSTEM_H_
#define HOTKEY_LISTER_PLATFORM_FILE_WRITER_SYSTEM_H_

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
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
// hold can tell (see left_by_a_dead_run()). Throws FileError when the hold
// cannot be had.
void hold_folder(const Folder& folder, const std::function<void()>& while_alone);
// Whether the tool's temporary file `name`, which the run made as `host`
// and `process`, is surely a dead run's, once hold_folder() said no other
// run holds its folder.
bool left_by_a_dead_run(const Folder& folder, const std::filesystem::path& name,
                        std::string_view host, unsigned long process);
// True when the entry is this user's own, or ownership means nothing here.
bool owned_by_user(const Folder& folder, const std::filesystem::path& name);

}  // namespace writer_system

#endif  // HOTKEY_LISTER_PLATFORM_FILE_WRITER_SYSTEM_H_
