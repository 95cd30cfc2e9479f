// Text as a terminal should show it.
#ifndef HOTKEY_LISTER_DRIVER_TERMINAL_TEXT_H_
#define HOTKEY_LISTER_DRIVER_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

// `text` with every byte a terminal would act on or could not show made
// visible with a backslash: control characters (C0, DEL, and C1 in UTF-8)
// and bytes that are not UTF-8. "\a", "\b", "\t", "\n", "\v", "\f" and
// "\r" by name, every other byte as three octal digits ("\033", "\377").
// A name or a file's text can then neither move the cursor nor rewrite the
// lines around it. Everything else, backslashes included, stays as it is.
std::string terminal_text(std::string_view text);

#endif  // HOTKEY_LISTER_DRIVER_TERMINAL_TEXT_H_
