#include "platform/file.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

bool file_identity(const fs::path& path, bool follow, FileId* id) {
  struct stat st;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
    return false;
  *id = FileId{static_cast<std::uint64_t>(st.st_dev),
               static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

bool file_name_to_utf8(const fs::path& name, std::string* utf8) {
  // Names are bytes here, shown as they are.
  *utf8 = name.native();
  return true;
}

void avoid_device_name(std::string&) {
  // Only Windows reserves device names in every folder.
}
