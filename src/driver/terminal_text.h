// Text as a terminal should show it.
#ifndef HOTKEY_LISTER_DRIVER_TERMINAL_TEXT_H_
#define HOTKEY_LISTER_DRIVER_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

// `text` with every byte a terminal would act on or could not show made
// visible with a backslash: bytes that are not UTF-8 and, taken from
// Unicode's properties, the characters a terminal acts on or shows as
// nothing or as a blank: controls (C0, DEL, C1), format characters (the
// bidirectional controls, the zero-width characters, U+FEFF, the soft
// hyphen, the tags), the other default-ignorable code points (variation
// selectors, Hangul fillers), the line and paragraph separators, and every
// space but U+0020 (invisible_ranges.inc holds them). "\a", "\b", "\t",
// "\n", "\v", "\f" and "\r" by name, every other byte as three octal digits
// ("\033", "\377", U+202E as "\342\200\256"). A name or a file's text can
// then neither move the cursor, nor rewrite or reorder the lines around
// it, nor hide text in it or pass for another by an invisible character or
// another space. Everything else, backslashes included, stays as it is.
std::string terminal_text(std::string_view text);

#endif  // HOTKEY_LISTER_DRIVER_TERMINAL_TEXT_H_
