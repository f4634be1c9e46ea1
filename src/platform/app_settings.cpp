/*
 * Serves string values from two INI documents, the application's settings from the bundle and the
 * user's defaults from the save area. Each is read on first use and then kept in memory until its
 * Reload function drops it. Changes to the defaults stay in memory until UserDefaults_Synchronize
 * writes them out; the settings are never written.
 */
#include "platform/app_settings.h"

#include <memory>

#include "foundation/file_layer.h"
#include "foundation/ini_file.h"
#include "foundation/memory.h"

namespace {

std::unique_ptr<IniFile> g_appSettings;
std::unique_ptr<IniFile> g_defaults;

// The document of a file of the bundle or of the save area; empty when there is none.
std::unique_ptr<IniFile> ReadDocument(bool bundle, const char* name) {
  auto document = std::make_unique<IniFile>();
  document->InitEmpty();
  int64_t length = 0;
  // A missing file is no fault: no settings, or nothing written yet.
  const bool exists = bundle ? LoadSave_BundleFileExists(name) : LoadSave_SaveFileExists(name);
  uint8_t* data = !exists ? nullptr
                  : bundle ? LoadSave_ReadBundleFile(name, &length)
                           : LoadSave_ReadSaveFile(name, &length);
  if (data != nullptr) {
    // The file's bytes have no terminator; the std::string copy supplies the one LoadFromString
    // needs.
    document->LoadFromString(std::string(reinterpret_cast<const char*>(data), size_t(length)).c_str());
    MemoryManager::Free(data);
  }
  return document;
}

IniFile& Settings() {
  if (!g_appSettings) g_appSettings = ReadDocument(true, kAppSettingsFile);
  return *g_appSettings;
}

IniFile& Defaults() {
  if (!g_defaults) g_defaults = ReadDocument(false, kUserDefaultsFile);
  return *g_defaults;
}

// On false, value keeps what the caller had in it, so a default can be set beforehand.
bool Lookup(IniFile& document, const char* section, const char* key, std::string& value) {
  if (key == nullptr) return false;
  IniKey* entry = document.FindKey(document.FindSection(section), key);
  if (entry == nullptr) return false;
  value = entry->value;
  return true;
}

}  // namespace

bool AppSettings_Get(const char* key, std::string& value) {
  return Lookup(Settings(), kAppSettingsSection, key, value);
}

bool AppSettings_Has(const char* key) {
  std::string value;
  return AppSettings_Get(key, value);
}

std::vector<std::string> AppSettings_GetList(const char* key) {
  std::vector<std::string> items;
  std::string text;
  if (!AppSettings_Get(key, text)) return items;
  std::string item;
  // The added space ends the last item, which would otherwise be lost. For "a, b" the comma stores
  // "a", the space after it finds an empty item and stores nothing, and the added one stores "b".
  for (char c : text + " ") {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

void AppSettings_Reload() { g_appSettings.reset(); }

// Replaces the settings without touching the file; they hold until AppSettings_Reload.
void AppSettings_SetText(const char* text) {
  g_appSettings = std::make_unique<IniFile>();
  g_appSettings->InitEmpty();
  g_appSettings->LoadFromString(text);
}

bool UserDefaults_Get(const char* key, std::string& value) {
  return Lookup(Defaults(), kUserDefaultsSection, key, value);
}

void UserDefaults_Set(const char* key, const char* value) {
  if (key == nullptr) return;
  // A null value is stored as an empty string, so the key then exists and UserDefaults_Get answers
  // true.
  Defaults().WriteString(kUserDefaultsSection, key, value != nullptr ? value : "");
}

bool UserDefaults_Synchronize() {
  const std::string text = Defaults().Flush();
  return LoadSave_WriteFile(kUserDefaultsFile, text.data(), int64_t(text.size()));
}

// Discards every change not yet synchronized; the next access reads the file again.
void UserDefaults_Reload() { g_defaults.reset(); }
