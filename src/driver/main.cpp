// hotkey-lister: writes the hotkeys of vtube files as Markdown lists beside
// them. `hotkey-lister --help` tells how.
#include <exception>
#include <string>

#include "driver/command_line.h"
#include "driver/messages.h"
#include "driver/scan.h"
#include "driver/watch.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/os.h"
#include "platform/system_error.h"

namespace {

// The folders a run looked in, as the user would find them: in full, as
// "C:" or "..\\models" would not tell where that is.
std::vector<std::string> folders_searched(const CommandLine& command) {
  std::vector<std::filesystem::path> paths = command.paths;
  if (paths.empty()) paths.emplace_back();  // the working folder
  std::vector<std::string> folders;
  for (const std::filesystem::path& path : paths) {
    folders.push_back(display_name(absolute_path(path)));
  }
  return folders;
}

int run(const CommandLine& command, Messages& messages) {
  switch (command.request) {
    case CommandLine::Request::help: print_text(messages, help_text(kWindows)); break;
    case CommandLine::Request::version: print_text(messages, version_text()); break;
    case CommandLine::Request::unknown_option:
      report_usage_error(messages, command.unknown_option);
      return 2;
    case CommandLine::Request::conflicting_options:
      report_conflicting_options(messages);
      return 2;
    case CommandLine::Request::run:
      if (command.watch) {
        watch_paths(command.paths, command.recursive, messages);
      } else {
        process_paths(command.paths, command.recursive, messages,
                      command.check ? ListMode::check : ListMode::write);
        report_if_nothing_found(messages, folders_searched(command), command.recursive);
      }
      break;
  }
  return finish_run(messages);
}

Written written(SystemError error, std::string* reason) {
  if (error == 0) return Written::all;
  *reason = system_reason(error);
  return reader_gone(error) ? Written::reader_gone : Written::failed;
}

}  // namespace

int main(int argc, char** argv) {
  // The interrupt handler first: on Windows the console's own handler,
  // registered after it, runs before it and puts the code page back.
  remove_temporary_file_on_interrupt();
  Console console;
  Messages messages = messages_to(
      [&console](std::string_view text, std::string* reason) {
        return written(console.write(StandardStream::output, text), reason);
      },
      [&console](std::string_view text, std::string* reason) {
        return written(console.write(StandardStream::error, text), reason);
      },
      console.is_terminal(StandardStream::output),
      console.is_terminal(StandardStream::error));
  messages.one_destination = console.one_destination();
  int status;
  CommandLine command;
  try {
    command = parse_command_line(command_line_arguments(argc, argv), kWindows);
    status = run(command, messages);
  } catch (const std::exception& e) {
    // Every expected failure is handled where it happens; this is the last
    // guard against ending through an uncaught exception.
    report_run_failure(messages, reason_of(e));
    status = finish_run(messages);
  }
  if (!command.no_wait && should_wait_for_enter(console.facts())) {
    print_text(messages, "\n");
    // A window that closes on Enter must not look the same whether or not
    // it found something to do.
    if (command.request == CommandLine::Request::run) report_summary(messages);
    print_text(messages, "Press Enter to close this window.\n");
    console.wait_for_enter();
  }
  return status;
}
