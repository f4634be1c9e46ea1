/*
 * Keeps the registered classes in one list, searched by name from the front. Each class sits
 * behind its own unique_ptr, so the address kept in an instance's hostClass holds while the list
 * grows. Host_RespondsTo finds a method through that pointer and Host_Invoke runs it.
 */
#include "host/class_registry.h"

#include <cstring>

namespace {

std::vector<std::unique_ptr<SHostClass>>& Classes() {
  static std::vector<std::unique_ptr<SHostClass>> classes;
  return classes;
}

}  // namespace

SHostValue SHostValue::Real(double value) {
  SHostValue v;
  v.code = "d";
  v.real = value;
  return v;
}

SHostValue SHostValue::Text(const char* value, const char* code) {
  SHostValue v;
  v.code = code;
  v.hasText = value != nullptr;
  if (value) v.text = value;
  return v;
}

SHostValue SHostValue::Nothing() { return SHostValue(); }

// A replaced class keeps its address, but pointers to its old methods no longer hold.
void Host_RegisterClass(SHostClass cls) {
  for (auto& existing : Classes()) {
    if (existing->name == cls.name) {
      *existing = std::move(cls);
      return;
    }
  }
  Classes().push_back(std::make_unique<SHostClass>(std::move(cls)));
}

// No instance of the class may be left, as its hostClass points at the entry destroyed here.
void Host_UnregisterClass(const char* name) {
  auto& classes = Classes();
  for (size_t i = 0; i < classes.size(); ++i) {
    if (classes[i]->name == name) {
      classes.erase(classes.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

const SHostClass* Host_FindClass(const char* name) {
  if (!name) return nullptr;
  for (const auto& cls : Classes()) {
    if (cls->name == name) return cls.get();
  }
  return nullptr;
}

// Without a factory the instance is a plain CHostObject; a null from the factory is passed on.
std::unique_ptr<CHostObject> Host_CreateInstance(const SHostClass& cls) {
  std::unique_ptr<CHostObject> object = cls.create ? cls.create() : std::make_unique<CHostObject>();
  if (object) object->hostClass = &cls;
  return object;
}

const SHostMethod* Host_RespondsTo(const CHostObject& object, const char* selector) {
  if (!object.hostClass || !selector) return nullptr;
  for (const SHostMethod& method : object.hostClass->methods) {
    if (method.selector == selector) return &method;
  }
  return nullptr;
}

SHostValue Host_Invoke(CHostObject& object, const SHostMethod& method, const SHostValue* arguments) {
  if (!method.invoke) return SHostValue::Nothing();
  SHostValue result = method.invoke(object, arguments);
  // The declared type wins over the code the invoker set: a text made with "*" leaves as "@" when
  // the method is declared "@".
  result.code = method.returnType;
  return result;
}
