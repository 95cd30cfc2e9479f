// What the writer does with POSIX permissions, owners and signals.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "platform/file_writer.h"
#include "platform/interrupt.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct stat status_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

mode_t mode_of(const fs::path& path) {
  return status_of(path).st_mode & 07777;
}

TEST(ListWriterPosix, NewFileGetsThePermissionsTheUmaskAllows) {
  TempDir dir;
  for (mode_t mask : {022u, 077u, 002u}) {
    mode_t old = ::umask(mask);
    fs::path path = dir.path() / ("mask" + std::to_string(mask) + ".md");
    write_whole(path, "# Fox\n\n");
    // A link in the report's place is no report to take the mode of.
    fs::path link = dir.path() / ("link" + std::to_string(mask) + ".md");
    fs::create_symlink("elsewhere.md", link);
    write_whole(link, "# Fox\n\n");
    ::umask(old);
    EXPECT_EQ(mode_of(path), 0666u & ~mask) << "umask " << mask;
    EXPECT_EQ(mode_of(link), 0666u & ~mask) << "umask " << mask;
  }
}

TEST(ListWriterPosix, ReplacedFileKeepsItsPermissionBits) {
  TempDir dir;
  struct Case {
    mode_t old_mode, new_mode;
  };
  mode_t old_mask = ::umask(022);
  for (const Case& c : std::vector<Case>{
           {0600, 0600},
           {0640, 0640},
           {0444, 0444},
           {0666, 0666},  // more than the umask would give a new file
           {0755, 0755},
           // Permission bits only: a report never becomes set-user-ID.
           {04755, 0755},
           {02750, 0750},
       }) {
    fs::path path = dir.path() / "Fox_Hotkeys_List.md";
    fs::remove(path);  // the last case left it read-only
    write_file(path, "old report");
    ASSERT_EQ(::chmod(path.c_str(), c.old_mode), 0);
    write_whole(path, "# Fox\n\n");
    EXPECT_EQ(mode_of(path), c.new_mode) << std::oct << c.old_mode;
    EXPECT_EQ(read_file(path), "# Fox\n\n");
  }
  ::umask(old_mask);
}

