/*
 * Parses the bytes into one JSON value and turns it into a Listing. Refusals are tested first,
 * from empty input to a top-level Name that is not a string, and return early with listed still
 * false. Only then are hotkeys grouped by action, with error lines gathered on the way, and the
 * groups rendered.
 */
#include "reference_reader.h"

#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// One accepted hotkey entry.
struct Entry {
  std::string name;
  std::string action;
  std::vector<std::string> triggers;
};

// Filled in document order, so its iteration order is the one the report's
// sections must follow.
using EntriesByAction = std::unordered_map<std::string, std::vector<Entry>>;

std::string without_id(const std::string& message) {
  std::size_t end = message.find("] ");
  return message.rfind("[json.exception.", 0) == 0 && end != std::string::npos
             ? message.substr(end + 2)
             : message;
}

// "null", "a number", "an array", ...: a value's kind as the tool's
// messages name it.
std::string kind_of(const json& value) {
  std::string kind = value.type_name();
  if (value.is_null()) return kind;
  return (kind[0] == 'a' || kind[0] == 'o' ? "an " : "a ") + kind;
}

// A member that is missing counts as one that is not a string.
bool has_string(const json& entry, const char* key) {
  return entry.contains(key) && entry.at(key).is_string();
}

void take_entry(const json& entry, EntriesByAction& groups, std::string& errors) {
  if (!entry.is_object()) {
    errors += "Error: Hotkey is not an object!\n";
    return;
  }
  // Name is tested before Action and the first failure returns, so {"Name": 1, "Action": 2} yields
  // one line, not two.
  if (!has_string(entry, "Name")) {
    errors += "Error: Hotkey Name is not a string!\n";
    return;
  }
  if (!has_string(entry, "Action")) {
    errors += "Error: Hotkey Action is not a string!\n";
    return;
  }
  Entry hotkey{
      entry.at("Name").get<std::string>(), entry.at("Action").get<std::string>(), {}};
  if (entry.contains("Triggers")) {
    // items() visits an object's members in key order ("k10" before "k2"), takes a lone string as
    // one item and finds none in null.
    for (const auto& item : entry.at("Triggers").items()) {
      if (item.value().is_string()) {
        hotkey.triggers.push_back(item.value().get<std::string>());
      } else {
        errors += "Error: Trigger is not a string!\n";
      }
    }
  }
  groups[hotkey.action].push_back(std::move(hotkey));
}

std::string joined(const std::vector<std::string>& triggers) {
  std::string text;
  for (const std::string& trigger : triggers) {
    // Tests the text so far, not the position: "", "B" gives "B", while "A", "", "B" keeps two
    // blanks between A and B.
    if (!text.empty()) text += ' ';
    text += trigger;
  }
  return text;
}

std::string render(const std::string& title, const EntriesByAction& groups) {
  std::string text = "# " + title + "\n\n";
  for (const auto& [action, entries] : groups) {
    text += "## " + action + "\n\n| Name | Trigger |\n|:---:|:---:|\n";
    for (const Entry& entry : entries) {
      text += "| " + entry.name + " | " + joined(entry.triggers) + " |\n";
    }
    text += "\n";
  }
  return text;
}

bool unfit_for_file_name(char c) {
  if (c == '/' || c == '\\' || c == '\0') return true;
#ifdef _WIN32
  // Without the cast, bytes of a multi-byte UTF-8 character would be negative where char is
  // signed, and so be replaced too.
  if (static_cast<unsigned char>(c) < 0x20) return true;
  return std::string(":<>\"|?*").find(c) != std::string::npos;
#else
  return false;
#endif
}

std::string report_name(std::string title) {
  for (char& c : title) {
    if (unfit_for_file_name(c)) c = '_';
  }
  return title + "_Hotkeys_List.md";
}

// Nothing but JSON's blank space, after a UTF-8 byte-order mark if any.
bool is_empty_text(const std::string& bytes) {
  std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  return bytes.find_first_not_of(" \t\n\r", start) == std::string::npos;
}

}  // namespace

Listing reference_listing(const std::string& bytes) {
  Listing listing;
  if (is_empty_text(bytes)) {
    listing.failure = "the file is empty";
    return listing;
  }
  json document;
  // Extraction stops after the first value, so text behind it is ignored, where json::parse would
  // throw.
  std::istringstream in(bytes);
  try {
    in >> document;
  } catch (const json::exception& e) {
    listing.failure = without_id(e.what());
    return listing;
  }
  if (!document.is_object()) {
    listing.failure = "the top-level value is " + kind_of(document) + ", not an object";
    return listing;
  }
  // Must come before value() below, which throws on a Name of another type, and does so outside
  // the try.
  if (document.contains("Name") && !document.at("Name").is_string()) {
    listing.failure =
        "the top-level \"Name\" is " + kind_of(document.at("Name")) + ", not a string";
    return listing;
  }
  std::string title = document.value("Name", "Unknown");
  EntriesByAction groups;
  if (document.contains("Hotkeys")) {
    // A number or string here is walked as a single entry and earns the not-an-object line; null
    // has no entries.
    for (const json& entry : document.at("Hotkeys")) {
      take_entry(entry, groups, listing.errors);
    }
  }
  listing.listed = true;
  listing.report_text = render(title, groups);
  listing.report_name = report_name(title);
  return listing;
}
