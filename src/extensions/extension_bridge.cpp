/*
 * Turns the class names in the settings into live host objects and routes extension calls to them.
 * SetupExtensions must run first: it fills g_instances, the list that lookups and messages share,
 * and without it they find no target. A call takes its object from FindTarget, its method from
 * FindMethod and its numbers from Extension_ConvertReal, then goes through Host_Invoke, whose
 * result is sorted into a real or a text. FindExtensionInvocation makes a similar search but hands
 * back object and method for later use, so that pair must not outlive the list.
 */
#include "extensions/extension_bridge.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "host/log.h"

namespace {

SExtensionSettingsHooks g_settings;
// No value and an empty list differ: no value means that no extensions were set up, an empty list
// that classes were asked for but none could be created. The list owns its objects, so resetting
// it ends the life of every pointer taken from it.
std::optional<std::vector<std::unique_ptr<CHostObject>>> g_instances;

// With no hook registered each key reads as absent.
bool GetOption(const char* key, std::string& value) {
  return g_settings.getOption != nullptr && g_settings.getOption(key, value);
}

bool IsTextCode(const std::string& code) { return code == "*" || code == "@"; }

// The first instance of the class named className; logs when there is none.
CHostObject* FindTarget(const char* className, const SHostClass*& cls) {
  if (!g_instances) {
    Extension_Log("Attempting to call extension function without any extensions");
    return nullptr;
  }
  cls = Host_FindClass(className);
  if (cls) {
    // Objects are matched by class pointer. If the settings name a class twice, the earlier object
    // takes all the calls, while the later one still receives messages.
    for (auto& instance : *g_instances) {
      if (instance && instance->hostClass == cls) return instance.get();
    }
  }
  Extension_Log("Unable to find extension class for %s", className ? className : "(null)");
  return nullptr;
}

// The first method of cls taking count parameters whose selector begins with prefix.
template <typename Fits>
const SHostMethod* FindMethod(const SHostClass& cls, const char* prefix, int32_t count, Fits fits) {
  // A null prefix counts as empty and fits any selector. With the prefix "show" both "show:" and
  // "showAll:" fit, so the order of cls.methods decides.
  const char* p = prefix ? prefix : "";
  const size_t length = std::strlen(p);
  for (const SHostMethod& method : cls.methods) {
    // Checked before fits runs, which may therefore index parameterTypes up to count. A negative
    // count equals no size and finds nothing.
    if (int64_t(method.parameterTypes.size()) != count) continue;
    if (method.selector.compare(0, length, p) != 0 || method.selector.size() < length) continue;
    if (fits(method)) return &method;
  }
  return nullptr;
}

template <typename T>
T Saturate(double value) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // The maximum as a double may round up past it: compare against that.
  if (t >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(t);
}

}  // namespace

void Extension_Log(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Host_LogOutput(text);
}

void Extension_SetSettingsHooks(SExtensionSettingsHooks hooks) { g_settings = hooks; }

const std::vector<std::unique_ptr<CHostObject>>* Extension_Instances() {
  return g_instances ? &*g_instances : nullptr;
}

void Extension_ClearInstances() { g_instances.reset(); }

SHostValue Extension_ConvertReal(const std::string& code, double value) {
  SHostValue v;
  v.code = code;
  // The 32 and 64 bit codes saturate: -1.0 as "I" gives 0. The narrower ones saturate to int32_t
  // first and then keep the low 16 or 8 bits, so they wrap: 70000 as "s" gives 4464, 200 as "c"
  // gives -56 and -1 as "S" gives 65535. Any other code sets no number, just the code itself.
  if (code == "d") v.real = value;
  else if (code == "f") v.single = static_cast<float>(value);
  else if (code == "I") v.unsignedInteger = Saturate<uint32_t>(value);
  else if (code == "i") v.integer = Saturate<int32_t>(value);
  else if (code == "l") v.integer = Saturate<int64_t>(value);
  else if (code == "L") v.unsignedInteger = Saturate<uint64_t>(value);
  else if (code == "s") v.integer = int16_t(uint16_t(uint32_t(Saturate<int32_t>(value)) & 0xFFFFu));
  else if (code == "S") v.unsignedInteger = uint32_t(Saturate<int32_t>(value)) & 0xFFFFu;
  else if (code == "c") v.integer = int8_t(uint8_t(uint32_t(Saturate<int32_t>(value)) & 0xFFu));
  else if (code == "C") v.unsignedInteger = uint32_t(Saturate<int32_t>(value)) & 0xFFu;
  return v;
}

