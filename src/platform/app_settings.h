// The application's settings, in two files of the file layer:
//  - app_settings.ini in the bundle, section [Settings]: the keys the
//    application ships with (allowed orientations, the IDE host and port, the
//    target-runner key, extension classes, push notifications, the version);
//  - user_defaults.ini in the save area, section [UserDefaults]: the values
//    the application writes for itself (the IDE host and port it last used).
// The README lists the keys. Main thread only.
#pragma once

#include <string>
#include <vector>

constexpr const char* kAppSettingsFile = "app_settings.ini";
constexpr const char* kAppSettingsSection = "Settings";
constexpr const char* kUserDefaultsFile = "user_defaults.ini";
constexpr const char* kUserDefaultsSection = "UserDefaults";

// A key of the bundle's settings; false when the file or the key is missing.
// The file is read on first use and kept until AppSettings_Reload.
bool AppSettings_Get(const char* key, std::string& value);
bool AppSettings_Has(const char* key);
// A list value: the items of the key's text separated by blanks or commas.
std::vector<std::string> AppSettings_GetList(const char* key);
// Forgets the read settings (a new bundle, tests); the next use reads the file again.
void AppSettings_Reload();
// Replaces the settings with the text of a settings file (tests).
void AppSettings_SetText(const char* text);

// A user default; false when it was never written.
bool UserDefaults_Get(const char* key, std::string& value);
void UserDefaults_Set(const char* key, const char* value);
// Writes the user defaults to their file in the save area; false when that failed.
bool UserDefaults_Synchronize();
// Forgets the defaults read; the next use reads the file again.
void UserDefaults_Reload();
