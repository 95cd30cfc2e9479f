#include "platform/file.h"

namespace fs = std::filesystem;

bool file_name_to_utf8(const fs::path& name, std::string* utf8) {
  // Names are bytes here, shown as they are.
  *utf8 = name.native();
  return true;
}

void avoid_device_name(std::string&) {
  // Only Windows reserves device names in every folder.
}
