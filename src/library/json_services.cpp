#include "library/json_services.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "library/ds_core.h"
#include "library/ds_list.h"
#include "library/ds_map.h"

namespace {

constexpr int kMaxDepth = 512;

void WriteString(std::string& out, const char* text) {
  out += '"';
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

void WriteNumber(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, d);
  out.append(text, end);
}

struct SWriter {
  std::string& out;
  std::vector<const void*> open;  // containers being written (a cycle is written as null)

  bool Enter(const void* container) {
    if (open.size() >= size_t(kMaxDepth)) return false;
    for (const void* c : open)
      if (c == container) return false;
    open.push_back(container);
    return true;
  }

  void Value(const SValue& v) {
    if ((v.kind & DS_MARK_MAP) != 0) {
      CDsMap* map = DsMap_Get(int32_t(v.val));
      if (map != nullptr) {
        if (!Enter(map)) {
          out += "null";
          return;
        }
        Map(*map);
        open.pop_back();
        return;
      }
    } else if ((v.kind & DS_MARK_LIST) != 0) {
      CDsList* list = DsList_Get(int32_t(v.val));
      if (list != nullptr && !Enter(list)) {
        out += "null";
        return;
      }
      if (list != nullptr) {
        out += '[';
        for (int32_t i = 0; i < list->Size(); ++i) {
          if (i > 0) out += ", ";
          Value(*list->Get(i));
        }
        out += ']';
        open.pop_back();
        return;
      }
    }
    switch (SValue_Kind(v)) {
      case VALUE_REAL: WriteNumber(out, v.val); break;
      case VALUE_BOOL: out += v.val != 0 ? "true" : "false"; break;
      case VALUE_INT32: WriteNumber(out, v.v32); break;
      case VALUE_INT64: WriteNumber(out, double(v.v64)); break;
      case VALUE_STRING: WriteString(out, v.pRefString != nullptr ? v.pRefString->m_pString : nullptr); break;
      default: out += "null"; break;
    }
  }

  void Map(CDsMap& map) {
    out += "{ ";
    bool first = true;
    map.ForEach([&](SDsMapEntry& entry) {
      if (!first) out += ", ";
      first = false;
      if (SValue_Kind(entry.key) == VALUE_STRING) {
        WriteString(out, entry.key.pRefString != nullptr ? entry.key.pRefString->m_pString : nullptr);
      } else {
        std::string number;
        WriteNumber(number, SValue_Kind(entry.key) == VALUE_INT32 ? entry.key.v32 : entry.key.val);
        WriteString(out, number.c_str());
      }
      out += ": ";
      Value(entry.value);
    });
    out += first ? "}" : " }";
  }
};

struct SParser {
  const char* p;
  int depth = 0;

  void Space() {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  }

  static void PutUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 63));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 63));
      out += char(0x80 | (c & 63));
    }
  }

  bool String(std::string& out) {
    if (*p != '"') return false;
    ++p;
    while (*p != '"') {
      if (*p == '\0') return false;
      if (*p != '\\') {
        out += *p++;
        continue;
      }
      ++p;
      switch (*p) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t c = 0;
          for (int i = 1; i <= 4; ++i) {
            char h = p[i];
            int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (v < 0) return false;
            c = c * 16 + uint32_t(v);
          }
          PutUtf8(out, c);
          p += 4;
          break;
        }
        default: return false;
      }
      ++p;
    }
    ++p;
    return true;
  }

  // Parses one value into v; nested objects and arrays become containers
  // owned through v's mark (a failure releases them with v).
  bool Value(SValue& v) {
    Space();
    if (*p == '{') return Object(v);
    if (*p == '[') return Array(v);
    if (*p == '"') {
      std::string text;
      if (!String(text)) return false;
      SValue_InitString(v, text.c_str());
      return true;
    }
    if (std::strncmp(p, "true", 4) == 0) {
      p += 4;
      SValue_SetReal(v, 1);
      return true;
    }
    if (std::strncmp(p, "false", 5) == 0) {
      p += 5;
      SValue_SetReal(v, 0);
      return true;
    }
    if (std::strncmp(p, "null", 4) == 0) {
      p += 4;
      return true;
    }
    double d = 0;
    const char* end = p + std::strlen(p);
    auto [next, ec] = std::from_chars(*p == '+' ? p + 1 : p, end, d);
    if (ec != std::errc() || next == p) return false;
    p = next;
    SValue_SetReal(v, d);
    return true;
  }

  bool Object(SValue& holder) {
    if (++depth > kMaxDepth) return false;
    int32_t id = DsMap_Create();
    holder.val = id;
    holder.kind = DS_MARK_MAP;
    CDsMap* map = DsMap_Get(id);
    ++p;
    Space();
    if (*p == '}') {
      ++p;
      --depth;
      return true;
    }
    for (;;) {
      Space();
      std::string keyText;
      if (!String(keyText)) return false;
      Space();
      if (*p++ != ':') return false;
      SValue key = SValue_MakeUndefined(), value = SValue_MakeUndefined();
      SValue_InitString(key, keyText.c_str());
      bool ok = Value(value);
      if (ok && map->Add(key, value) == 0) DS_ReleaseNested(value);
      else if (!ok) DS_ReleaseNested(value);
      SValue_Clear(key);
      SValue_Clear(value);
      if (!ok) return false;
      Space();
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p++ != '}') return false;
      --depth;
      return true;
    }
  }

  bool Array(SValue& holder) {
    if (++depth > kMaxDepth) return false;
    int32_t id = DsList_Create();
    holder.val = id;
    holder.kind = DS_MARK_LIST;
    CDsList* list = DsList_Get(id);
    ++p;
    Space();
    if (*p == ']') {
      ++p;
      --depth;
      return true;
    }
    for (;;) {
      SValue value = SValue_MakeUndefined();
      bool ok = Value(value);
      if (ok) list->Add(value);
      else DS_ReleaseNested(value);
      value.kind &= KIND_MASK;
      SValue_Clear(value);
      if (!ok) return false;
      Space();
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p++ != ']') return false;
      --depth;
      return true;
    }
  }
};

}  // namespace

bool DsMap_ToJson(int32_t id, std::string& out) {
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  if (map == nullptr) return false;
  out.clear();
  SWriter writer{out, {map}};
  writer.Map(*map);
  return true;
}

int32_t DsMap_FromJson(const char* text, int32_t) {
  if (text == nullptr) return -1;
  DsMutexLock lock;
  SParser parser{text};
  parser.Space();
  if (*parser.p != '{') return -1;
  SValue top = SValue_MakeUndefined();
  bool ok = parser.Object(top);
  if (ok) {
    parser.Space();
    ok = *parser.p == '\0';
  }
  if (!ok) {
    DS_ReleaseNested(top);
    return -1;
  }
  return int32_t(top.val);
}
