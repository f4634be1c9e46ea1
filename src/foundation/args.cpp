/*
 * Turns script values into C++ numbers, booleans, pointers and text. One family reads a builtin's
 * argument by index and takes the value as it stands; the caller must pass an index that lies
 * within args. The other takes a single value and first goes down through arrays to their first
 * element. Both choose by the value's kind and raise a script error for a kind they don't accept,
 * with a fallback result after the raise. Text made for non-string arguments is kept in one shared
 * list until Arg_ReleaseScratch is called, so that call must come after the last use of such text.
 */
#include "foundation/args.h"

#include <cmath>
#include <limits>
#include <cstdlib>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/object.h"

namespace {

// Arrays whose element [0][0] is an array are followed this deep at most
// (an array holding itself would otherwise be followed for ever).
constexpr int kMaxFirstElementDepth = 4096;

// Buffers made by Arg_GetString and owned here until Arg_ReleaseScratch frees them.
std::vector<char*> g_scratchTexts;

const char* BuiltinName() { return VMCurrentBuiltin ? VMCurrentBuiltin->name : ""; }

// The index counts from 0 in the code but from 1 in the message, so args[0] is reported as
// argument 1.
void ReportKind(const SValue* args, int index, const char* expecting) {
  Error_Raise("%s argument %d incorrect type (%s) expecting a %s", BuiltinName(), index + 1,
              SValue_KindName(args[index]), expecting);
}

// Toward zero; beyond the signed 64-bit range the nearest bound; NaN gives 0.
int64_t TruncateTo64(double d) {
  // NaN compares false with both bounds below and would reach the cast, which is undefined for it.
  if (std::isnan(d)) return 0;
  // The bound is 2^63, which a double holds exactly; INT64_MAX itself would be rounded up to it.
  // Hence >= here, so that 2^63 never reaches the cast.
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// Stops at the 32-bit bounds, where Arg_GetInt32 keeps the low 32 bits instead: 4294967297.0 gives
// 2147483647 here and 1 there.
int32_t TruncateInto32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

uint32_t TruncateIntoU32(double d) {
  if (std::isnan(d) || d <= 0.0) return 0;
  if (d >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(d);
}

// The result stays NaN when no toNumber hook is set or the hook leaves the number untouched. The
// integer getters then turn it into 0, while Arg_GetReal hands the NaN on.
double NumberOf(const SValue& value) {
  SValue number;
  number.val = std::numeric_limits<double>::quiet_NaN();  // what an object without a number reads as
  number.flags = 0;
  number.kind = VALUE_REAL;
  if (const auto toNumber = ObjectBase_RuntimeHooks().toNumber) toNumber(number, value);
  return number.val;
}

// Null for a string value that carries no text, so callers test the result before parsing it.
const char* ArgText(const SValue& value) {
  return (value.pRefString && value.pRefString->m_pString) ? value.pRefString->m_pString : nullptr;
}

// The first non-array value reached through elements [0][0]; null when the
// nesting is deeper than any real data.
SValue* FirstScalar(SValue& value) {
  SValue* at = &value;
  for (int depth = 0; SValue_Kind(*at) == VALUE_ARRAY; ++depth) {
    if (depth == kMaxFirstElementDepth) return nullptr;
    at = SValue_ElementRef(*at, 0);
  }
  return at;
}

bool ReportConversion(const SValue& value, const char* name) {
  if (SValue_Kind(value) == VALUE_UNSET)
    Error_Raise("%s argument is unset", name);
  else
    Error_Raise("%s argument incorrect type %d", name, static_cast<int>(SValue_Kind(value)));
  return false;
}

}  // namespace

double Arg_GetReal(const SValue* args, int index) {
  const SValue& a = args[index];
  switch (SValue_Kind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL: return a.val;
    case VALUE_STRING:
    case VALUE_OBJECT: return NumberOf(a);
    case VALUE_INT32: return a.v32;
    case VALUE_INT64: return static_cast<double>(a.v64);
    default: ReportKind(args, index, "Number (ZTGR)"); return 0.0;
  }
}

// Strings and objects are refused here, though Arg_GetReal converts them.
float Arg_GetFloat(const SValue* args, int index) {
  const SValue& a = args[index];
  switch (SValue_Kind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<float>(a.val);
    case VALUE_INT32: return static_cast<float>(a.v32);
    case VALUE_INT64: return static_cast<float>(a.v64);
    default: ReportKind(args, index, "Number (ZTGF)"); return 0.0f;
  }
}

int32_t Arg_GetInt32(const SValue* args, int index) {
  const SValue& a = args[index];
  switch (SValue_Kind(a)) {
    case VALUE_REAL:
    // Going through 64 bits makes large values wrap: 3000000000.0 gives -1294967296. Beyond the
    // 64-bit range the bound is wrapped, so 1e30 gives -1.
    case VALUE_BOOL: return static_cast<int32_t>(static_cast<uint32_t>(TruncateTo64(a.val)));
    case VALUE_STRING:
    case VALUE_OBJECT: return static_cast<int32_t>(static_cast<uint32_t>(TruncateTo64(NumberOf(a))));
    case VALUE_INT32: return a.v32;
    case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(a.v64));
    default: ReportKind(args, index, "Number (ZTGI32)"); return 0;
  }
}

// Reals are held to the range while integers keep their low 32 bits: a real -1.0 gives 0, but an
// int32 -1 gives 4294967295.
uint32_t Arg_GetUInt32(const SValue* args, int index) {
  const SValue& a = args[index];
  switch (SValue_Kind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncateIntoU32(a.val);
    case VALUE_STRING:
    case VALUE_OBJECT: return TruncateIntoU32(NumberOf(a));
    case VALUE_INT32: return static_cast<uint32_t>(a.v32);
    case VALUE_INT64: return static_cast<uint32_t>(a.v64);
    default: ReportKind(args, index, "Number (ZTGU32)"); return 0;
  }
}

int64_t Arg_GetInt64(const SValue* args, int index) {
  const SValue& a = args[index];
  switch (SValue_Kind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncateTo64(a.val);
    case VALUE_STRING:
    case VALUE_OBJECT: return TruncateTo64(NumberOf(a));
    case VALUE_INT32: return a.v32;
    case VALUE_INT64: return a.v64;
    default: ReportKind(args, index, "Number"); return 0;
  }
}

// A real must exceed 0.5 and an integer must be positive, but a bool is true for anything other
// than 0.
bool Arg_GetBool(const SValue* args, int index) {
  const SValue& a = args[index];
  switch (SValue_Kind(a)) {
    case VALUE_REAL: return a.val > 0.5;
    case VALUE_BOOL: return a.val != 0.0;
    case VALUE_INT32: return a.v32 > 0;
    case VALUE_INT64: return a.v64 > 0;
    default: ReportKind(args, index, "Number (ZTGB)"); return false;
  }
}

void* Arg_GetPtr(const SValue* args, int index) {
  const SValue& a = args[index];
  if (SValue_Kind(a) == VALUE_PTR) return a.ptr;
  ReportKind(args, index, "Pointer");
  return nullptr;
}

// The fallback -1 is also a possible number, so the result alone doesn't tell a refused kind.
// Bools are refused here.
intptr_t Arg_GetNumberOrPtr(const SValue* args, int index) {
  const SValue& a = args[index];
  switch (SValue_Kind(a)) {
    case VALUE_REAL: return static_cast<intptr_t>(TruncateTo64(a.val));
    case VALUE_INT32: return a.v32;
    case VALUE_INT64: return static_cast<intptr_t>(a.v64);
    case VALUE_PTR: return reinterpret_cast<intptr_t>(a.ptr);
    default: ReportKind(args, index, "Number or Pointer"); return -1;
  }
}

// A string argument gives a pointer to its own text, or null if it has none; nothing is copied, so
// the caller must not free it. Other accepted kinds are written into a new scratch buffer.
const char* Arg_GetString(const SValue* args, int index) {
  const SValue& a = args[index];
  switch (SValue_Kind(a)) {
    case VALUE_STRING: return ArgText(a);
    case VALUE_REAL:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      int64_t capacity = 16;
      auto* buffer = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), kCodeMainTag, __LINE__, true));
      char* cursor = buffer;
      SValue_AppendText(cursor, buffer, capacity, a);
      // Recorded after the append, so the list holds the same pointer that is returned.
      g_scratchTexts.push_back(buffer);
      return buffer;
    }
    default: ReportKind(args, index, "String (ZTGS)"); return nullptr;
  }
}

