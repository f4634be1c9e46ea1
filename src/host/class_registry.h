// Classes by name, as the application's extension instances need them: each
// class has a factory for its instances and an ordered method table, each
// method a selector text, a return type code, parameter type codes ("d" double,
// "*" C text, "@" text object, "I" "i" "f" "l" "L" "s" "S" "c" "C" numbers,
// "v" nothing, "B" bool) and an invoker over an array of tagged values.
// Life-cycle and service messages are methods of the same table. Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One argument or result. `code` is the type code it was made for; a number
// lies in `integer` (signed codes), `unsignedInteger` (unsigned codes),
// `real` ("d") or `single` ("f"); a text in `text` ("*" and "@"; a null text
// is `hasText` false); an opaque object in `pointer`.
struct SHostValue {
  std::string code = "v";
  double real = 0.0;
  float single = 0.0f;
  int64_t integer = 0;
  uint64_t unsignedInteger = 0;
  bool hasText = false;
  std::string text;
  const void* pointer = nullptr;
  // A text array or a dictionary ("@" objects): items in order.
  std::vector<std::string> list;
  std::vector<std::pair<std::string, std::string>> dictionary;

  static SHostValue Real(double value);
  static SHostValue Text(const char* value, const char* code = "*");  // null: no text
  static SHostValue Nothing();
};

class CHostObject;
struct SHostClass;

struct SHostMethod {
  std::string selector;
  std::string returnType;
  std::vector<std::string> parameterTypes;
  std::function<SHostValue(CHostObject& self, const SHostValue* arguments)> invoke;
};

// An instance of a registered class.
class CHostObject {
 public:
  virtual ~CHostObject() = default;
  const SHostClass* hostClass = nullptr;
};

struct SHostClass {
  std::string name;
  std::function<std::unique_ptr<CHostObject>()> create;
  std::vector<SHostMethod> methods;  // in the order the class declares them
};

// Registers a class (a class of the same name is replaced).
void Host_RegisterClass(SHostClass cls);
// Removes a class by name (tests); nothing when there is none.
void Host_UnregisterClass(const char* name);
// The class of that name, or null.
const SHostClass* Host_FindClass(const char* name);
// A new instance of the class (its hostClass set), or null without a factory.
std::unique_ptr<CHostObject> Host_CreateInstance(const SHostClass& cls);
// The first method of the instance's class with exactly that selector, or null.
const SHostMethod* Host_RespondsTo(const CHostObject& object, const char* selector);
// Calls the method on the instance with its parameters' arguments.
SHostValue Host_Invoke(CHostObject& object, const SHostMethod& method, const SHostValue* arguments);
