// What the console layer leaves behind when a console event ends the
// process.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/console.h"

namespace {

constexpr const wchar_t* kChildVariable = L"HOTKEY_LISTER_TEST_CODE_PAGE_CHILD";

// Registered before the console's handler, so it runs after it, where the
// tool's own handler would end the process: ends it with the code page it
// finds as the exit status.
BOOL WINAPI exit_with_code_page(DWORD) {
  ExitProcess(GetConsoleOutputCP());
}

// The child's part: in a console of its own, Ctrl-C while a Console lives.
[[noreturn]] void interrupt_a_console() {
  UINT before = GetConsoleOutputCP();
  if (before == 0 || before == CP_UTF8) ExitProcess(2);
  SetConsoleCtrlHandler(exit_with_code_page, TRUE);
  Console console;
  if (GetConsoleOutputCP() != CP_UTF8) ExitProcess(3);
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) ExitProcess(4);
  // The handlers run on a thread of their own.
  Sleep(60000);
  ExitProcess(5);
}

// Ctrl-C ends the process before the Console's destructor can run: the
// console the user goes on working in must still get its code page back.
// The test runs itself again in a new console without a window (one made
// by AllocConsole has no code page under Wine), where Ctrl-C reaches
// nobody else, and compares the child's exit status with that console's
// code page.
TEST(ConsoleInterrupt, CtrlCPutsTheCodePageBack) {
  if (GetEnvironmentVariableW(kChildVariable, nullptr, 0) > 0) interrupt_a_console();
  wchar_t self[32768];
  DWORD size = GetModuleFileNameW(nullptr, self, 32768);
  ASSERT_TRUE(size > 0 && size < 32768);
  const ::testing::TestInfo* test =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::wstring command_line =
      L"\"" + std::wstring(self) + L"\" " + std::wstring(filter.begin(), filter.end());
  SetEnvironmentVariableW(kChildVariable, L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(self, command_line.data(), nullptr, nullptr, FALSE,
                                CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kChildVariable, nullptr);
  ASSERT_TRUE(started);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A new console starts in the system's OEM code page.
  EXPECT_EQ(status, GetOEMCP());
}

}  // namespace
