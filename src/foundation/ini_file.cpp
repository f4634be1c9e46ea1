/*
 * Turns INI text into lists of sections and keys, answers lookups, takes edits and writes the
 * document back as text. Parse drives one cursor, m_Position, through m_Text; the section and key
 * readers move it forward and put what they find at the front of the lists, so a key belongs to
 * the section read last. Edits mark the document dirty, and Flush clears the mark once the file is
 * written.
 */
#include "foundation/ini_file.h"

#include <cstdlib>
#include <cstring>

#include "foundation/file_layer.h"
#include "foundation/memory.h"

namespace {
bool EndsLine(char c) { return c == '\r' || c == '\n'; }
}  // namespace

// A failed load is not reported here: the document is then empty but keeps its name, so a later
// Flush can still write the file.
IniFile::IniFile(const char* name, bool loadNow) {
  if (name != nullptr) {
    m_FileName = name;
    m_HasFileName = true;
  }
  if (loadNow) Parse();
}

void IniFile::InitEmpty() { *this = IniFile(); }

bool IniFile::LoadFromString(const char* text) {
  m_Text = text != nullptr ? text : "";
  m_HasText = true;
  m_FileName.clear();
  m_HasFileName = false;
  return Parse();
}

bool IniFile::Parse() {
  if (!m_HasText) {
    if (!m_HasFileName) return false;
    int64_t length = 0;
    uint8_t* data = LoadSave_ReadFoundFile(m_FileName.c_str(), &length);
    if (data == nullptr) return false;
    m_Text.assign(reinterpret_cast<const char*>(data), size_t(length));
    m_HasText = true;
    MemoryManager::Free(data);
  }
  m_Position = 0;
  m_LineCount = 0;
  // Starting past the UTF-8 byte order mark lets SkipBlanks pass a comment on the first line;
  // otherwise a '[' inside that comment would be taken for a section.
  if (m_Text.size() > 2 && m_Text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_Position = 3;

  bool more = ReadSectionHeader();
  while (more) {
    // ReadKey also answers false for a key without a value. Only the end of the text or a '[' ends
    // the section; otherwise the next key is tried.
    while (!ReadKey()) {
      if (m_Position >= m_Text.size()) {
        more = false;
        break;
      }
      if (m_Text[m_Position] == '[') {
        more = ReadSectionHeader();
        break;
      }
    }
  }
  // With the text gone, a second Parse reads the named file again, or fails when there is no name.
  m_Text.clear();
  m_Text.shrink_to_fit();
  m_HasText = false;
  return true;
}

// Skips blanks, line ends and comments; answers whether a line end or a comment was passed.
bool IniFile::SkipBlanks() {
  bool crossed = false;
  while (m_Position < m_Text.size()) {
    char c = m_Text[m_Position];
    if (c == ' ' || c == '\t') {
      ++m_Position;
    } else if (c == '\r' || c == '\n') {
      if (c == '\n' || m_Position + 1 >= m_Text.size() || m_Text[m_Position + 1] != '\n') ++m_LineCount;
      crossed = true;
      ++m_Position;
    } else if (c == ';' || c == '#') {
      crossed = true;
      while (m_Position < m_Text.size() && !EndsLine(m_Text[m_Position])) ++m_Position;
    } else {
      break;
    }
  }
  return crossed;
}

// Anything before the next '[' is skipped, keys included. Without a complete header the rest of
// the text is dropped.
bool IniFile::ReadSectionHeader() {
  SkipBlanks();
  size_t open = m_Text.find('[', m_Position);
  if (open == std::string::npos) {
    m_Position = m_Text.size();
    return false;
  }
  size_t close = m_Text.find(']', open + 1);
  if (close == std::string::npos) {
    m_Position = m_Text.size();
    return false;
  }
  m_Sections.push_front(IniSection{m_Text.substr(open + 1, close - open - 1), {}});
  m_Position = close + 1;
  return true;
}

bool IniFile::ReadKey() {
  SkipBlanks();
  if (m_Position >= m_Text.size() || m_Text[m_Position] == '[') return false;
  size_t equals = m_Text.find('=', m_Position);
  if (equals == std::string::npos) {
    m_Position = m_Text.size();
    return false;
  }
  // Trims backwards from the '=': "speed = 5 ; px" gives the name "speed", and the unquoted value
  // below ends before the ';' and loses its trailing blank, leaving "5".
  size_t end = equals;
  while (end > m_Position && std::strchr(" \t\r\n;#", m_Text[end - 1]) != nullptr) --end;
  std::string name = m_Text.substr(m_Position, end - m_Position);

  m_Position = equals + 1;
  // A line end or comment right after the '=' means no value, and the key is dropped; an empty
  // value needs quotes, as Flush writes it.
  if (SkipBlanks() || m_Position >= m_Text.size()) return false;

  std::string value;
  char first = m_Text[m_Position];
  // Inside quotes ';', '#' and blanks are kept; the value ends at the same quote or the line end,
  // and the rest of the line is ignored.
  if (first == '\'' || first == '"') {
    size_t start = ++m_Position;
    while (m_Position < m_Text.size() && m_Text[m_Position] != first && !EndsLine(m_Text[m_Position])) ++m_Position;
    value = m_Text.substr(start, m_Position - start);
    while (m_Position < m_Text.size() && !EndsLine(m_Text[m_Position])) ++m_Position;
  } else {
    size_t start = m_Position;
    while (m_Position < m_Text.size() && std::strchr("\r\n;#", m_Text[m_Position]) == nullptr) ++m_Position;
    size_t stop = m_Position;
    while (stop > start && (m_Text[stop - 1] == ' ' || m_Text[stop - 1] == '\t')) --stop;
    value = m_Text.substr(start, stop - start);
  }
  m_Sections.front().keys.push_front(IniKey{std::move(name), std::move(value)});
  return true;
}

IniSection* IniFile::FindSection(const char* name) {
  if (name == nullptr) return nullptr;
  for (IniSection& section : m_Sections)
    if (section.name == name) return &section;
  return nullptr;
}

IniKey* IniFile::FindKey(IniSection* section, const char* key) {
  if (section == nullptr || key == nullptr) return nullptr;
  for (IniKey& entry : section->keys)
    if (entry.name == key) return &entry;
  return nullptr;
}

// The default serves only a missing key or section: atoi reads "12px" as 12 and "abc" as 0.
int IniFile::ReadInt(const char* section, const char* key, int defaultValue) {
  IniKey* entry = FindKey(FindSection(section), key);
  return entry != nullptr ? std::atoi(entry->value.c_str()) : defaultValue;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) {
  IniKey* entry = FindKey(FindSection(section), key);
  return entry != nullptr ? entry->value.c_str() : defaultValue;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  // Set before the command check, so the flush command writes a named file even when nothing has
  // changed.
  m_Dirty = true;
  if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
      Flush();
    return true;
  }
  if (section == nullptr || key == nullptr) return false;
  IniSection* target = FindSection(section);
  if (target == nullptr) {
    m_Sections.push_front(IniSection{section, {}});
    target = &m_Sections.front();
  }
  IniKey* entry = FindKey(target, key);
  if (entry == nullptr) {
    target->keys.push_front(IniKey{key, {}});
    entry = &target->keys.front();
  }
  entry->value = value != nullptr ? value : "";
  return true;
}

