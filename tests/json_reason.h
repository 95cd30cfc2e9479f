// The JSON library's own words for a document it cannot parse, as this
// version of the library has them: tests compare the tool's reasons with
// these instead of a copy of one version's wording.
#ifndef HOTKEY_LISTER_TESTS_JSON_REASON_H_
#define HOTKEY_LISTER_TESTS_JSON_REASON_H_

#include <string>

// The message the library's own parser gives for `document`, without its
// "[json.exception.<kind>.<id>] " prefix ("parse error at line 1, column
// 1: ..."); "" when the library parses the document.
std::string json_library_reason(const std::string& document);

#endif  // HOTKEY_LISTER_TESTS_JSON_REASON_H_
