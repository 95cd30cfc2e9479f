// bench-simd: where a SIMD JSON parser stands. It walks and selects the
// working folder's entries as the floor does, loads each selected file
// whole into memory (as that parser needs) and takes out what the tool
// keeps, in one pass through the parser's on-demand interface: the title,
// and each hotkey's name, action and string triggers, the triggers of an
// object in the order of their keys. It writes nothing, and prints how many
// hotkeys it kept, so the extraction cannot be left out.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "driver/walk.h"

namespace {

namespace fs = std::filesystem;
namespace ondemand = simdjson::ondemand;

struct Hotkey {
  std::string name;
  std::string action;
  std::vector<std::string> triggers;
};

struct Extracted {
  std::string title = "Unknown";
  std::vector<Hotkey> hotkeys;
};

bool get_string(ondemand::value value, std::string* out) {
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) return false;
  out->assign(text);
  return true;
}

void add_triggers(ondemand::value triggers, std::vector<std::string>* out) {
  std::string_view text;
  ondemand::object object;
  ondemand::array array;
  if (triggers.type() == ondemand::json_type::object &&
      triggers.get(object) == simdjson::SUCCESS) {
    std::vector<std::pair<std::string, std::string>> members;
    for (auto member : object) {
      std::string_view key = member.unescaped_key();
      if (member.value().get(text) == simdjson::SUCCESS) members.emplace_back(key, text);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& member : members) out->push_back(std::move(member.second));
  } else if (triggers.type() == ondemand::json_type::array &&
             triggers.get(array) == simdjson::SUCCESS) {
    for (auto value : array)
      if (value.get(text) == simdjson::SUCCESS) out->emplace_back(text);
  }
}

void add_hotkeys(ondemand::array entries, std::vector<Hotkey>* out) {
  for (auto entry : entries) {
    ondemand::object object;
    if (entry.get(object) != simdjson::SUCCESS) continue;
    Hotkey hotkey;
    bool named = false;
    bool acted = false;
    for (auto member : object) {
      std::string_view key = member.unescaped_key();
      if (key == "Name") {
        named = get_string(member.value(), &hotkey.name);
      } else if (key == "Action") {
        acted = get_string(member.value(), &hotkey.action);
      } else if (key == "Triggers") {
        hotkey.triggers.clear();
        add_triggers(member.value(), &hotkey.triggers);
      }
    }
    if (named && acted) out->push_back(std::move(hotkey));
  }
}

Extracted extract(ondemand::document& document) {
  Extracted file;
  for (auto member : document.get_object()) {
    std::string_view key = member.unescaped_key();
    if (key == "Name") {
      get_string(member.value(), &file.title);
    } else if (key == "Hotkeys") {
      ondemand::array entries;
      if (member.value().get(entries) == simdjson::SUCCESS)
        add_hotkeys(entries, &file.hotkeys);
    }
  }
  return file;
}

}  // namespace

int main() {
  ondemand::parser parser;
  std::size_t kept = 0;
  int failures = 0;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      if (!is_vtube_file_name(entry.path())) continue;
      try {
        simdjson::padded_string bytes =
            simdjson::padded_string::load(entry.path().string());
        ondemand::document document = parser.iterate(bytes);
        kept += extract(document).hotkeys.size();
      } catch (const simdjson::simdjson_error& e) {
        std::cerr << "bench-simd: cannot read " << entry.path().filename().string()
                  << ": " << e.what() << '\n';
        ++failures;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "bench-simd: " << e.what() << '\n';
    return 1;
  }
  std::cout << kept << " hotkeys\n";
  return failures == 0 ? 0 : 1;
}
