/*
 * Compiles script regular expressions with PCRE and runs the RegExp methods and the String
 * operations built on them. Construction attaches a compiled pattern to the object, and the
 * searches fetch it again through PatternOf and run it through RunPattern. JS_RegExpExecAt adds
 * the "lastIndex" bookkeeping on top, so exec, match and split carry their position between
 * searches in that property, while test, search and a global replace call RunPattern directly.
 * Failures travel as a pending script exception, which callers check before they go on.
 * JS_BindRegExpLibrary must run after the global object and the RegExp prototype exist.
 */
#include "objects/js_regexp.h"

#include <pcre.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_frame.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

// search and test need no groups: the whole match fits.
constexpr int32_t kShortVector = 30;

// Native handlers receive the script object typed as CGameInstance, so this casts it back. The
// result may be null; IsRegExpObject and RegExpThisText both accept that.
CObjectBase* SelfObject(CGameInstance* self) { return reinterpret_cast<CObjectBase*>(self); }

// Goes by the class name alone and does not promise a compiled pattern: an object whose
// construction threw still passes, and PatternOf covers that case.
bool IsRegExpObject(const CObjectBase* o) {
  return o && o->m_pClassName && std::strcmp(o->m_pClassName, "RegExp") == 0;
}

// A regular expression object's compiled pattern and its study data.
struct SCompiledPattern {
  pcre* code = nullptr;
  pcre_extra* extra = nullptr;
};

// Takes void* so that it fits the ObjectBase_PatternRelease hook. Study data that was JIT compiled
// has to go through pcre_free_study; a plain pcre_free would leave the machine code behind.
void ReleasePattern(void* pattern) {
  auto* compiled = static_cast<SCompiledPattern*>(pattern);
  if (compiled->extra) pcre_free_study(compiled->extra);
  if (compiled->code) pcre_free(compiled->code);
  delete compiled;
}

// Never returns a dangling or null reference: an object without a pattern gets one shared empty
// record. RunPattern then answers PCRE_ERROR_NULL and CaptureCount answers 0.
const SCompiledPattern& PatternOf(const CObjectBase* regexp) {
  static const SCompiledPattern none;
  return regexp->m_pPattern ? *static_cast<const SCompiledPattern*>(regexp->m_pPattern) : none;
}

// One JIT stack for every pattern (the main thread runs every script).
pcre_jit_stack* JitStack() {
  // Allocated on first use, starting at 32 KiB and able to grow to 8 MiB, and kept for good
  // because compiled patterns refer to it. If the allocation fails, the null is kept too, and
  // patterns run on the JIT's own small default stack.
  static pcre_jit_stack* stack = pcre_jit_stack_alloc(32 * 1024, 8 * 1024 * 1024);
  return stack;
}

// Groups the pattern defines, whether or not a match sets them. captures stays 0 when there is no
// compiled pattern.
int32_t CaptureCount(const CObjectBase* regexp) {
  int captures = 0;
  if (const pcre* code = PatternOf(regexp).code) pcre_fullinfo(code, nullptr, PCRE_INFO_CAPTURECOUNT, &captures);
  return captures;
}

// Room for the whole match and every group of the pattern.
int32_t VectorSize(const CObjectBase* regexp) {
  // PCRE wants three ints per entry: two for the offsets and one as its own workspace. A pattern
  // with 12 groups needs (12 + 1) * 3 = 39; one with 2 groups needs 9 and is raised to 30.
  int32_t size = (CaptureCount(regexp) + 1) * 3;
  return size < kShortVector ? kShortVector : size;
}

// The single way into pcre_exec. Returns PCRE's code: negative for no match or an error, 0 for a
// match whose entries did not all fit in vector, otherwise the number of the highest group set
// plus one. Offsets in vector count bytes from the start of subject, not from start.
int RunPattern(CObjectBase* regexp, const char* subject, int32_t length, int32_t start, int32_t* vector,
               int32_t size) {
  const pcre* code = PatternOf(regexp).code;
  pcre_extra* extra = PatternOf(regexp).extra;
  if (!code) return PCRE_ERROR_NULL;
  int rc = pcre_exec(code, extra, subject, length, start, 0, vector, size);
  if (rc == PCRE_ERROR_JIT_STACKLIMIT && extra) {
    // The interpreter has no JIT stack to outgrow (its depth has its own limit).
    pcre_extra plain = *extra;
    // Only the local copy loses the flag, so later searches with this pattern still use the JIT
    // code. The other flags stay, and with them the match limits set at construction.
    plain.flags &= ~static_cast<unsigned long>(PCRE_EXTRA_EXECUTABLE_JIT);
    rc = pcre_exec(code, &plain, subject, length, start, 0, vector, size);
  }
  return rc;
}

