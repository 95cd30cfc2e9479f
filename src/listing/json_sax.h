// Runs the JSON library's parser over a ParserInput.
#ifndef HOTKEY_LISTER_LISTING_JSON_SAX_H_
#define HOTKEY_LISTER_LISTING_JSON_SAX_H_

#include <utility>

#include <nlohmann/json.hpp>

#include "listing/parser_input.h"

// The library's public sax_parse() takes only its own input adapters, which
// read through std::istream, a FILE* or iterators: each measurably slower
// than a plain buffer. Its parser takes any type with `char_type` and
// `get_character()`, but lives in the `detail` namespace, which the library
// may change in any release. This is the one place that reaches into it,
// written against the 3.11 parser (its constructor's arguments, sax_parse's
// strict flag); another version must stop the build here, not change the
// output. CMakeLists.txt asks for 3.11 as well.
static_assert(NLOHMANN_JSON_VERSION_MAJOR == 3 && NLOHMANN_JSON_VERSION_MINOR == 11,
              "json_sax.h drives nlohmann_json 3.11's parser: check it against this "
              "version before changing this line");

// The lexer, the parser's per-byte loop, is compiled in a translation unit
// of its own (json_lexer.cpp): beside a handler, the compiler inlined less
// of it, at a cost of 10% more instructions in its string loop.
extern template class nlohmann::detail::lexer<nlohmann::json, ParserInput>;

// Parses the first JSON value in `input`, handing its events to `handler`,
// an object with the member functions of the library's SAX interface
// (called directly: it need not derive from nlohmann::json_sax). Whatever
// follows that value is ignored. Returns false when the handler stopped the
// parse, as parse_error() does by returning false. FileError from `input`
// passes through; a UTF-8 byte-order mark at the start is skipped.
template <typename Handler>
bool parse_json(ParserInput input, Handler& handler) {
  using Parser = nlohmann::detail::parser<nlohmann::json, ParserInput>;
  return Parser(std::move(input), /*cb=*/nullptr, /*allow_exceptions_=*/true,
                /*skip_comments=*/false)
      .sax_parse(&handler, /*strict=*/false);
}

#endif  // HOTKEY_LISTER_LISTING_JSON_SAX_H_
