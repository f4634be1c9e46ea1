// The application's settings and user defaults through the file layer, and
// the option lookup that reads the settings before the options INI.
#include "platform/app_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/run_vantor.h"
#include "foundation/file_layer.h"
#include "foundation/ini_file.h"
#include "platform/ios_options.h"
#include "runner/engine_hooks.h"

namespace { namespace VANTOR_UNITY_ID {

// The options hook in the test below is a lambda without captures, so it reaches its INI through
// this pointer.
IniFile* g_testOptions = nullptr;

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform_SetBundleDirectory(folder.File("bundle"));
    Platform_SetSaveDirectory(folder.File("save") + "/");
    // The directories have just changed, so values read from earlier ones must be dropped before a
    // test asks for any.
    AppSettings_Reload();
    UserDefaults_Reload();
  }
  void TearDown() override {
    AppSettings_Reload();
    UserDefaults_Reload();
    Platform_SetSaveDirectory("");
    Engine_RegisterHooks();
  }
  // Call it before the test's first settings query. SetUp reloads before the file exists, and the
  // test finds the values without another reload, so the file is read when a setting is first
  // asked for.
  void WriteBundleFile(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(folder.File("bundle"));
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // anything reads it.
    std::ofstream(folder.File("bundle/" + name)) << text;
  }
  // As a member it exists before SetUp and is destroyed after TearDown, so the directories are
  // still there while the state is put back.
  CTempFolder folder;
};

TEST_F(AppSettingsTest, SettingsComeFromTheBundleFileAndDefaultsPersistInTheSaveArea) {
  WriteBundleFile("app_settings.ini",
                  "[Settings]\nZTHostIP = 10.0.0.2\nUISupportedInterfaceOrientations = "
                  "UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight\n");
  std::string value;
  ASSERT_TRUE(AppSettings_Get("ZTHostIP", value));
  EXPECT_EQ(value, "10.0.0.2");
  EXPECT_FALSE(AppSettings_Has("ZTTargetRunner"));
  // The comma and the space between the names belong to neither entry.
  EXPECT_EQ(AppSettings_GetList("UISupportedInterfaceOrientations"),
            (std::vector<std::string>{"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}));

  EXPECT_FALSE(UserDefaults_Get("host_port_preference", value));
  UserDefaults_Set("host_port_preference", "51268");
  ASSERT_TRUE(UserDefaults_Synchronize());
  EXPECT_TRUE(std::filesystem::exists(folder.File("save/user_defaults.ini")));
  // Drops the values in memory, so the next lookup shows that Synchronize really wrote the file.
  UserDefaults_Reload();
  ASSERT_TRUE(UserDefaults_Get("host_port_preference", value));
  EXPECT_EQ(value, "51268");
  // Defaults never land in the bundle, and the settings are not defaults.
  EXPECT_FALSE(std::filesystem::exists(folder.File("bundle/user_defaults.ini")));
  EXPECT_FALSE(UserDefaults_Get("ZTHostIP", value));
}

TEST_F(AppSettingsTest, GetOptionPrefersNonEmptySettingsThenTheIniWithOnePairOfQuotesStripped) {
  AppSettings_SetText("[Settings]\nFromSettings = yes\nEmptySetting = \"\"\nBoth = settings\n");
  // Static, because the hook hands out a pointer to it and must not be left with a dead local;
  // InitEmpty sets its contents up for this run.
  static IniFile options;
  options.InitEmpty();
  // Stored texts as the INI holds them (the reader already strips quotes that open a value).
  options.WriteString("iOS", "EmptySetting", "ini");
  options.WriteString("iOS", "Both", "ini");
  options.WriteString("iOS", "Quoted", "\"inside\"");
  // A single quote is the first and the last character at once. It is kept, so stripping needs at
  // least two characters: the two-quote text becomes empty, and the doubly quoted x loses one pair
  // and keeps the other.
  options.WriteString("iOS", "LoneQuote", "\"");
  options.WriteString("iOS", "TwoQuotes", "\"\"");
  options.WriteString("iOS", "HalfQuoted", "\"open");
  options.WriteString("iOS", "DoubleQuoted", "\"\"x\"\"");
  // Lookups read the iOS section, so this key must not be found.
  options.WriteString("Other", "OtherSection", "no");
  g_testOptions = &options;
  IOS_SetOptionsIniHook([] { return g_testOptions; });

  struct SCase {
    const char* key;
    bool found;
    const char* value;
  } const cases[] = {
      {"FromSettings", true, "yes"},  {"EmptySetting", true, "ini"},   {"Both", true, "settings"},
      {"Quoted", true, "inside"},     {"LoneQuote", true, "\""},       {"TwoQuotes", true, ""},
      {"HalfQuoted", true, "\"open"}, {"DoubleQuoted", true, "\"x\""}, {"OtherSection", false, ""},
      {"Missing", false, ""},
  };
  for (const SCase& c : cases) {
    // Filled beforehand so that an empty answer, as for TwoQuotes, shows that the lookup wrote to
    // it.
    std::string value = "unchanged";
    EXPECT_EQ(IOS_GetOption(c.key, value), c.found) << c.key;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.key;
    }
  }

  // Without an options INI an empty setting is still an answer, a missing one is not.
  IOS_SetOptionsIniHook(nullptr);
  std::string value = "x";
  EXPECT_TRUE(IOS_GetOption("EmptySetting", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(IOS_GetOption("Quoted", value));
}

}  }  // namespace