// Prints the error and throws nothing, so callers carry on as if there had been no match. The
// unknown text goes through "%s" and is therefore never read as a format.
void ReportExecError(int rc, const char* unknown) {
  switch (rc) {
    case PCRE_ERROR_NULL: DebugConsole->Output("PCRE_ERROR_NULL error\n"); break;
    case PCRE_ERROR_BADOPTION: DebugConsole->Output("PCRE_ERROR_BADOPTION error\n"); break;
    case PCRE_ERROR_BADMAGIC: DebugConsole->Output("PCRE_ERROR_BADMAGIC error\n"); break;
    case PCRE_ERROR_UNKNOWN_NODE: DebugConsole->Output("PCRE_ERROR_UNKNOWN_NODE error\n"); break;
    case PCRE_ERROR_NOMEMORY: DebugConsole->Output("PCRE_ERROR_NOMEMORY error\n"); break;
    default: DebugConsole->Output("%s", unknown); break;
  }
}

// A property that is missing or undefined reads as false. The value is fetched into a local, which
// has to be freed after the conversion.
bool GetBoolProperty(CObjectBase* object, const char* name) {
  SValue v;
  JS_GetProperty(object, &v, name);
  bool b = SValue_Kind(v) != VALUE_UNSET && SValue_Kind(v) != VALUE_UNDEFINED && Arg_GetBool(&v, 0);
  SValue_Free(v);
  return b;
}

// A missing or undefined property reads as 0, so a search that takes its start from "lastIndex"
// then begins at the front of the text.
int32_t GetIntProperty(CObjectBase* object, const char* name) {
  SValue v;
  JS_GetProperty(object, &v, name);
  int32_t i = SValue_Kind(v) == VALUE_UNSET || SValue_Kind(v) == VALUE_UNDEFINED ? 0 : Arg_GetInt32(&v, 0);
  SValue_Free(v);
  return i;
}

// Takes a double so that a caller can store an index plus one without overflowing int32_t.
void PutLastIndex(CObjectBase* regexp, double value, bool strict) {
  SValue v;
  JS_SetReal(v, value);
  JS_PutProperty(regexp, v, "lastIndex", strict);
}

void SetString(SValue& result, const char* text, size_t length) {
  // The copy comes before the clear because text may point into the very string that result holds.
  // It also supplies the terminating zero SValue_InitString relies on.
  std::string copy(text, length);
  SValue_Clear(result);
  SValue_InitString(result, copy.c_str());
}

// ToString of an argument (undefined when missing) into text: false when it
// failed (the TypeError with message is thrown) or an exception is pending.
bool ArgAsText(int argc, SValue* args, int index, const char* message, SValue& text) {
  // A missing argument is converted as undefined instead of being refused. When this function
  // returns true, the caller owns text and must free it.
  SValue undefined = SValue_MakeUndefined();
  JS_SetUnset(text);
  int r = JS_ToString(text, index < argc ? args[index] : undefined);
  if (r == JS_PENDING) return false;
  if (r != JS_DONE || SValue_Kind(text) != VALUE_STRING) {
    SValue_Free(text);
    JS_SetUnset(text);
    JS_ThrowTypeError(message);
    return false;
  }
  return true;
}