void Arg_ReleaseScratch() {
  for (char* text : g_scratchTexts) MemoryManager::Free(text);
  // Without this a second call would free the same buffers again.
  g_scratchTexts.clear();
}

double SValue_ToReal(SValue& value) {
  SValue* v = FirstScalar(value);
  if (!v) return 0.0;
  switch (SValue_Kind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    // atof reads the leading number and gives 0 when there is none: "12abc" gives 12, "abc" gives
    // 0.
    case VALUE_STRING: return ArgText(*v) ? std::atof(ArgText(*v)) : 0.0;
    case VALUE_UNDEFINED: return 0.0;
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: ReportConversion(*v, "REAL"); return 0.0;
  }
}

int64_t SValue_ToPtr(SValue& value) {
  SValue* v = FirstScalar(value);
  if (!v) return 0;
  switch (SValue_Kind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncateTo64(v->val);
    // Text is read as hexadecimal, with or without 0x: "10" gives 16.
    case VALUE_STRING: return ArgText(*v) ? std::strtoll(ArgText(*v), nullptr, 16) : 0;
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT64: return v->v64;
    case VALUE_UNDEFINED: return 0;
    case VALUE_INT32: return v->v32;
    default: ReportConversion(*v, "PTR"); return 0;
  }
}

int64_t SValue_ToInt64(SValue& value) {
  SValue* v = FirstScalar(value);
  if (!v) return 0;
  switch (SValue_Kind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncateTo64(v->val);
    // Decimal, stopping at the first character that doesn't fit: "12.9" gives 12. Text beyond the
    // 64-bit range gives the nearest bound.
    case VALUE_STRING: return ArgText(*v) ? std::strtoll(ArgText(*v), nullptr, 10) : 0;
    case VALUE_PTR:
    case VALUE_INT64: return v->v64;
    case VALUE_UNDEFINED: return 0;
    case VALUE_INT32: return v->v32;
    default: ReportConversion(*v, "I64"); return 0;
  }
}

