#include "reference_reader.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "listing/hotkey_list.h"
#include "platform/file.h"

using json = nlohmann::json;

namespace {

std::string without_id(const std::string& message) {
  std::size_t end = message.find("] ");
  return message.rfind("[json.exception.", 0) == 0 && end != std::string::npos
             ? message.substr(end + 2)
             : message;
}

void walk_hotkeys(const json& hotkeys, ReferenceRead& read) {
  for (const json& entry : hotkeys) {
    if (!entry.is_object()) {
      read.errors += "Error: Hotkey is not an object!\n";
      continue;
    }
    auto name = entry.find("Name");
    if (name == entry.end() || !name->is_string()) {
      read.errors += "Error: Hotkey Name is not a string!\n";
      continue;
    }
    auto action = entry.find("Action");
    if (action == entry.end() || !action->is_string()) {
      read.errors += "Error: Hotkey Action is not a string!\n";
      continue;
    }
    Hotkey hotkey{name->get<std::string>(), action->get<std::string>(), {}};
    auto triggers = entry.find("Triggers");
    if (triggers != entry.end()) {
      for (const auto& item : triggers->items()) {
        if (item.value().is_string()) {
          hotkey.triggers.push_back(item.value().get<std::string>());
        } else {
          read.errors += "Error: Trigger is not a string!\n";
        }
      }
    }
    read.file.hotkeys.push_back(std::move(hotkey));
  }
}

}  // namespace

ReferenceRead reference_read(const std::string& bytes) {
  ReferenceRead read;
  json document;
  std::istringstream in(bytes);
  try {
    in >> document;
  } catch (const json::exception& e) {
    read.parse_error = without_id(e.what());
    return read;
  }
  read.parsed = true;
  if (!document.is_object()) return read;
  auto title = document.find("Name");
  if (title != document.end() && !title->is_string()) return read;
  read.listable = true;
  read.file.title = title == document.end() ? "Unknown" : title->get<std::string>();
  auto hotkeys = document.find("Hotkeys");
  if (hotkeys != document.end()) walk_hotkeys(*hotkeys, read);
  return read;
}

std::string check_one_file(const std::string& bytes) {
  // The tool's own path for one file, in memory: read, group, render, name.
  HotkeyList list;
  std::istringstream in(bytes);
  std::string errors, out;
  Messages messages = messages_into(&out, &errors);
  std::string failure;
  bool listed = true;
  try {
    list = read_hotkey_list(
        in, [&messages](HotkeyProblem problem) { report_problem(messages, problem); });
  } catch (const VtubeFileError& e) {
    listed = false;
    failure = e.what();
  }
  finish_run(messages);

  ReferenceRead reference = reference_read(bytes);
  if (listed != reference.listable) {
    return "listed: " + std::to_string(listed) +
           ", reference: " + std::to_string(reference.listable) + " (" + failure + ")";
  }
  if (!reference.parsed && failure != reference.parse_error) {
    return "parse error \"" + failure + "\", reference \"" + reference.parse_error + "\"";
  }
  if (!listed) {
    return errors.empty() ? "" : "error lines for a file that failed";
  }
  if (errors != reference.errors) {
    return "error lines differ:\n" + errors + "reference:\n" + reference.errors;
  }
  std::string text = render_text(list);
  if (text != render_text(reference.file)) return "report text differs";
  if (text.compare(0, list.title.size() + 4, "# " + list.title + "\n\n") != 0) {
    return "report does not start with its title";
  }

  std::string name = hotkey_list_file_name(list.title).u8string();
  const std::string suffix = "_Hotkeys_List.md";
  if (name.size() != list.title.size() + suffix.size() ||
      name.compare(list.title.size(), suffix.size(), suffix) != 0) {
    return "report name does not end in the suffix";
  }
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0' || is_reserved_in_file_name(c)) {
      return "report name has a path character";
    }
  }
  return "";
}