// The this text of a String method; false (TypeError thrown) when it does not convert.
bool RegExpThisText(CGameInstance* self, SValue& text) {
  // A null self is converted as undefined. As with ArgAsText, a true return hands text to the
  // caller, who frees it on every way out.
  SValue thisValue;
  if (CObjectBase* o = SelfObject(self)) JS_SetObject(thisValue, o);
  else JS_SetUndefined(thisValue);
  JS_SetUnset(text);
  int r = JS_ToString(text, thisValue);
  if (r == JS_PENDING) return false;
  if (r != JS_DONE || SValue_Kind(text) != VALUE_STRING) {
    SValue_Free(text);
    JS_SetUnset(text);
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  return true;
}

// The RegExp a String method works with: the argument itself, or one made
// from it (null when that construction threw).
CObjectBase* RegExpArgument(int argc, SValue* args) {
  if (argc > 0 && JS_IsRegExp(args[0])) return args[0].pObj;
  SValue made = SValue_MakeUndefined();
  SValue undefined = SValue_MakeUndefined();
  // With no argument, one undefined is passed instead, which the constructor turns into an empty
  // pattern. The constructor stores its object in made before it checks anything, so an object
  // there does not prove success; the pending exception has to be tested as well.
  JS_RegExpConstruct(made, nullptr, nullptr, 1, argc > 0 ? args : &undefined);
  if (JS_ExceptionState.deliveryPending || !JS_IsObjectValue(made)) return nullptr;
  return made.pObj;
}

// One match of a replace: the entries' offsets (start, end; -1 when unset).
struct SMatchRecord {
  int32_t count;
  std::vector<int32_t> offsets;
};

void AppendEntry(std::string& out, const char* subject, const SMatchRecord& record, int32_t j) {
  // Entry j lies at offsets 2j and 2j + 1. A group that took no part in the match has -1 there and
  // adds nothing.
  int32_t s = record.offsets[size_t(2 * j)], e = record.offsets[size_t(2 * j + 1)];
  if (s >= 0 && e >= s) out.append(subject + s, size_t(e - s));
}

// False once the text passed what a text may hold (a RangeError is thrown).
bool ExpandTemplate(std::string& out, const std::string& tmpl, const char* subject, int32_t length,
                    const SMatchRecord& record) {
  // For the subject "abc" with the match "b", start is 1 and end is 2, so the template
  // "[$`|$&|$']" becomes "[a|b|c]".
  int32_t start = record.offsets[0], end = record.offsets[1];
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // Checked at every step because a single two-character sequence can add nearly the whole
    // subject; a check only at the end would let a long template build a huge text first.
    if (!JS_TextLengthAllowed(out.size())) return false;
    char c = tmpl[i];
    if (c != '$') {
      out += c;
      continue;
    }
    // A dollar sign that ends the template stands for itself, and this test also keeps the read of
    // the next character in range.
    if (i + 1 >= tmpl.size()) {
      out += '$';
      continue;
    }
    char d = tmpl[i + 1];
    if (d == '$') {
      out += '$';
      ++i;
    } else if (d == '&') {
      AppendEntry(out, subject, record, 0);
      ++i;
    } else if (d == '\'') {
      out.append(subject + end, size_t(length - end));
      ++i;
    } else if (d == '`') {
      out.append(subject, size_t(start));
      ++i;
    } else if (d >= '0' && d <= '9') {
      int32_t number = d - '0';
      ++i;
      // A second digit is taken only when the match has at least 10 entries. With 12 entries "$11"
      // means group 11; with 3 entries it means group 1 followed by the character "1".
      if (record.count >= 10 && i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9') {
        number = number * 10 + (tmpl[i + 1] - '0');
        ++i;
      }
      // A number at or past the entry count adds nothing, which also keeps AppendEntry within the
      // offsets.
      if (number < record.count) AppendEntry(out, subject, record, number);
    } else {
      // An unknown sequence is copied through unchanged, dollar sign included.
      out += '$';
      out += d;
      ++i;
    }
  }
  return JS_TextLengthAllowed(out.size());
}

}  // namespace

bool JS_IsRegExp(const SValue& value) { return JS_IsObjectValue(value) && IsRegExpObject(value.pObj); }

