// The standard streams set up for the run.
#ifndef HOTKEY_LISTER_PLATFORM_CONSOLE_H_
#define HOTKEY_LISTER_PLATFORM_CONSOLE_H_

// For the lifetime of the object, the tool's UTF-8 bytes reach standard
// output and standard error unchanged: no line end translation, and a
// console shows them as UTF-8. Whatever it changed in a console is put back
// by the destructor. Nothing to do on POSIX.
class ConsoleSetup {
 public:
  ConsoleSetup();
  ~ConsoleSetup();
  ConsoleSetup(const ConsoleSetup&) = delete;
  ConsoleSetup& operator=(const ConsoleSetup&) = delete;

 private:
  // 0: left as it was. Only Windows has a code page to put back.
  [[maybe_unused]] unsigned int previous_output_code_page_ = 0;
};

#endif  // HOTKEY_LISTER_PLATFORM_CONSOLE_H_
