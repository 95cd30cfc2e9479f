// The tool's side of the fuzz comparison.
#ifndef HOTKEY_LISTER_FUZZ_TOOL_LISTING_H_
#define HOTKEY_LISTER_FUZZ_TOOL_LISTING_H_

#include <string>

#include "reference_reader.h"

// One file's bytes through the tool's own reading, grouping, rendering and
// naming, in memory. Kept to the tool's public calls alone, so that it is
// the one place to follow when they change.
Listing tool_listing(const std::string& bytes);

#endif  // HOTKEY_LISTER_FUZZ_TOOL_LISTING_H_