// Serves both as the call and as the construct handler. The new object goes into result first, so
// result holds an object even when a later step throws.
void JS_RegExpConstruct(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  CObjectBase* regexp = JS_NewPlainObject("RegExp", JS_Runtime.regexpPrototype);
  SValue_Clear(result);
  JS_SetObject(result, regexp);
  CGCOwnerHold hold(regexp);
  SValue undefined = SValue_MakeUndefined();
  const SValue& pattern = argc > 0 ? args[0] : undefined;
  const SValue& flags = argc > 1 ? args[1] : undefined;

  std::string source, flagText;
  // The empty branch is intended: an undefined pattern leaves source empty instead of converting
  // the value to text.
  if (SValue_Kind(pattern) == VALUE_UNDEFINED) {
  } else if (JS_IsRegExp(pattern)) {
    // Copying a RegExp takes its flags from the original, so separate flags are refused. The copy
    // is compiled anew from the source text and shares no pattern with the original.
    if (SValue_Kind(flags) != VALUE_UNDEFINED) {
      JS_ThrowTypeError("flags is not undefined at RegExp construction");
      return;
    }
    SValue s;
    JS_GetProperty(pattern.pObj, &s, "source");
    if (SValue_Kind(s) == VALUE_STRING) source = JS_TextOf(s);
    SValue_Free(s);
    if (GetBoolProperty(pattern.pObj, "global")) flagText += 'g';
    if (GetBoolProperty(pattern.pObj, "ignoreCase")) flagText += 'i';
    if (GetBoolProperty(pattern.pObj, "multiline")) flagText += 'm';
  } else {
    SValue text;
    if (!ArgAsText(1, const_cast<SValue*>(&pattern), 0, "Could not convert pattern argument to a string in new RegExp", text))
      return;
    source = JS_TextOf(text);
    SValue_Free(text);
  }
  // Undefined flags are skipped, since converting them to text would produce letters that the loop
  // below rejects.
  if (!JS_IsRegExp(pattern) && SValue_Kind(flags) != VALUE_UNDEFINED) {
    SValue text;
    if (!ArgAsText(1, const_cast<SValue*>(&flags), 0, "Could not convert flags argument to a string in new RegExp", text))
      return;
    flagText = JS_TextOf(text);
    SValue_Free(text);
  }

  bool global = false, ignoreCase = false, multiline = false, malformed = false;
  for (char c : flagText) {
    // An unknown letter gives a null pointer and a repeated one finds its flag already set; both
    // count as malformed, so "gx" and "gg" are rejected alike.
    bool* flag = c == 'g' ? &global : c == 'i' ? &ignoreCase : c == 'm' ? &multiline : nullptr;
    if (!flag || *flag) malformed = true;
    else *flag = true;
  }
  if (malformed) JS_ThrowSyntaxError("malformed flags in RegExp");

  // "global" has no PCRE option: it only decides where the methods start and whether they repeat a
  // search.
  int options = PCRE_JAVASCRIPT_COMPAT | (ignoreCase ? PCRE_CASELESS : 0) | (multiline ? PCRE_MULTILINE : 0);
  const char* error = nullptr;
  int errorOffset = 0;
  pcre* code = pcre_compile(source.c_str(), options, &error, &errorOffset, nullptr);
  if (!code) {
    JS_ThrowSyntaxError(error ? error : "NoMessage");
    return;
  }
  const char* studyError = nullptr;
  // PCRE_STUDY_EXTRA_NEEDED asks for a block even when the study finds nothing useful, because the
  // match limits below need one to live in.
  pcre_extra* extra = pcre_study(code, PCRE_STUDY_JIT_COMPILE | PCRE_STUDY_EXTRA_NEEDED, &studyError);
  if (extra) {
    extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    extra->match_limit = JS_REGEXP_MATCH_LIMIT;
    extra->match_limit_recursion = JS_REGEXP_RECURSION_LIMIT;
    if (pcre_jit_stack* stack = JitStack()) pcre_assign_jit_stack(extra, nullptr, stack);
  }
  // Installed before the pattern is attached, so no object made here carries a pattern while the
  // hook is still unset.
  ObjectBase_PatternRelease = ReleasePattern;
  if (regexp->m_pPattern) ReleasePattern(regexp->m_pPattern);
  regexp->m_pPattern = new SCompiledPattern{code, extra};
  // Attribute 0 leaves these four read-only, which keeps them in step with the options compiled
  // into the pattern. Only "lastIndex" is writable, as the searches store their position there.
  JS_AddStringProperty(regexp, "source", source.c_str(), 0);
  JS_AddBoolProperty(regexp, "global", global, 0);
  JS_AddBoolProperty(regexp, "ignoreCase", ignoreCase, 0);
  JS_AddBoolProperty(regexp, "multiline", multiline, 0);
  JS_AddRealProperty(regexp, "lastIndex", 0, JS_WRITABLE);
}

