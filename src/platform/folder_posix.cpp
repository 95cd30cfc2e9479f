#include "platform/folder.h"

#include <system_error>

#include "platform/file.h"

namespace fs = std::filesystem;

PathKind path_kind(const fs::path& path, std::string* reason) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error) {
    *reason = error.message();
    return PathKind::unusable;
  }
  return fs::is_directory(status) ? PathKind::folder : PathKind::other;
}

void list_folder(const fs::path& folder,
                 const std::function<void(const fs::path& name)>& visit) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    visit(entry->path().filename());
  }
  if (error) throw FileError(error.message());
}