// Reals stop at the 32-bit bounds, while 64-bit integers keep their low 32 bits: the integer
// 4294967297 gives 1.
int32_t SValue_ToInt32(SValue& value) {
  SValue* v = FirstScalar(value);
  if (!v) return 0;
  switch (SValue_Kind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncateInto32(v->val);
    case VALUE_STRING:
      return ArgText(*v) ? static_cast<int32_t>(static_cast<uint32_t>(std::strtol(ArgText(*v), nullptr, 10))) : 0;
    case VALUE_PTR:
    case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v->v64));
    case VALUE_UNDEFINED: return 0;
    case VALUE_INT32: return v->v32;
    default: ReportConversion(*v, "I32"); return 0;
  }
}

bool SValue_ToBool(SValue& value) {
  SValue* v = FirstScalar(value);
  if (!v) return false;
  switch (SValue_Kind(*v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val > 0.5;
    // The text is judged as a number, so "1" is true, while "0.5" and the word "true" are false.
    case VALUE_STRING: return ArgText(*v) ? std::atof(ArgText(*v)) > 0.5 : false;
    case VALUE_PTR: return static_cast<int32_t>(static_cast<uint32_t>(v->v64)) > 0;
    case VALUE_UNDEFINED: return false;
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    default: ReportConversion(*v, "bool"); return false;
  }
}
