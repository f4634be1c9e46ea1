// The bridge between extension functions and the application's extension
// classes (the host's class registry): one instance of each class the
// settings name ("ZTNumExtensionClasses", "ZTExtensionClass%d"), method
// search by external name, argument count and kinds, argument and result
// conversion by type code, and messages sent to every instance that
// answers them. Failures are lines on the platform log. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extensions/extension_packages.h"
#include "host/class_registry.h"

// What the bridge needs of the platform: a settings key (settings first, then
// the options INI's "iOS" section; false when absent) and the launch options
// handed to onLaunch: (null when none). Unset: no settings, no options.
struct SExtensionSettingsHooks {
  bool (*getOption)(const char* key, std::string& value) = nullptr;
  const void* (*launchOptions)() = nullptr;
};
void Extension_SetSettingsHooks(SExtensionSettingsHooks hooks);

// Creates the instances of the classes the settings name and sends each
// onLaunch: and Init. Replaces any list made before.
void SetupExtensions();
// Drops the instance list (none: every call logs that there are no extensions).
void Extension_ClearInstances();
// The instance list; null when SetupExtensions made none.
const std::vector<std::unique_ptr<CHostObject>>* Extension_Instances();

constexpr int32_t kExtensionSlots = 17;

// Calls one extension function on the first instance of className: the
// method whose selector begins with externalName, that takes count
// parameters and whose parameters fit the declared kinds (1: "*" or "@",
// else neither). Text slot k (null: empty) and real slot k are argument k.
// outReal and outText receive the result by its type code; both stay as
// they were when nothing is called.
void CallExtensionMethod(const char* className, const char* externalName, int32_t id, int32_t count,
                         const char* const* texts, const double* reals, const int32_t* declaredTypes,
                         double& outReal, ExtensionText& outText);

// A method found by prefix and parameter count without the kind check, with
// its target; Invoke is a no-op answering nothing when not found.
struct SExtensionInvocation {
  CHostObject* target = nullptr;
  const SHostMethod* method = nullptr;
  explicit operator bool() const { return target != nullptr && method != nullptr; }
  SHostValue Invoke(const std::vector<SHostValue>& arguments) const;
};
SExtensionInvocation FindExtensionInvocation(const char* className, const char* prefix, int32_t count);

// Writes a formatted line (its first 1,023 bytes) on the platform log.
void Extension_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sends the message to every instance, in list order, that answers the
// selector; nothing without a list.
void Extension_SendMessage(const char* selector, const std::vector<SHostValue>& arguments = {});

// Argument conversions from a real by type code: truncation toward zero,
// saturating at the code's range, NaN giving 0.
SHostValue Extension_ConvertReal(const std::string& code, double value);
