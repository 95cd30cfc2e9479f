// Windows' UTF-16 text as the tool's UTF-8.
#ifndef HOTKEY_LISTER_PLATFORM_UTF16_H_
#define HOTKEY_LISTER_PLATFORM_UTF16_H_

#include <cstddef>
#include <string>

// The `size` units of `text` as UTF-8. `flags` go to WideCharToMultiByte:
// with WC_ERR_INVALID_CHARS a lone surrogate makes the result empty,
// without it the surrogate becomes U+FFFD. Empty when nothing converts.
std::string utf8_from_wide(const wchar_t* text, std::size_t size,
                           unsigned long flags = 0);

#endif  // HOTKEY_LISTER_PLATFORM_UTF16_H_
