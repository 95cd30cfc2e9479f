/*
 * Parses the document only for the exception it may throw, and discards the value.
 */
#include "json_reason.h"

#include <nlohmann/json.hpp>

std::string json_library_reason(const std::string& document) {
  try {
    nlohmann::json value = nlohmann::json::parse(document);
    static_cast<void>(value);
  } catch (const nlohmann::json::exception& e) {
    std::string message = e.what();
    std::size_t end = message.find("] ");
    // The first "] " ends the prefix, so any later one stays; a message without it is returned
    // whole.
    return end == std::string::npos ? message : message.substr(end + 2);
  }
  return "";
}
