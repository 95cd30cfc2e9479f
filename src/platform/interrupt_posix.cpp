#include "platform/interrupt.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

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

// The tool's statics: a signal handler can reach nothing else. The first
// holds the temporary files' names, "" for a free place, and is changed
// only while the signals are blocked, so the handler never sees half a
// name. The second is the signals given the handler, set once at the start.
char temporary_files[kMaxTemporaryFiles][PATH_MAX];
sigset_t handled_signals;

extern "C" void on_interrupt(int signal_number) {
  // Only async-signal-safe calls from here on.
  for (const char* name : temporary_files) {
    if (name[0] != '\0') ::unlink(name);
  }
  // The signal is blocked while its handler runs: raised again with the
  // default action, it ends the process as soon as the handler returns,
  // with the status a shell expects of it.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Signal n is bit n-1; Linux numbers its signals 1 to 64.
std::uint64_t bit(int signal_number) {
  return std::uint64_t{1} << (signal_number - 1);
}

void handle(int signal_number, const struct sigaction& action) {
  struct sigaction old {};
  if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  if (::sigaction(signal_number, &action, nullptr) == 0) {
    sigaddset(&handled_signals, signal_number);
  }
}

}  // namespace

void remove_temporary_file_on_interrupt() {
  ::signal(SIGXFSZ, SIG_IGN);
  sigemptyset(&handled_signals);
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

InterruptsHeld::InterruptsHeld() {
  sigset_t before;
  // The tool has one thread: the process mask is its mask.
  ::sigprocmask(SIG_BLOCK, &handled_signals, &before);
  for (int number = 1; number < 65; ++number) {
    if (sigismember(&handled_signals, number) == 1 && sigismember(&before, number) == 1) {
      blocked_before_ |= bit(number);
    }
  }
}

InterruptsHeld::~InterruptsHeld() {
  sigset_t unblock = handled_signals;
  for (int number = 1; number < 65; ++number) {
    if (blocked_before_ & bit(number)) sigdelset(&unblock, number);
  }
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

void remove_on_interrupt(const std::filesystem::path& temporary) {
  const std::string& name = temporary.native();
  // The system would refuse the name anyway.
  if (name.size() >= PATH_MAX) throw_system_error(ENAMETOOLONG);
  for (char* place : temporary_files) {
    if (place[0] == '\0') {
      std::memcpy(place, name.c_str(), name.size() + 1);
      return;
    }
  }
  throw_system_error(EMFILE);
}

void forget_removal_on_interrupt(const std::filesystem::path& temporary) {
  for (char* place : temporary_files) {
    if (std::strcmp(place, temporary.c_str()) == 0) {
      place[0] = '\0';
      return;
    }
  }
}
