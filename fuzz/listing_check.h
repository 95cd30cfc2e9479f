// Holding the tool's listing of one file to the reference's.
#ifndef HOTKEY_LISTER_FUZZ_LISTING_CHECK_H_
#define HOTKEY_LISTER_FUZZ_LISTING_CHECK_H_

#include <functional>
#include <string>

#include "reference_reader.h"
#include "tool_listing.h"

// Empty when the two listings are the same in every part; else what
// differs first, for a person to read.
std::string listing_difference(const Listing& tool, const Listing& reference);

// What the fuzzer checks for every input: `list` (the tool, unless a test
// puts a stand-in in its place) against the reference, on `bytes`.
std::string check_one_file(
    const std::string& bytes,
    const std::function<Listing(const std::string&)>& list = tool_listing);

#endif  // HOTKEY_LISTER_FUZZ_LISTING_CHECK_H_
