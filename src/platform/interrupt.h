// An interrupted run leaves no temporary file behind.
#ifndef HOTKEY_LISTER_PLATFORM_INTERRUPT_H_
#define HOTKEY_LISTER_PLATFORM_INTERRUPT_H_

#include <cstdint>
#include <filesystem>

// Call once, at the start of the program. From then on every signal whose
// default action ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, the real-time signals, the faults
// and the rest; on Windows: Ctrl-C, Ctrl-Break, the console window closed,
// logoff and shutdown) first removes the temporary files of the reports
// not yet in place, then ends the process as it would have without a handler: by
// the same signal, or with STATUS_CONTROL_C_EXIT. A signal that was ignored
// or already handled when the program started is left so, so a run under
// nohup goes on. SIGXFSZ is ignored: a report over the file size limit
// fails its write with "File too large" instead of ending the run.
void remove_temporary_file_on_interrupt();

// The writer's side. While an InterruptsHeld lives, interrupts wait. The
// writer holds them while it creates, renames or removes its temporary file
// and changes the name below, so the handler sees both change together.
// Holding is cheap, and never needed around the writing itself.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  // POSIX: which signals (bit n-1 for signal n) were blocked before, so
  // as to leave them blocked. Unused on Windows.
  [[maybe_unused]] std::uint64_t blocked_before_ = 0;
};

// At most this many temporary files wait for their rename at once.
constexpr int kMaxTemporaryFiles = 64;

// Adds a temporary file to those an interrupt removes, or takes it out
// again. Call while interrupts are held. Throws FileError when the name is
// longer than the system would accept anyway, or when kMaxTemporaryFiles
// are there already.
void remove_on_interrupt(const std::filesystem::path& temporary);
void forget_removal_on_interrupt(const std::filesystem::path& temporary);

#endif  // HOTKEY_LISTER_PLATFORM_INTERRUPT_H_