// Removes only the first match: after "a=1" and "a=2" are parsed from one section, deleting a
// removes 2, and lookups then find 1.
bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* target = FindSection(section);
  if (target == nullptr || key == nullptr) return false;
  for (auto it = target->keys.begin(); it != target->keys.end(); ++it) {
    if (it->name == key) {
      target->keys.erase(it);
      m_Dirty = true;
      return true;
    }
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  if (section == nullptr) return false;
  for (auto it = m_Sections.begin(); it != m_Sections.end(); ++it) {
    if (it->name == section) {
      m_Sections.erase(it);
      m_Dirty = true;
      return true;
    }
  }
  return false;
}

std::string IniFile::Flush() {
  size_t size = 0;
  for (const IniSection& section : m_Sections) {
    // Four bytes for the brackets and CR LF; each key adds five for the '=', two quotes and CR LF.
    size += section.name.size() + 4;
    for (const IniKey& key : section.keys) size += key.name.size() + key.value.size() + 5;
  }
  std::string text;
  text.reserve(size);
  for (const IniSection& section : m_Sections) {
    text += '[';
    text += section.name;
    text += "]\r\n";
    for (const IniKey& key : section.keys) {
      text += key.name;
      text += "=\"";
      text += key.value;
      text += "\"\r\n";
    }
  }
  // A failed write leaves m_Dirty set, so the next Flush tries again; the text is returned either
  // way.
  if (m_Dirty && m_HasFileName && LoadSave_WriteFile(m_FileName.c_str(), text.data(), int64_t(text.size())))
    m_Dirty = false;
  return text;
}
