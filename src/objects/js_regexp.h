// RegExp objects of the script object runtime over PCRE 8, and the
// RegExp-taking forms of the String methods. Positions exchanged with
// scripts here ("index", "lastIndex", search's result, the offset passed to
// a replace function) are byte offsets into the subject's UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/value.h"

class CObjectBase;
class CGameInstance;

// Bounds of one PCRE execution: a pattern that backtracks past them ends as
// a failed match (PCRE reports its match limit), never a hang.
constexpr unsigned long JS_REGEXP_MATCH_LIMIT = 10000000;
constexpr unsigned long JS_REGEXP_RECURSION_LIMIT = 4000;

// True for an object value whose class name is "RegExp".
bool JS_IsRegExp(const SValue& value);

// The constructor (call and construct operation alike): RegExp (pattern, flags).
void JS_RegExpConstruct(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// RegExp.prototype.exec (string), test (string), toString ().
void JS_RegExpExec(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_RegExpTest(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_RegExpToString(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// String.prototype.match (regexp) and search (regexp) on the this text.
void JS_StringMatch(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_StringSearch(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);

// Runs R's pattern over subject[0 .. length) from start. The whole match's
// end offset, or -1 when there is none; count gets PCRE's entry count.
// Sets "lastIndex" (the end after a match, else 0). vector holds size ints.
int32_t JS_RegExpExecAt(CObjectBase* regexp, const char* subject, int32_t length, int32_t* vector, int32_t size,
                        int32_t* count, int32_t start);

// String.prototype.replace with a RegExp search value: result gets the new
// text (subject unchanged when nothing matched). replaceValue is a function
// (called with the global object as this and the entry texts, the match's
// byte offset and the subject) or a template ($$ $& $' $` $n $nn).
void JS_RegExpReplace(SValue& result, CObjectBase* regexp, const char* subject, const SValue& replaceValue);
// String.prototype.split with a RegExp separator: appends the pieces (and
// the captured groups) to array, an empty array the caller made, up to
// limit elements (limit 0 leaves it empty).
void JS_RegExpSplit(CObjectBase* array, CObjectBase* regexp, const char* subject, uint32_t limit);

// Binds the constructor, the prototype's methods and String's match and
// search (the runtime's set-up calls it after the String prototype exists).
void JS_BindRegExpLibrary();
