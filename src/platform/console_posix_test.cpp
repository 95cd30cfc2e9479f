#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "core_support.h"
#include "platform/console.h"
#include "platform/system_error.h"
#include "test_support.h"

namespace {

// A standard output that was closed when the process started is taken by a
// placeholder, so the next file the process opens, a report, cannot become
// the place standard output goes: not for the console's lines, and not for
// anything else in the process that writes there. The tool writes its lines
// only while no report is open, so only a run in a process of its own, with
// a stray write, can tell.
TEST(Console, AClosedStandardOutputNeverBecomesAReport) {
  TempDir dir;
  const auto report = dir.path() / "Fox_Hotkeys_List.md";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(1);
    int failures = 0;
    {
      Console console;
      ListWriter writer(report);
      if (console.write(StandardStream::output, "line\n") != EBADF) ++failures;
      ssize_t stray = ::write(1, "stray\n", 6);
      (void)stray;
      writer.write("# Fox\n\n");
      writer.commit();
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the console wrote to a closed standard output";
  EXPECT_EQ(read_file(report), "# Fox\n\n");
}

}  // namespace
