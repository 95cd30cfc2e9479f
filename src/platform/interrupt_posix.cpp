#include "platform/interrupt.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/system_error.h"

namespace {

// The signals whose default action ends the process and that a program
// may catch, besides the real-time ones and SIGXFSZ (ignored instead).
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The tool's statics: a signal handler can reach nothing else. A place
// holds a temporary file's folder and name; `used` says whether it is
// taken, and is set only after the name is whole and cleared before it
// changes, so the handler never sees half a name.
struct Place {
  volatile sig_atomic_t used;
  int folder;
  char name[NAME_MAX + 1];
};
Place temporary_files[kMaxTemporaryFiles];
// Where the writer looks first for a free place, and for a name to take
// out: names come and go in the same order, so each look ends at once.
// Only the writer reads these.
int next_free = 0;
int next_taken = 0;

extern "C" void on_interrupt(int signal_number) {
  // Only async-signal-safe calls from here on.
  for (const Place& file : temporary_files) {
    if (file.used) ::unlinkat(file.folder, file.name, 0);
  }
  // Raised again with the default action and let through, it ends the
  // process with the status a shell expects of it. The first process of a
  // PID namespace (a container's) never gets its own signal with the
  // default action: the kernel drops it, so it ends here, with the status
  // a shell gives a process that signal ended, and nothing after it runs.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::_exit(128 + signal_number);
}

void handle(int signal_number, const struct sigaction& action) {
  struct sigaction old {};
  if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void remove_temporary_file_on_interrupt() {
  ::signal(SIGXFSZ, SIG_IGN);
  sigset_t all;
  sigemptyset(&all);
  for (int number : kEndingSignals) sigaddset(&all, number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&all, number);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // One handler at a time, whichever of the signals comes.
  action.sa_mask = all;
  for (int number : kEndingSignals) handle(number, action);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) handle(number, action);
}

InterruptsHeld::InterruptsHeld() = default;
InterruptsHeld::~InterruptsHeld() = default;

void remove_on_interrupt(const Folder& folder, const std::filesystem::path& name) {
  const std::string& text = name.native();
  // The system would refuse the name anyway.
  if (text.size() > NAME_MAX) throw_system_error(ENAMETOOLONG);
  for (int i = 0; i < kMaxTemporaryFiles; ++i) {
    int at = (next_free + i) % kMaxTemporaryFiles;
    Place& file = temporary_files[at];
    if (file.used) continue;
    file.folder = static_cast<int>(folder.handle.get());
    std::memcpy(file.name, text.c_str(), text.size() + 1);
    // The name whole before the handler may read it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    file.used = 1;
    next_free = (at + 1) % kMaxTemporaryFiles;
    return;
  }
  throw_system_error(EMFILE);
}

void forget_removal_on_interrupt(const std::filesystem::path& name) {
  for (int i = 0; i < kMaxTemporaryFiles; ++i) {
    int at = (next_taken + i) % kMaxTemporaryFiles;
    Place& file = temporary_files[at];
    if (file.used && std::strcmp(file.name, name.c_str()) == 0) {
      file.used = 0;
      next_taken = (at + 1) % kMaxTemporaryFiles;
      return;
    }
  }
}
