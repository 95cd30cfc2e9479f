/*
 * Runs folder listing and path classification against real temporary trees. The listing tests go
 * through `listed`, which opens a folder, walks it and returns sorted names, so a failure to open
 * or to list reaches the test as FileError. The path tests compare both the kind and the reason
 * text.
 */
#include "platform/folder.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> listed(const fs::path& folder) {
  std::vector<std::string> names;
  list_folder(open_folder(folder), [&names](const fs::path& name, EntryKind) {
    EXPECT_EQ(name, name.filename()) << "a name, not a path";
    names.push_back(name.u8string());
  });
  // The system's order is not fixed, so names are sorted before they are compared; "." sorts
  // before letters, which puts ".hidden" first.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ListFolder, EachEntryOnceOneLevelDeep) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", "{}");
  write_file(dir.path() / ".hidden", "");
  fs::create_directory(dir.path() / "sub");
  write_file(dir.path() / "sub" / "inner.vtube.json", "{}");
  EXPECT_EQ(listed(dir.path()),
            (std::vector<std::string>{".hidden", "fox.vtube.json", "sub"}));
  TempDir empty;
  EXPECT_EQ(listed(empty.path()), std::vector<std::string>{});
}

TEST(ListFolder, WhatCannotBeListedThrows) {
  TempDir dir;
  write_file(dir.path() / "file.txt", "");
  // One name leads nowhere and the other is a regular file: open_folder must refuse both.
  for (const char* name : {"absent", "file.txt"}) {
    EXPECT_THROW(listed(dir.path() / name), FileError) << name;
  }
}

// Past 260 characters a folder is still itself: never the working folder
// or any other.
TEST(ListFolder, FolderWithALongPath) {
  TempDir dir;
  // Shows up in the result if a shortened path lands on the outer folder.
  write_file(dir.path() / "decoy.vtube.json", "{}");
  fs::path deep = make_deep_folder(dir.path(), 331);
  ASSERT_GE(deep.native().size(), 331u);
  // Written through the prefix, so no limit of the test's own gets in.
  fs::path file = kWindows ? "\\\\?\\" : "";
  file += deep.native();
  write_file(file / "fox.vtube.json", "{}");
  EXPECT_EQ(listed(deep), std::vector<std::string>{"fox.vtube.json"});
  std::string reason;
  EXPECT_EQ(path_kind(deep, &reason), PathKind::folder) << reason;
}

TEST(PathKind, FoldersFilesAndPathsThatLeadNowhere) {
  TempDir dir;
  write_file(dir.path() / "file.txt", "");
  fs::create_directory(dir.path() / "sub");
  struct Case {
    std::string name;
    PathKind kind;
    std::string reason;
  };
  const std::string missing = "No such file or directory";
  for (const Case& c : std::vector<Case>{
           {"sub", PathKind::folder, ""},
           {"file.txt", PathKind::other, ""},
           {"absent", PathKind::unusable, missing},
           {"absent/deeper", PathKind::unusable, missing},
           {"file.txt/inner", PathKind::unusable, kWindows ? missing : "Not a directory"},
       }) {
    // Fresh for each case: path_kind leaves it untouched on success, so the first two cases expect
    // it empty.
    std::string reason;
    EXPECT_EQ(path_kind(dir.path() / fs::u8path(c.name), &reason), c.kind) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
  }
}

}  // namespace
