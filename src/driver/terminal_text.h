// Text as a terminal should show it.
#ifndef HOTKEY_LISTER_DRIVER_TERMINAL_TEXT_H_
#define HOTKEY_LISTER_DRIVER_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

// `text` with every byte a terminal would act on or could not show made
// visible with a backslash: control characters (C0, DEL, and C1 in UTF-8),
// the invisible format characters that reorder a line, join or hide text
// or break a line (the bidirectional controls, the zero-width characters,
// U+FEFF, U+2028 and U+2029), and bytes that are not UTF-8. "\a", "\b",
// "\t", "\n", "\v", "\f" and "\r" by name, every other byte as three octal
// digits ("\033", "\377", U+202E as "\342\200\256"). A name or a file's
// text can then neither move the cursor, nor rewrite or reorder the lines
// around it, nor pass for another. Everything else, backslashes included,
// stays as it is.
std::string terminal_text(std::string_view text);

#endif  // HOTKEY_LISTER_DRIVER_TERMINAL_TEXT_H_