// Searches from start and returns the end offset of the match, or -1. An empty match at the front
// returns 0, so callers must test for a negative value, not for zero. "lastIndex" becomes the end
// on success and 0 on failure.
int32_t JS_RegExpExecAt(CObjectBase* regexp, const char* subject, int32_t length, int32_t* vector, int32_t size,
                        int32_t* count, int32_t start) {
  // A start past the end is how a global loop finishes: it counts as no match and resets
  // "lastIndex", so the next run begins at the front.
  if (start < 0 || start > length) {
    PutLastIndex(regexp, 0, false);
    return -1;
  }
  int rc = RunPattern(regexp, subject, length, start, vector, size);
  if (rc >= 0) {
    PutLastIndex(regexp, vector[1], true);
    if (count) *count = rc;
    return vector[1];
  }
  if (rc != PCRE_ERROR_NOMATCH) ReportExecError(rc, "unkown error\n");
  PutLastIndex(regexp, 0, false);
  return -1;
}

void JS_RegExpExec(SValue& result, CGameInstance* self, CGameInstance*, int argc, SValue* args) {
  CObjectBase* regexp = SelfObject(self);
  if (!IsRegExpObject(regexp)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  SValue text;
  if (!ArgAsText(argc, args, 0, "Could not convert pattern argument to a string in new RegExp", text)) return;
  // s points into text, so text may be freed only after the last piece has been cut from it.
  const char* s = JS_TextOf(text);
  int32_t n = int32_t(std::strlen(s));
  // Only a global expression resumes from "lastIndex"; any other searches from the front each
  // time.
  int32_t start = GetBoolProperty(regexp, "global") ? GetIntProperty(regexp, "lastIndex") : 0;
  std::vector<int32_t> vector(size_t(VectorSize(regexp)));
  int32_t count = 0;
  if (JS_RegExpExecAt(regexp, s, n, vector.data(), int32_t(vector.size()), &count, start) < 0) {
    SValue_Free(text);
    SValue_Clear(result);
    JS_SetNull(result);
    return;
  }
  if (count == 0) count = int32_t(vector.size() / 3);  // PCRE had no room for every entry
  SValue array;
  JS_CreateArray(array, uint32_t(CaptureCount(regexp) + 1));
  CGCOwnerHold hold(array.pObj);
  JS_AddRealProperty(array.pObj, "index", vector[0], 7);
  JS_AddValueProperty(array.pObj, "input", text, 7);
  SValue length;
  // The length comes from the pattern, not from the match, so the array has the same size
  // whichever groups were set.
  JS_SetReal(length, CaptureCount(regexp) + 1);
  JS_PutProperty(array.pObj, length, "length", false);
  CObjectBase* store = JS_ArrayStore(array.pObj);
  int32_t captures = CaptureCount(regexp);
  for (int32_t j = 0; j <= captures; ++j) {
    SValue element = SValue_MakeUndefined();
    // Trailing groups that were not set lie beyond count and stay undefined. For /(a)|(b)/ on "a",
    // PCRE returns 2, so elements 0 and 1 are "a" and element 2 is undefined.
    if (j < count) {
      int32_t a = vector[size_t(2 * j)], b = vector[size_t(2 * j + 1)];
      std::string piece = a >= 0 && b >= a ? std::string(s + a, size_t(b - a)) : std::string();
      SValue_InitString(element, piece.c_str());
    }
    ArrayStore_SetElement(store, uint32_t(j), element);
    SValue_Free(element);
  }
  SValue_Free(text);
  SValue_Clear(result);
  result = array;
}

void JS_RegExpTest(SValue& result, CGameInstance* self, CGameInstance*, int argc, SValue* args) {
  CObjectBase* regexp = SelfObject(self);
  if (!IsRegExpObject(regexp)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  SValue text;
  if (!ArgAsText(argc, args, 0, "Could not convert pattern argument to a string in new RegExp", text)) return;
  const char* s = JS_TextOf(text);
  int32_t n = int32_t(std::strlen(s));
  int32_t start = GetBoolProperty(regexp, "global") ? GetIntProperty(regexp, "lastIndex") : 0;
  bool matched = false;
  // A position outside the text is simply no match. PCRE would answer it with a bad offset error,
  // which would then be printed.
  if (start >= 0 && start <= n) {
    int32_t vector[kShortVector];
    int rc = RunPattern(regexp, s, n, start, vector, kShortVector);
    // A result of 0 is a match too: the fixed vector was too short for all the groups, which do
    // not matter here.
    if (rc >= 0) matched = true;
    else if (rc != PCRE_ERROR_NOMATCH) ReportExecError(rc, "unkown error\n");
  }
  SValue_Free(text);
  SValue_Clear(result);
  JS_SetBool(result, matched);
}

void JS_RegExpToString(SValue& result, CGameInstance* self, CGameInstance*, int, SValue*) {
  CObjectBase* regexp = SelfObject(self);
  if (!IsRegExpObject(regexp)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // The flags are rebuilt in the fixed order g, i, m, so an expression made with "mg" prints as
  // "/a/gm" when its source is "a".
  std::string text = "/";
  SValue source;
  JS_GetProperty(regexp, &source, "source");
  SValue sourceText;
  // Marked unset first so that it can be freed even when no conversion takes place; the text is
  // then just the slashes and flags.
  JS_SetUnset(sourceText);
  if (SValue_Kind(source) != VALUE_UNSET && JS_ToString(sourceText, source) == JS_DONE) text += JS_TextOf(sourceText);
  SValue_Free(sourceText);
  SValue_Free(source);
  text += '/';
  if (GetBoolProperty(regexp, "global")) text += 'g';
  if (GetBoolProperty(regexp, "ignoreCase")) text += 'i';
  if (GetBoolProperty(regexp, "multiline")) text += 'm';
  SetString(result, text.data(), text.size());
}

// Without "global" this is a single exec and returns its array with groups. With it, exec is
// repeated and only the whole matches are collected.
void JS_StringMatch(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args) {
  SValue text;
  if (!RegExpThisText(self, text)) return;
  CObjectBase* regexp = RegExpArgument(argc, args);
  if (!regexp) {
    SValue_Free(text);
    return;
  }
  CGCOwnerHold hold(regexp);
  auto* r = reinterpret_cast<CGameInstance*>(regexp);
  if (!GetBoolProperty(regexp, "global")) {
    JS_RegExpExec(result, r, other, 1, &text);
    SValue_Free(text);
    return;
  }
  // Clears a position left by an earlier search, which would otherwise make this one skip the
  // front of the text.
  PutLastIndex(regexp, 0, false);
  SValue array;
  JS_CreateArray(array, 0);
  CGCOwnerHold holdArray(array.pObj);
  CObjectBase* store = JS_ArrayStore(array.pObj);
  SValue match = SValue_MakeUndefined();
  // The first exec stands outside the loop so that no match at all gives null instead of an empty
  // array.
  JS_RegExpExec(match, r, other, 1, &text);
  if (!JS_IsObjectValue(match)) {
    SValue_Free(text);
    SValue_Clear(result);
    if (!JS_ExceptionState.deliveryPending) JS_SetNull(result);
    return;
  }
  uint32_t n = 0;
  while (JS_IsObjectValue(match) && !JS_ExceptionState.deliveryPending) {
    SValue key, element;
    JS_SetReal(key, 0);
    JS_SetUndefined(element);
    JS_GetByKey(match, key, element);
    // An empty match moves on by one: found ahead of the start, it would
    // otherwise be found (and counted) again by the next exec.
    if (SValue_Kind(element) == VALUE_STRING && JS_TextOf(element)[0] == '\0') {
      int32_t thisIndex = GetIntProperty(regexp, "lastIndex");
      PutLastIndex(regexp, double(thisIndex) + 1, false);
    }
    ArrayStore_SetElement(store, n++, element);
    SValue_Free(element);
    SValue_Clear(match);
    JS_RegExpExec(match, r, other, 1, &text);
  }
  SValue_Clear(match);
  SValue_Free(text);
  SValue_Clear(result);
  result = array;
}

// Starts at the front whatever "global" says and leaves "lastIndex" alone, as it bypasses
// JS_RegExpExecAt. The result is the start offset of the match, or -1.
void JS_StringSearch(SValue& result, CGameInstance* self, CGameInstance*, int argc, SValue* args) {
  SValue text;
  if (!RegExpThisText(self, text)) return;
  double found = -1;
  if (CObjectBase* regexp = RegExpArgument(argc, args)) {
    const char* s = JS_TextOf(text);
    int32_t vector[kShortVector];
    int rc = RunPattern(regexp, s, int32_t(std::strlen(s)), 0, vector, kShortVector);
    if (rc >= 0) found = vector[0];
    else if (rc != PCRE_ERROR_NOMATCH) ReportExecError(rc, "unknown error\n");
  }
  SValue_Free(text);
  // When making the expression from the argument threw, result is left untouched.
  if (JS_ExceptionState.deliveryPending) return;
  SValue_Clear(result);
  JS_SetReal(result, found);
}

// Works in two passes: it first collects every match, then builds the text. Script callbacks run
// only in the second pass, so nothing they do to the expression can change which matches are
// replaced.
void JS_RegExpReplace(SValue& result, CObjectBase* regexp, const char* subject, const SValue& replaceValue) {
  CGCOwnerHold hold(regexp);
  const char* s = subject ? subject : "";
  int32_t n = int32_t(std::strlen(s));
  bool functionMode = JS_IsCallable(replaceValue);
  std::string tmpl;
  // Converts the replacement before any search, so a conversion that throws leaves "lastIndex"
  // unchanged.
  if (!functionMode) {
    SValue text;
    JS_SetUnset(text);
    int r = JS_ToString(text, replaceValue);
    SValue_Free(text);
    if (r == JS_PENDING) return;
    if (r != JS_DONE) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    STextBuilder builder;
    TextBuilder_AppendValue(builder, replaceValue);
    if (builder.text) tmpl.assign(builder.text, builder.length);
    TextBuilder_Free(builder);
  }

  // Every match, in order (the records grow with the text).
  std::vector<SMatchRecord> records;
  std::vector<int32_t> vector(size_t(VectorSize(regexp)));
  auto record = [&](int32_t count) {
    if (count == 0) count = int32_t(vector.size() / 3);
    // The offsets are copied because the next search overwrites vector. Only the first two thirds
    // hold offsets, hence 2 * count.
    records.push_back(SMatchRecord{count, std::vector<int32_t>(vector.begin(), vector.begin() + 2 * count)});
  };
  if (!GetBoolProperty(regexp, "global")) {
    int32_t count = 0;
    if (JS_RegExpExecAt(regexp, s, n, vector.data(), int32_t(vector.size()), &count, 0) >= 0) record(count);
  } else {
    // The searches run without script code in between, so "lastIndex"
    // (writable, not configurable: no setter can watch it) is written once
    // with the value the last search leaves, 0.
    for (int32_t start = 0; start <= n;) {
      int rc = RunPattern(regexp, s, n, start, vector.data(), int32_t(vector.size()));
      if (rc < 0) {
        if (rc != PCRE_ERROR_NOMATCH) ReportExecError(rc, "unkown error\n");
        break;
      }
      record(rc);
      // Past an empty match by one (also one found ahead of the start,
      // which the next search would find again).
      start = vector[1] == vector[0] ? vector[1] + 1 : vector[1];
    }
    PutLastIndex(regexp, 0, false);
  }
  if (JS_ExceptionState.deliveryPending) return;
  if (records.empty()) {
    SetString(result, s, size_t(n));
    return;
  }

  std::string out;
  out.reserve(size_t(n));
  // Everything in the subject before position has already been copied or replaced.
  int32_t position = 0;
  for (const SMatchRecord& record : records) {
    int32_t start = record.offsets[0], end = record.offsets[1];
    if (start > position) out.append(s + position, size_t(start - position));
    if (functionMode) {
      // The callback gets the entries, then the match offset, then the whole subject. For /(b)/ on
      // "abc" that is "b", "b", 1, "abc".
      std::vector<SValue> callArgs(size_t(record.count + 2));
      for (int32_t j = 0; j < record.count; ++j) {
        std::string piece;
        AppendEntry(piece, s, record, j);
        SValue_InitString(callArgs[size_t(j)], piece.c_str());
      }
      JS_SetReal(callArgs[size_t(record.count)], start);
      SValue_InitString(callArgs[size_t(record.count + 1)], s);
      SValue value = SValue_MakeUndefined();
      int r = JS_CallFunction(GlobalObject, &value, static_cast<CFunctionObject*>(replaceValue.pObj),
                              record.count + 2, callArgs.data());
      // The arguments are freed before the outcome is examined, so the early return needs no
      // cleanup of its own for them.
      for (SValue& a : callArgs) SValue_Free(a);
      if (r == JS_PENDING || JS_ExceptionState.deliveryPending) {
        SValue_Free(value);
        return;
      }
      STextBuilder builder;
      TextBuilder_AppendValue(builder, value);
      if (builder.text) out.append(builder.text, builder.length);
      TextBuilder_Free(builder);
      SValue_Free(value);
    } else if (!ExpandTemplate(out, tmpl, s, n, record)) {
      return;
    }
    if (!JS_TextLengthAllowed(out.size())) return;
    // position never moves backwards, so no part of the subject is copied twice.
    position = end > position ? end : position;
  }
  if (position < n) out.append(s + position, size_t(n - position));
  SetString(result, out.data(), out.size());
}

// Appends the pieces to the caller's array and stops as soon as limit elements are written. p is
// where the current piece begins and q is where the next search starts.
void JS_RegExpSplit(CObjectBase* array, CObjectBase* regexp, const char* subject, uint32_t limit) {
  if (!array || limit == 0) return;
  CGCOwnerHold hold(regexp);
  CObjectBase* store = JS_ArrayStore(array);
  const char* s = subject ? subject : "";
  int32_t n = int32_t(std::strlen(s));
  uint32_t written = 0;
  auto append = [&](int32_t from, int32_t to) {
    std::string piece = from >= 0 && to >= from ? std::string(s + from, size_t(to - from)) : std::string();
    SValue v;
    SValue_InitString(v, piece.c_str());
    ArrayStore_SetElement(store, written++, v);
    SValue_Free(v);
  };
  std::vector<int32_t> vector(size_t(VectorSize(regexp)));
  // An empty subject gives one empty piece when the pattern does not match it, and no piece at all
  // when it does.
  if (n == 0) {
    int rc = RunPattern(regexp, s, 0, 0, vector.data(), int32_t(vector.size()));
    if (rc < 0) append(0, 0);
    return;
  }
  int32_t p = 0, q = 0;
  while (q < n) {
    int32_t count = 0;
    int32_t e = JS_RegExpExecAt(regexp, s, n, vector.data(), int32_t(vector.size()), &count, q);
    if (JS_ExceptionState.deliveryPending) return;
    if (e < 0) break;  // nothing from q on: nothing from any later start either
    if (count == 0) count = int32_t(vector.size() / 3);
    // A match that ends where the piece begins would cut off nothing, so only q moves on. An empty
    // pattern on "ab" therefore gives "a" and "b", with no empty piece in front.
    if (e == p) {
      ++q;
      continue;
    }
    append(p, vector[0]);
    if (written >= limit) return;
    // Groups are placed between the pieces and count towards limit, so it is tested after each
    // one.
    for (int32_t j = 1; j < count; ++j) {
      append(vector[size_t(2 * j)], vector[size_t(2 * j + 1)]);
      if (written >= limit) return;
    }
    p = q = e;
    if (e == n) break;
  }
  // The rest after the last separator, which may be empty: splitting "a," at /,/ gives "a" and an
  // empty text.
  append(p, n);
}

// Does nothing until both the global object and the RegExp prototype exist. The constructor
// function is not created here; it is looked up and given its handlers.
void JS_BindRegExpLibrary() {
  if (!GlobalObject || !JS_Runtime.regexpPrototype) return;
  SValue constructor;
  JS_GetOwnProperty(GlobalObject, &constructor, "RegExp");
  if (JS_IsObjectValue(constructor) && constructor.pObj->m_kind == OBJECT_KIND_FUNCTION) {
    auto* function = static_cast<CFunctionObject*>(constructor.pObj);
    // Both handlers are the same function, so calling RegExp with or without "new" builds a fresh
    // object.
    function->m_native = JS_RegExpConstruct;
    function->m_constructHook = JS_RegExpConstruct;
  }
  CObjectBase* prototype = JS_Runtime.regexpPrototype;
  JS_NewNativeFunction(prototype, "toString", JS_RegExpToString, 0, 6);
  JS_NewNativeFunction(prototype, "exec", JS_RegExpExec, 1, 6);
  JS_NewNativeFunction(prototype, "test", JS_RegExpTest, 1, 6);
  if (CObjectBase* strings = JS_Runtime.stringPrototype) {
    JS_NewNativeFunction(strings, "match", JS_StringMatch, 1, 6);
    JS_NewNativeFunction(strings, "search", JS_StringSearch, 1, 6);
  }
}
