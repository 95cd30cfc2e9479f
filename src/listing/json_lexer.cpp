// The JSON library's lexer over a ParserInput, compiled here on its own.
#include "listing/json_sax.h"

template class nlohmann::detail::lexer<nlohmann::json, ParserInput>;
