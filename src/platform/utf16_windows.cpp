/*
 * Converts UTF-16 to UTF-8: measures first, then fills a string of that size.
 */
#include "platform/utf16.h"

#include <windows.h>

std::string utf8_from_wide(const wchar_t* text, std::size_t size, unsigned long flags) {
  // WideCharToMultiByte fails on a length of 0, so empty text returns early.
  if (size == 0) return "";
  int wide_size = static_cast<int>(size);
  int bytes =
      WideCharToMultiByte(CP_UTF8, flags, text, wide_size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return "";
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text, wide_size, utf8.data(), bytes, nullptr,
                      nullptr);
  return utf8;
}
