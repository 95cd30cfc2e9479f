#include "platform/interrupt.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/file.h"
#include "platform/system_error.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The tool's one static: a signal handler can reach nothing else. It holds
// the temporary file's name, "" for none, and is changed only while the
// signals are blocked, so the handler never sees half a name.
char temporary_file[PATH_MAX];

extern "C" void on_interrupt(int signal_number) {
  // Only async-signal-safe calls from here on.
  if (temporary_file[0] != '\0') ::unlink(temporary_file);
  // The signal is blocked while its handler runs: raised again with the
  // default action, it ends the process as soon as the handler returns,
  // with the status a shell expects of it.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

sigset_t signal_set(unsigned leave_out) {
  sigset_t set;
  sigemptyset(&set);
  for (unsigned i = 0; i < std::size(kSignals); ++i) {
    if ((leave_out & (1u << i)) == 0) sigaddset(&set, kSignals[i]);
  }
  return set;
}

}  // namespace

void remove_temporary_file_on_interrupt() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // One handler at a time, whichever of the signals comes.
  action.sa_mask = signal_set(0);
  for (int number : kSignals) {
    struct sigaction old {};
    if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &action, nullptr);
  }
}

InterruptsHeld::InterruptsHeld() {
  sigset_t block = signal_set(0);
  sigset_t before;
  // The tool has one thread: the process mask is its mask.
  ::sigprocmask(SIG_BLOCK, &block, &before);
  for (unsigned i = 0; i < std::size(kSignals); ++i) {
    if (sigismember(&before, kSignals[i]) == 1) blocked_before_ |= 1u << i;
  }
}

InterruptsHeld::~InterruptsHeld() {
  sigset_t unblock = signal_set(blocked_before_);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

void remove_on_interrupt(const std::filesystem::path& temporary) {
  const std::string& name = temporary.native();
  // The system would refuse the name anyway.
  if (name.size() >= sizeof temporary_file) throw_system_error(ENAMETOOLONG);
  std::memcpy(temporary_file, name.c_str(), name.size() + 1);
}

void forget_removal_on_interrupt() {
  temporary_file[0] = '\0';
}
