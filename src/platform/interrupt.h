// An interrupted run leaves no temporary file behind.
#ifndef HOTKEY_LISTER_PLATFORM_INTERRUPT_H_
#define HOTKEY_LISTER_PLATFORM_INTERRUPT_H_

#include <cstdint>
#include <filesystem>

#include "platform/folder.h"

// Call once, at the start of the program. From then on every signal whose
// default action ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, the real-time signals, the faults
// and the rest; on Windows: Ctrl-C, Ctrl-Break, the console window closed,
// logoff and shutdown) first removes the temporary files of the reports
// not yet in place, then ends the process as it would have without a handler: by
// the same signal (as the first process of a PID namespace, which its own
// signals cannot end, with the exit status 128 + the signal's number), or
// with STATUS_CONTROL_C_EXIT. A signal that was ignored
// or already handled when the program started is left so, so a run under
// nohup goes on. SIGXFSZ is ignored: a report over the file size limit
// fails its write with "File too large" instead of ending the run.
void remove_temporary_file_on_interrupt();

// The writer's side. On Windows the handler runs on a thread of its own:
// while an InterruptsHeld lives, it waits, so the writer holds it while it
// creates, renames or removes a temporary file and changes the names
// below, and the handler sees both change together. On POSIX the handler
// runs in the tool's one thread, between two of its steps: a name is
// added before its file is made and taken out after its rename, so
// nothing needs holding.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// At most this many temporary files wait for their rename at once: the
// lists of a folder are flushed this many at a time, and each flush of a
// file system costs about a millisecond whatever it holds. A place is a
// few hundred bytes on POSIX; on Windows, whose paths run to 32,767
// characters, 64 KiB, and there each file is flushed on its own anyway.
#ifdef _WIN32
constexpr int kMaxTemporaryFiles = 64;
#else
constexpr int kMaxTemporaryFiles = 512;
#endif

// Adds the temporary file `name` in `folder`, which must stay open until
// the name is taken out again, to those an interrupt removes; or takes it
// out. Throws FileError when the name is longer than the system would
// accept anyway, or when kMaxTemporaryFiles are there already.
void remove_on_interrupt(const Folder& folder, const std::filesystem::path& name);
void forget_removal_on_interrupt(const std::filesystem::path& name);

#endif  // HOTKEY_LISTER_PLATFORM_INTERRUPT_H_
