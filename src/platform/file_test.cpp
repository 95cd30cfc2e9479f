#include "platform/file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct DeviceCase {
  std::string name;
  bool device;
  std::string windows_name;  // after avoid_device_name on Windows
};

const std::vector<DeviceCase>& device_cases() {
  static const std::vector<DeviceCase> cases = {
      // The part before the first dot decides, whatever follows.
      {"aux.txt_Hotkeys_List.md", true, "aux_.txt_Hotkeys_List.md"},
      {"nul.x_Hotkeys_List.md", true, "nul_.x_Hotkeys_List.md"},
      {"con._Hotkeys_List.md", true, "con_._Hotkeys_List.md"},
      {"Prn.a.b", true, "Prn_.a.b"},
      {"AUX", true, "AUX_"},
      // Any case; trailing spaces do not count, and stay.
      {"cOn.md", true, "cOn_.md"},
      {"aux  .md", true, "aux  _.md"},
      {"NUL ", true, "NUL _"},
      // The ports, 0 to 9 and the superscript digits one to three.
      {"COM0.md", true, "COM0_.md"},
      {"com9.md", true, "com9_.md"},
      {"Lpt1.md", true, "Lpt1_.md"},
      {"LPT5", true, "LPT5_"},
      {"COM\xC2\xB9.md", true, "COM\xC2\xB9_.md"},
      {"lpt\xC2\xB2.md", true, "lpt\xC2\xB2_.md"},
      {"LPT\xC2\xB3.md", true, "LPT\xC2\xB3_.md"},
      // Not devices.
      {"Fox_Hotkeys_List.md", false, "Fox_Hotkeys_List.md"},
      {"aux_Hotkeys_List.md", false, "aux_Hotkeys_List.md"},
      {"auxx.md", false, "auxx.md"},
      {"au.md", false, "au.md"},
      {" aux.md", false, " aux.md"},
      {"aux\t.md", false, "aux\t.md"},
      {"x.aux", false, "x.aux"},
      {".con", false, ".con"},
      {"", false, ""},
      {"COM10.md", false, "COM10.md"},
      {"COM.md", false, "COM.md"},
      {"LPTA.md", false, "LPTA.md"},
      {"CO1.md", false, "CO1.md"},
      {"COM\xC2\xB9\xC2\xB9.md", false, "COM\xC2\xB9\xC2\xB9.md"},
      {"COM\xC2\xB4.md", false, "COM\xC2\xB4.md"},          // an acute accent
      {"COM\xE2\x81\xB4.md", false, "COM\xE2\x81\xB4.md"},  // superscript four
      {"COM\xC2", false, "COM\xC2"},                        // a cut sequence
      // The console's input and output.
      {"CONIN$.x_Hotkeys_List.md", true, "CONIN$_.x_Hotkeys_List.md"},
      {"conout$.txt_Hotkeys_List.md", true, "conout$_.txt_Hotkeys_List.md"},
      {"CONIN$ .v2_Hotkeys_List.md", true, "CONIN$ _.v2_Hotkeys_List.md"},
      {"CONOUT$", true, "CONOUT$_"},
      {"CONIN_.md", false, "CONIN_.md"},
      {"CONIN.md", false, "CONIN.md"},
      {"CONOUT$$.md", false, "CONOUT$$.md"},
  };
  return cases;
}

// Checked on every platform, though only Windows acts on the answer.
TEST(NamesADevice, ThePartBeforeTheFirstDotDecides) {
  for (const DeviceCase& c : device_cases()) {
    EXPECT_EQ(names_a_device(c.name), c.device) << c.name;
  }
}

TEST(AvoidDeviceName, ChangesOnlyDeviceNamesAndOnlyOnWindows) {
  for (const DeviceCase& c : device_cases()) {
    std::string name = c.name;
    avoid_device_name(name);
    EXPECT_EQ(name, kWindows ? c.windows_name : c.name) << c.name;
    if (kWindows) {
      EXPECT_FALSE(names_a_device(name)) << c.name;
    }
  }
}

