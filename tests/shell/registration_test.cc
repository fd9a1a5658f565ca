// Registration into the component registry file and back out of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "errors/class_ids.h"
#include "shell/entry_points.h"
#include "shell/registration.h"
#include "shell/registry_file.h"
#include "shell_test_util.h"

namespace kolvat::test {
namespace {

// Joins the class key the way the registry file spells it, so a key and a value that name the same
// class share the GuidToString form.
std::string Clsid(const CLSID& c) { return "CLSID\\" + GuidToString(c); }

TEST(Registration, WritesEveryEntryOfBothClassesAndTheLibrary) {
  // This has to come before DllRegisterServer: it points KOLVAT_REGISTRY at a file in an empty
  // folder, and registration would otherwise write to the user's own registry.
  PrivateRegistry registry("register");
  ASSERT_EQ(DllRegisterServer(), S_OK);
  RegistryFile file;
  ASSERT_EQ(file.Load(registry.Path()), S_OK);
  const std::string module = ModulePath();
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(module.front(), '/');

  const std::string app = GuidToString(APPID_KolvatWMVFile);
  const std::string lib = GuidToString(LIBID_KolvatWMVFileLib);
  const std::string file1 = Clsid(CLSID_WMVFile), manager = Clsid(CLSID_KolvatProfileManager);
  // A row is a key, a value name and the expected text, where "@" names the key's own value.
  // Subkeys are joined with a backslash.
  struct Case {
    std::string key, name, value;
  } cases[] = {
      {"AppID\\" + app, "@", "KolvatWMVFile"},
      {"AppID\\KolvatWMVFile.DLL", "AppID", app},
      {"KolvatWMVFile.WMVFile.1", "@", "WMVFile Class"},
      {"KolvatWMVFile.WMVFile.1\\CLSID", "@", GuidToString(CLSID_WMVFile)},
      {"KolvatWMVFile.WMVFile", "@", "WMVFile Class"},
      {"KolvatWMVFile.WMVFile\\CurVer", "@", "KolvatWMVFile.WMVFile.1"},
      {"KolvatWMVFile.KolvatProfileManager.1", "@", "KolvatProfileManager Class"},
      {"KolvatWMVFile.KolvatProfileManager\\CurVer", "@", "KolvatWMVFile.KolvatProfileManager.1"},
      {file1, "@", "WMVFile Class"},
      {file1, "AppID", app},
      {file1 + "\\ProgID", "@", "KolvatWMVFile.WMVFile.1"},
      {file1 + "\\VersionIndependentProgID", "@", "KolvatWMVFile.WMVFile"},
      {file1 + "\\Programmable", "@", ""},
      {file1 + "\\InprocServer32", "@", module},
      {file1 + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {file1 + "\\TypeLib", "@", lib},
      {manager + "\\ProgID", "@", "KolvatWMVFile.KolvatProfileManager.1"},
      {manager + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {manager + "\\TypeLib", "@", lib},
      {"TypeLib\\" + lib + "\\1.0", "@", "KolvatWMVFile 1.0 Type Library"},
      {"TypeLib\\" + lib + "\\1.0\\1033\\linux", "@", module},
      {"Interface\\" + GuidToString(IID_IWMVFile) + "\\TypeLib", "@", lib},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the trace tells which row
  // failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.name);
    EXPECT_EQ(file.Find(c.key, c.name), c.value);
  }
  // The profile manager comes first, as in the object map.
  const std::string text = registry.Read();
  // A tab follows a key but not a value, so ".1\t" finds the entry of the key itself and neither
  // its CLSID subkey nor the CurVer line that holds the same text. A missing manager entry gives
  // npos, the largest position, and fails the comparison.
  EXPECT_LT(text.find("KolvatWMVFile.KolvatProfileManager.1\t"), text.find("KolvatWMVFile.WMVFile.1\t"));
}

TEST(Registration, UnregisteringGivesBackTheFileByteForByte) {
  PrivateRegistry registry("unregister");
  // A remark, another program's entry and a line that is no entry at all: three kinds of text that
  // registration must carry through untouched.
  const std::string before = "# other tools\nSomeApp.Thing\t@\tkept value\nOdd line without tabs\n";
  registry.Write(before);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  ASSERT_EQ(DllRegisterServer(), S_OK);  // twice changes nothing more
  const std::string registered = registry.Read();
  // rfind with position 0 can match only at the start, so this asks whether the old text still
  // leads the file.
  EXPECT_EQ(registered.rfind(before, 0), 0u);
  // The first and last match are the same place when the second registration replaced the entry
  // instead of appending another.
  EXPECT_EQ(registered.find("KolvatWMVFile.WMVFile.1\t@"), registered.rfind("KolvatWMVFile.WMVFile.1\t@"));
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(registry.Read(), before);
  ASSERT_EQ(DllUnregisterServer(), S_OK);  // nothing left to remove
  EXPECT_EQ(registry.Read(), before);
}

TEST(Registration, TheRegistryFolderIsMadeWhenMissing) {
  PrivateRegistry registry("folder");
  // Two folder levels are missing here. Path and library are passed in directly, so neither the
  // environment nor the module's real location takes part, and the library need not exist.
  std::string nested = registry.Path() + ".d/deeper/registry";
  ASSERT_EQ(RegisterServer(nested, "/opt/x/libkolvatwmv.so.1"), S_OK);
  RegistryFile file;
  ASSERT_EQ(file.Load(nested), S_OK);
  EXPECT_EQ(file.Find(Clsid(CLSID_WMVFile) + "\\InprocServer32", "@"), "/opt/x/libkolvatwmv.so.1");
}

TEST(RegistryFile, KeysIgnoreCaseValuesKeepEscapesForeignLinesStay) {
  PrivateRegistry registry("file");
  registry.Write("foreign\tline\twith\ttabs\nA\\B\t@\tone\n");
  RegistryFile file;
  ASSERT_EQ(file.Load(registry.Path()), S_OK);
  EXPECT_EQ(file.Find("a\\b", "@"), "one");
  // The key differs from "A\B" in case only and must replace its value. The new value holds a tab,
  // a newline and a backslash, which would break the line format if written raw.
  file.Set({"a\\B", "@", "tab\there, line\nbreak, back\\slash"});
  file.Set({"New", "Name", "x"});
  ASSERT_EQ(file.Save(), S_OK);
  // A second object reads the saved file, so the checks below see what reached the disk and not
  // what the first one held in memory.
  RegistryFile again;
  ASSERT_EQ(again.Load(registry.Path()), S_OK);
  EXPECT_EQ(again.Find("A\\B", "@"), "tab\there, line\nbreak, back\\slash");
  EXPECT_EQ(again.Find("new", "name"), "x");
  EXPECT_EQ(registry.Read().rfind("foreign\tline\twith\ttabs\n", 0), 0u);
  EXPECT_TRUE(again.Remove("NEW", "NAME"));
  EXPECT_FALSE(again.Remove("NEW", "NAME"));
}

TEST(RegistryFile, ThePathFollowsTheEnvironment) {
  PrivateRegistry registry("env");
  EXPECT_EQ(RegistryFile::DefaultPath(), registry.Path());
  // The override must go before the fallbacks can be seen. PrivateRegistry's destructor restores
  // the earlier value.
  unsetenv("KOLVAT_REGISTRY");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv and unsetenv may invalidate the pointer that getenv gave; afterwards xdg
  // serves just as a flag for whether to restore.
  std::string oldXdg = xdg ? xdg : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(RegistryFile::DefaultPath(), "/tmp/cfg/kolvatwmv/registry");
  unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  EXPECT_EQ(RegistryFile::DefaultPath(), std::string(home ? home : ".") + "/.config/kolvatwmv/registry");
  if (xdg) setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
}

TEST(RegistryFile, AnUnreadableRegistryFailsRegistration) {
  PrivateRegistry registry("unreadable");
  // A folder where the file should be cannot be read nor replaced.
  std::filesystem::create_directories(registry.Path());
  EXPECT_TRUE(FAILED(DllRegisterServer()));
  EXPECT_TRUE(FAILED(DllUnregisterServer()));
}

}  // namespace
}  // namespace kolvat::test
