// JSON.parse and JSON.stringify of documents of several sizes, and a global
// RegExp replace over texts of several sizes, in the object runtime. With
// --write DIR it first writes the inputs (doc_<MB>.json, text_<KB>.txt) so
// that bench/run-json-regexp-bench can time Node.js and Lua on the same
// bytes. Prints one line per run: "<case> <size> <milliseconds>".
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/vm_error.h"
#include "objects/js_calls.h"
#include "objects/js_json.h"
#include "objects/js_properties.h"
#include "objects/js_regexp.h"
#include "objects/js_runtime.h"
#include "objects/object_runtime_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Groups of 100 records ({"g0": {"r0": {...}, ..., "r99": {...}}, "g1": ...})
// of about mb megabytes: names repeat as in real documents (every distinct
// name becomes a variable name of the runtime).
std::string Document(int mb) {
  std::string doc = "{";
  char record[512];
  for (int i = 0; doc.size() < size_t(mb) * 1000000 || i % 100 != 0; ++i) {
    if (i % 100 == 0) {
      std::snprintf(record, sizeof record, "%s\"g%d\": {", i ? "}, " : "", i / 100);
      doc += record;
    }
    std::snprintf(record, sizeof record,
                  "%s\"r%d\": {\"id\": %d, \"name\": \"item %d\", \"score\": %.3f, \"ok\": %s, "
                  "\"tags\": {\"colour\": \"red\", \"size\": \"large\"}, "
                  "\"text\": \"The quick brown fox jumps over the lazy dog \\\"%d\\\"\"}",
                  i % 100 ? ", " : "", i % 100, i, i, i * 0.25 + 0.125, i % 2 ? "true" : "false", i);
    doc += record;
  }
  return doc + "}}";
}

// Words, numbers and addresses of about kb kilobytes.
std::string Text(int kb) {
  std::string text;
  char line[128];
  for (int i = 0; text.size() < size_t(kb) * 1000; ++i) {
    std::snprintf(line, sizeof line, "order %d shipped to user%d@host%d on day %d of 365\n", i * 7, i % 97, i % 13,
                  i % 365);
    text += line;
  }
  return text;
}

void WriteFile(const std::string& path, const std::string& data) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
}

SValue MakeString(const std::string& s) {
  SValue v;
  SValue_InitString(v, s.c_str());
  return v;
}

SValue NewRegExp(const char* pattern, const char* flags) {
  SValue args[2] = {MakeString(pattern), MakeString(flags)};
  SValue r = SValue_MakeUndefined();
  JS_RegExpConstruct(r, nullptr, nullptr, 2, args);
  SValue_Free(args[0]);
  SValue_Free(args[1]);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--write") == 0) dir = argv[i + 1];
  Game_FormatLevel = 17;
  Game_ObjectRuntime = true;
  Code_Variable_Init(0, 16);
  GlobalObject = CObjectBase::Alloc(16, VALUE_UNSET, true);
  JS_InitGlobalObjects();
  VMIgnoreErrors = true;

  for (int mb : {1, 4, 10}) {
    std::string doc = Document(mb);
    if (!dir.empty()) WriteFile(dir + "/doc_" + std::to_string(mb) + ".json", doc);
    SValue text = MakeString(doc);
    SValue parsed = SValue_MakeUndefined();
    auto t0 = Clock::now();
    JS_JSONParse(parsed, nullptr, nullptr, 1, &text);
    auto t1 = Clock::now();
    SValue printed = SValue_MakeUndefined();
    JS_JSONStringify(printed, nullptr, nullptr, 1, &parsed);
    auto t2 = Clock::now();
    if (JS_ExceptionState.inFlight || SValue_Kind(printed) != VALUE_STRING) {
      std::fprintf(stderr, "json %d MB failed\n", mb);
      return 1;
    }
    std::printf("json_parse %dMB %.1f\njson_stringify %dMB %.1f\n", mb, Ms(t0, t1), mb, Ms(t1, t2));
    std::fflush(stdout);
    SValue_Free(text);
    SValue_Free(printed);
  }

  const struct {
    const char* name;
    const char* pattern;
    const char* with;
  } replaces[] = {{"replace_digits", "\\d+", "#"}, {"replace_groups", "(\\w+)@(\\w+)", "$2 at $1"}};
  for (int kb : {250, 1000}) {
    std::string text = Text(kb);
    if (!dir.empty()) WriteFile(dir + "/text_" + std::to_string(kb) + ".txt", text);
    for (const auto& r : replaces) {
      SValue re = NewRegExp(r.pattern, "g");
      SValue with = MakeString(r.with);
      SValue out = SValue_MakeUndefined();
      auto t0 = Clock::now();
      JS_RegExpReplace(out, re.pObj, text.c_str(), with);
      auto t1 = Clock::now();
      std::printf("%s %dKB %.1f\n", r.name, kb, Ms(t0, t1));
      std::fflush(stdout);
      SValue_Free(out);
      SValue_Free(with);
    }
  }
  return 0;
}
