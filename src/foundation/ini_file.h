// One INI document in memory: sections of key/value texts.
//
// Lists grow at their heads, so a parsed document holds its sections, and
// each section its keys, in the reverse of file order. Lookups compare names
// exactly and take the first match in list order (the last one in the file).
#pragma once

#include <list>
#include <string>

struct IniKey {
  std::string name;
  std::string value;
};

struct IniSection {
  std::string name;
  std::list<IniKey> keys;
};

class IniFile {
 public:
  IniFile() = default;
  // A document for the named file; with loadNow the file is read (save area
  // first, then the bundle) and parsed.
  IniFile(const char* name, bool loadNow);

  void InitEmpty();
  // Parses a copy of the text; the document keeps no file name.
  bool LoadFromString(const char* text);
  // Loads the file when there is no text yet, then parses; false when there is nothing to parse.
  bool Parse();

  IniSection* FindSection(const char* name);
  IniKey* FindKey(IniSection* section, const char* key);

  int ReadInt(const char* section, const char* key, int defaultValue);
  // The stored value (owned by the document) or the default.
  const char* ReadString(const char* section, const char* key, const char* defaultValue);
  bool WriteString(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);
  // The serialised document; writes it to the save area when it is dirty and named.
  std::string Flush();

  const std::list<IniSection>& Sections() const { return m_Sections; }
  bool IsDirty() const { return m_Dirty; }
  bool HasFileName() const { return m_HasFileName; }
  const std::string& FileName() const { return m_FileName; }

 private:
  bool SkipBlanks();
  bool ReadSectionHeader();
  bool ReadKey();

  std::string m_FileName;
  bool m_HasFileName = false;
  std::list<IniSection> m_Sections;
  std::string m_Text;
  bool m_HasText = false;
  size_t m_Position = 0;
  int m_LineCount = 0;
  bool m_Dirty = false;
};
