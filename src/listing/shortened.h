// Text from a file's contents, kept to a length fit for one console line.
#ifndef HOTKEY_LISTER_LISTING_SHORTENED_H_
#define HOTKEY_LISTER_LISTING_SHORTENED_H_

#include <cstddef>
#include <string>
#include <string_view>

// `text` itself when it is at most `max_bytes` long; otherwise its start and
// its end with "..." between them, `max_bytes` long at most, cut between
// UTF-8 characters. The end stays because it is what tells: where a parse
// error stopped, the "_Hotkeys_List.md" of a list's name.
std::string shortened(std::string_view text, std::size_t max_bytes);

#endif  // HOTKEY_LISTER_LISTING_SHORTENED_H_