void SetupExtensions() {
  // Dropped first, so that the early returns below leave no list instead of the old one.
  g_instances.reset();
  std::string text;
  if (!GetOption("ZTNumExtensionClasses", text)) {
    Extension_Log("Expecting %d extensions", 0);
    return;
  }
  // Text that does not start with a number gives 0 and so counts as no extensions.
  const int n = std::atoi(text.c_str());
  Extension_Log("Expecting %d extensions", n);
  if (n < 1) return;
  g_instances.emplace();
  // Keys count from 0: for n = 2 they are ZTExtensionClass0 and ZTExtensionClass1. A missing or
  // failing class takes no slot, so a list index, as logged below, can be lower than the number in
  // the key.
  for (int i = 0; i < n; ++i) {
    char key[512];
    std::snprintf(key, sizeof key, "ZTExtensionClass%d", i);
    std::string name;
    if (!GetOption(key, name) || name.empty()) continue;
    const SHostClass* cls = Host_FindClass(name.c_str());
    if (!cls) {
      Extension_Log("Unable to create extension class %s", name.c_str());
      continue;
    }
    Extension_Log("Attempting to create extension class %s", name.c_str());
    if (std::unique_ptr<CHostObject> instance = Host_CreateInstance(*cls)) g_instances->push_back(std::move(instance));
  }
  Extension_Log("Created %d classes ", int(g_instances->size()));
  const void* launch = g_settings.launchOptions ? g_settings.launchOptions() : nullptr;
  // A second pass, so that every object exists before the first onLaunch: is sent. Each object
  // gets its onLaunch: before its Init, and both before the next object's turn.
  for (size_t i = 0; i < g_instances->size(); ++i) {
    CHostObject& instance = *(*g_instances)[i];
    if (const SHostMethod* onLaunch = Host_RespondsTo(instance, "onLaunch:")) {
      Extension_Log("Calling onLaunch for extension %d", int(i));
      SHostValue options;
      options.code = "@";
      options.pointer = launch;
      Host_Invoke(instance, *onLaunch, &options);
    }
    if (const SHostMethod* init = Host_RespondsTo(instance, "Init")) {
      Extension_Log("Calling Init for extension %d ", int(i));
      Host_Invoke(instance, *init, nullptr);
    }
  }
  Extension_Log("End SetupExtensions ");
}

void CallExtensionMethod(const char* className, const char* externalName, int32_t, int32_t count,
                         const char* const* texts, const double* reals, const int32_t* declaredTypes,
                         double& outReal, ExtensionText& outText) {
  const SHostClass* cls = nullptr;
  CHostObject* target = FindTarget(className, cls);
  if (!target) return;
  // Kinds must agree slot by slot: a declared string and real fit "*", "d" but not "d", "*". This
  // tells apart methods that share a prefix and a count.
  const SHostMethod* method = FindMethod(*cls, externalName, count, [&](const SHostMethod& m) {
    for (int32_t k = 0; k < count; ++k) {
      const bool wantsText = declaredTypes[k] == kExtensionTypeString;
      if (wantsText != IsTextCode(m.parameterTypes[size_t(k)])) return false;
    }
    return true;
  });
  if (!method) {
    Extension_Log("Unable to find extension method %s on class %s", externalName ? externalName : "", className);
    return;
  }
  // count cannot be negative here, since it equalled the parameter count of a method.
  std::vector<SHostValue> arguments(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const std::string& code = method->parameterTypes[size_t(k)];
    if (IsTextCode(code)) {
      arguments[size_t(k)] = SHostValue::Text(texts[k] ? texts[k] : "", code.c_str());
    } else if (code == "d" || code == "f" || code == "I" || code == "i" || code == "l" || code == "L" ||
               code == "s" || code == "S" || code == "c" || code == "C") {
      arguments[size_t(k)] = Extension_ConvertReal(code, reals[k]);
    } else {
      // The argument keeps its place with just its code set, and the call still goes ahead.
      Extension_Log("Unknown argument type %s", code.c_str());
      arguments[size_t(k)].code = code;
    }
  }
  const SHostValue result = Host_Invoke(*target, *method, arguments.data());
  // At most one output is written: a number leaves outText alone, a text leaves outReal alone and
  // "v" touches neither. Integers beyond 2^53 may be rounded by the double.
  const std::string& code = method->returnType;
  if (code == "d") outReal = result.real;
  else if (code == "*" || code == "@") {
    // A missing text clears outText, so the caller can tell it from an empty one.
    if (result.hasText) outText = result.text;
    else outText.reset();
  } else if (code == "I" || code == "L" || code == "S" || code == "C") outReal = double(result.unsignedInteger);
  else if (code == "i" || code == "l" || code == "s" || code == "c") outReal = double(result.integer);
  else if (code == "f") outReal = double(result.single);
  else if (code != "v") Extension_Log("Extension function returning unknown type %s", code.c_str());
}

SHostValue SExtensionInvocation::Invoke(const std::vector<SHostValue>& arguments) const {
  if (!*this) return SHostValue::Nothing();
  // Missing trailing arguments become default values, so there is one for each parameter; surplus
  // ones are passed on untrimmed.
  std::vector<SHostValue> padded = arguments;
  if (padded.size() < method->parameterTypes.size()) padded.resize(method->parameterTypes.size());
  return Host_Invoke(*target, *method, padded.data());
}

SExtensionInvocation FindExtensionInvocation(const char* className, const char* prefix, int32_t count) {
  SExtensionInvocation invocation;
  const SHostClass* cls = nullptr;
  CHostObject* target = FindTarget(className, cls);
  if (!target) return invocation;
  const SHostMethod* method = FindMethod(*cls, prefix, count, [](const SHostMethod&) { return true; });
  if (!method) return invocation;
  invocation.target = target;
  invocation.method = method;
  return invocation;
}

void Extension_SendMessage(const char* selector, const std::vector<SHostValue>& arguments) {
  if (!g_instances) return;
  // A message may not change the list; index rather than iterate.
  for (size_t i = 0; i < g_instances->size(); ++i) {
    CHostObject& instance = *(*g_instances)[i];
    if (const SHostMethod* method = Host_RespondsTo(instance, selector)) {
      // A fresh copy for each object: methods that answer the same selector may take different
      // numbers of parameters, and each list is padded to its own.
      std::vector<SHostValue> padded = arguments;
      if (padded.size() < method->parameterTypes.size()) padded.resize(method->parameterTypes.size());
      Host_Invoke(instance, *method, padded.empty() ? nullptr : padded.data());
    }
  }
}