// The list lands in the folder under a name that avoids the device. On
// Windows the name as it was cannot be written at all.
TEST(AvoidDeviceName, GivesANameAReportCanBeWrittenUnder) {
  for (std::string device_name : {"aux.txt_Hotkeys_List.md", "nul.x_Hotkeys_List.md",
                                  "con._Hotkeys_List.md", "COM1.md", "AUX  .md"}) {
    TempDir dir;
    std::string name = device_name;
    avoid_device_name(name);
    const fs::path path = dir.path() / fs::u8path(name);
    ListWriter file(path);
    file.write("# Fox\n\n");
    file.commit();
    EXPECT_EQ(read_file(path), as_text_file("# Fox\n\n")) << name;
    EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename().u8string(), name);
    if (kWindows) {
      EXPECT_NE(name, device_name);
      ListWriter as_it_was(dir.path() / fs::u8path(device_name));
      as_it_was.write("# Fox\n\n");
      EXPECT_THROW(as_it_was.commit(), FileError) << device_name;
    }
  }
}

// A path in full, made absolute against the working folder; no path at all
// is the working folder itself. On Windows, as Windows shows paths: "."
// and ".." resolved, backslashes alone, a drive alone standing for its
// working folder.
TEST(AbsolutePath, InFullAgainstTheWorkingFolder) {
  TempDir dir;
  const fs::path work = dir.path() / "work";
  fs::create_directory(work);
  InWorkingFolder in(work);
  const fs::path here = fs::current_path();
  struct Case {
    fs::path path, full;
  };
  std::vector<Case> cases = {
      {"", here},
      {"fox.vtube.json", here / "fox.vtube.json"},
      {here / "fox.vtube.json", here / "fox.vtube.json"},
  };
  if (kWindows) {
    const fs::path parent = here.parent_path();
    cases.push_back({"..\\empty", parent / "empty"});
    cases.push_back({"../empty", parent / "empty"});
    cases.push_back({"./models/./../empty", here / "empty"});
    cases.push_back({here.root_name(), here});
    const std::string drive = here.root_name().u8string();
    cases.push_back({fs::u8path(drive + "/x/y"), fs::u8path(drive + "\\x\\y")});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(absolute_path(c.path).native(), c.full.native()) << c.path.u8string();
  }
}

#ifdef _WIN32
// Every path reaches the system in a form it takes at any length: one
// whose absolute form has 248 characters or more as "\\?\" and that
// form, a relative one too (made absolute against the working folder); a
// shorter one stays as it is, and no path at all is ".".
TEST(LongPath, RelativePathsCountInFull) {
  TempDir dir;
  const fs::path deep = make_deep_folder(dir.path(), 240);
  const std::wstring prefix = L"\\\\?\\";
  {
    InWorkingFolder in(deep);
    EXPECT_EQ(long_path(L"Fox_Hotkeys_List.md").native(),
              prefix + deep.native() + L"\\Fox_Hotkeys_List.md");
    EXPECT_EQ(long_path(L"models/../fox.vtube.json").native(),
              prefix + deep.native() + L"\\fox.vtube.json");
    // 248 characters in full, and one fewer.
    EXPECT_EQ(long_path(L"abcdefg").native(), prefix + deep.native() + L"\\abcdefg");
    EXPECT_EQ(long_path(L"abcdef").native(), L"abcdef");
    EXPECT_EQ(long_path(L"").native(), L".");
    const fs::path absolute = deep / L"Fox_Hotkeys_List.md";
    EXPECT_EQ(long_path(absolute).native(), prefix + absolute.native());
    EXPECT_EQ(long_path(prefix + absolute.native()).native(), prefix + absolute.native());
  }
  InWorkingFolder in(dir.path());
  EXPECT_EQ(long_path(L"Fox_Hotkeys_List.md").native(), L"Fox_Hotkeys_List.md");
  EXPECT_EQ(long_path(L"").native(), L".");
  EXPECT_EQ(long_path(L"NUL").native(), L"NUL");
}
#endif

}  // namespace