TEST(ListWriterPosix, ReplacedFileKeepsItsOwnerWhereTheProcessMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away takes root";
  TempDir dir;
  fs::path path = dir.path() / "Fox_Hotkeys_List.md";
  write_file(path, "old report");
  ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  write_whole(path, "# Fox\n\n");
  EXPECT_EQ(status_of(path).st_uid, 12345u);
  EXPECT_EQ(status_of(path).st_gid, 23456u);
  EXPECT_EQ(mode_of(path), 0644u);

  // A process that may not give files away still replaces the report, and
  // the new one is its own. A member of the old group keeps the group and
  // the mode; anyone else drops the group's and others' bits rather than
  // give them to a group of its own.
  struct Case {
    std::vector<gid_t> groups;
    gid_t gid;
    mode_t mode;
  };
  fs::permissions(dir.path(), fs::perms::all);
  for (const Case& c : std::vector<Case>{{{23456}, 23456, 0644}, {{}, 65534, 0600}}) {
    ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EXIT(
        {
          if (::setgroups(c.groups.size(), c.groups.data()) != 0 ||
              ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            std::_Exit(2);
          }
          try {
            write_whole(path, "# Fox again\n\n");
          } catch (const FileError&) {
            std::_Exit(1);
          }
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(path), "# Fox again\n\n");
    EXPECT_EQ(status_of(path).st_uid, 65534u);
    EXPECT_EQ(status_of(path).st_gid, c.gid);
    EXPECT_EQ(mode_of(path), c.mode) << c.gid;
  }
}

// Nobody can read a private list through the temporary file: it has its
// final mode before the first byte reaches it.
TEST(ListWriterPosix, TemporaryFileHasItsFinalModeBeforeItsFirstByte) {
  TempDir dir;
  mode_t old_mask = ::umask(022);
  struct Case {
    bool replacing;
    mode_t old_mode, mode;
  };
  for (const Case& c : std::vector<Case>{{true, 0600, 0600},
                                         {true, 0640, 0640},
                                         {true, 0604, 0604},
                                         {false, 0, 0644}}) {
    TempDir folder;
    fs::path path = folder.path() / "Fox_Hotkeys_List.md";
    if (c.replacing) {
      write_file(path, "old report");
      ASSERT_EQ(::chmod(path.c_str(), c.old_mode), 0);
    }
    ListWriter file(path);
    std::vector<std::string> names = entry_names(folder.path());
    names.erase(std::remove(names.begin(), names.end(), "Fox_Hotkeys_List.md"),
                names.end());
    ASSERT_EQ(names.size(), 1u);
    fs::path temporary = folder.path() / names[0];
    EXPECT_EQ(fs::file_size(temporary), 0u);
    EXPECT_EQ(mode_of(temporary), c.mode) << std::oct << c.old_mode;
    file.write(std::string(100000, 'x'));
    EXPECT_EQ(fs::file_size(temporary), 100000u);
    EXPECT_EQ(mode_of(temporary), c.mode) << std::oct << c.old_mode;
    file.commit();
    EXPECT_EQ(mode_of(path), c.mode) << std::oct << c.old_mode;
  }
  ::umask(old_mask);
}

// A private list shared with one other user keeps exactly that: the ACL
// comes along, and its mask never becomes the group's bits.
TEST(ListWriterPosix, ReplacedFileKeepsItsAcl) {
  TempDir dir;
  fs::path path = dir.path() / "Fox_Hotkeys_List.md";
  write_file(path, "old report");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const std::string acl = shared_with_one_user_acl(4242);
  if (!set_acl(path, acl)) GTEST_SKIP() << "no POSIX ACLs here: " << std::strerror(errno);
  ASSERT_EQ(mode_of(path), 0660u);  // the mask stands in the group's bits
  write_whole(path, "# Fox\n\n");
  std::string copied(acl.size() + 16, '\0');
  ssize_t size =
      ::getxattr(path.c_str(), "system.posix_acl_access", copied.data(), copied.size());
  ASSERT_GE(size, 0) << std::strerror(errno);
  copied.resize(static_cast<std::size_t>(size));
  EXPECT_EQ(copied, acl);
  EXPECT_EQ(mode_of(path), 0660u);
  EXPECT_EQ(read_file(path), "# Fox\n\n");
}

// Whether the file has an ACL of its own, beyond its permission bits.
bool has_acl(const fs::path& path) {
  return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// A folder whose default ACL lets another user read gives that ACL to
// every file made in it. A list without an ACL is replaced by one without
// an ACL: the folder's would let that user read a list nobody but its
// group could. A new list takes the folder's, as any new file there does.
TEST(ListWriterPosix, ReplacedFileWithoutAnAclTakesNoneFromItsFolder) {
  for (bool replacing : {true, false}) {
    TempDir dir;
    fs::path path = dir.path() / "Fox_Hotkeys_List.md";
    if (replacing) {
      // Made before the folder has its default ACL, so without one.
      write_file(path, "old report");
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    }
    const std::string acl = shared_with_one_user_acl(4242);
    if (!set_default_acl(dir.path(), acl)) {
      GTEST_SKIP() << "no POSIX ACLs here: " << std::strerror(errno);
    }
    ASSERT_FALSE(has_acl(path)) << replacing;
    write_whole(path, "# Fox\n\n");
    EXPECT_EQ(read_file(path), "# Fox\n\n");
    EXPECT_EQ(has_acl(path), !replacing) << replacing;
    if (replacing) {
      EXPECT_EQ(mode_of(path), 0640u);
    }
  }
}

// A child starts a report over an old one and is signalled mid-write.
class InterruptedWrite : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedWrite, RemovesTheTemporaryFileThenEndsByTheSignal) {
  const int signal_number = GetParam();
  TempDir dir;
  const fs::path report = dir.path() / "Fox_Hotkeys_List.md";
  write_file(report, "old report");
  EXPECT_EXIT(
      {
        // SIGQUIT and SIGXCPU would dump a core otherwise.
        struct rlimit no_core {};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // A shell starts a background job with SIGINT and SIGQUIT ignored,
        // which the tool then leaves so: the case is about a signal that
        // ends it.
        ::signal(signal_number, SIG_DFL);
        if (!start_interrupted_write(report)) std::_Exit(2);
        ::raise(signal_number);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(signal_number), "");
  EXPECT_EQ(read_file(report), "old report");
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"Fox_Hotkeys_List.md"});
}

std::string signal_name(const ::testing::TestParamInfo<int>& signal_number) {
  if (signal_number.param == SIGRTMIN) return "SIGRTMIN";
  std::string name = sigabbrev_np(signal_number.param);
  return "SIG" + name;
}

// Every signal whose default action ends the process, not only those a
// terminal sends.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedWrite,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM,
                                           SIGRTMIN),
                         signal_name);

TEST(Interrupt, BetweenReportsEndsByTheSignalAndKeepsTheNewReport) {
  TempDir dir;
  const fs::path report = dir.path() / "Fox_Hotkeys_List.md";
  EXPECT_EXIT(
      {
        remove_temporary_file_on_interrupt();
        write_whole(report, "# Fox\n\n");
        ::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(read_file(report), "# Fox\n\n");
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"Fox_Hotkeys_List.md"});
}

// As under nohup: a hang-up ignored from the start is still ignored.
TEST(Interrupt, ASignalIgnoredAtTheStartStaysIgnored) {
  TempDir dir;
  const fs::path report = dir.path() / "Fox_Hotkeys_List.md";
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        remove_temporary_file_on_interrupt();
        ListWriter file(report);
        file.write("# Fox\n\n");
        ::raise(SIGHUP);
        file.commit();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(report), "# Fox\n\n");
}

}  // namespace
