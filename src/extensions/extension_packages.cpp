/*
 * Builds the package table from the game file's chunk and offers bounds-checked access to it.
 * Extension_Load walks down from packages to files to functions, each level a record whose list
 * holds the file offsets of the next. All three share one CExtensionReader, which checks each
 * text, number and list and keeps a running total of list entries. The first fault ends the load.
 * The id tables are not built here, so Extension_Prepare has to follow before functions can be
 * called by id.
 */
#include "extensions/extension_packages.h"

#include <cstdio>

#include "foundation/game_file.h"
#include "foundation/random.h"

std::vector<std::unique_ptr<CExtensionPackage>> Extension_Packages;

// A negative index also answers real, so callers may ask for any position without a check of their
// own.
int32_t CExtensionFunction::GetArgumentType(int32_t index) const {
  return index >= 0 && index < kExtensionArgumentTypeSlots ? m_argumentTypes[index] : kExtensionTypeReal;
}

void CExtensionFunction::SetArgumentType(int32_t index, int32_t type) {
  if (index >= 0 && index < kExtensionArgumentTypeSlots) m_argumentTypes[index] = type;
}

// Null has two meanings here: the index is out of range, or the slot itself is empty.
CExtensionFunction* CExtensionFile::GetFunction(int32_t index) const {
  return index >= 0 && size_t(index) < functions.size() ? functions[size_t(index)].get() : nullptr;
}

CExtensionConstant* CExtensionFile::GetConstant(int32_t index) const {
  return index >= 0 && size_t(index) < constants.size() ? constants[size_t(index)].get() : nullptr;
}

void CExtensionFile::ResizeFunctions(int32_t n) {
  size_t size = n < 0 ? 0 : size_t(n);
  functions.resize(size);
  // Empty slots that were there before are filled too, not just the new ones.
  for (auto& slot : functions) {
    if (!slot) slot = std::make_unique<CExtensionFunction>();
  }
}

CExtensionPackage::CExtensionPackage() {
  char text[32];
  std::snprintf(text, sizeof text, "temp%d", int(Random_Int(999)));
  name = text;
}

CExtensionFile* CExtensionPackage::GetFile(int32_t index) const {
  return index >= 0 && size_t(index) < files.size() ? files[size_t(index)].get() : nullptr;
}

void CExtensionPackage::ResizeFiles(int32_t n) {
  size_t size = n < 0 ? 0 : size_t(n);
  files.resize(size);
  for (auto& slot : files) {
    if (!slot) slot = std::make_unique<CExtensionFile>();
  }
}

// The comparison is case-sensitive, and a function without a name never matches.
CExtensionFunction* CExtensionPackage::FindFunction(const char* functionName) const {
  if (!functionName) return nullptr;
  for (const auto& file : files) {
    if (!file) continue;
    for (const auto& function : file->functions) {
      if (function && function->name && *function->name == functionName) return function.get();
    }
  }
  return nullptr;
}

namespace {

// Reads the texts and numbers of the records through the checked view; the
// first fault is reported and ends the read.
class CExtensionReader {
 public:
  explicit CExtensionReader(SWadView view) : m_view(view) {}

  bool U32(uint64_t offset, uint32_t& out) {
    if (m_view.ReadU32(offset, out)) return true;
    return Fail("An extension record lies outside the file");
  }
  // Takes two steps: the word at offset is itself a file offset, and the string is read from
  // there. A null string becomes an absent text, which stays distinct from an empty one.
  bool Text(uint64_t offset, ExtensionText& out) {
    uint32_t at = 0;
    if (!U32(offset, at)) return false;
    const char* text = nullptr;
    if (!m_view.ReadString(at, text)) return Fail("An extension name lies outside the file");
    if (text) out = std::string(text);
    else out.reset();
    return true;
  }
  // A list {count, count offsets} at offset: false when it cannot fit the file.
  // Every slot of a real file has its own offset word, so the slots of all
  // lists together never outnumber the file's words: lists shared between
  // records cannot multiply what is built.
  bool List(uint64_t offset, uint32_t& count) {
    // For a count of 3 at offset 100 the words at 104 to 115 must lie in the file. The sizes are
    // worked out in 64 bits, so a huge count cannot wrap round to a small one.
    if (!U32(offset, count)) return false;
    if (!m_view.Contains(offset + 4, uint64_t(count) * 4)) return Fail("An extension list does not fit the file");
    // The total runs over the whole load: a file of 4,000 bytes allows 1,000 entries in all its
    // lists together.
    m_slots += count;
    if (m_slots > m_view.size / 4) return Fail("The extension records hold more entries than the file");
    return true;
  }

 private:
  bool Fail(const char* what) {
    GameFile_Damaged("%s", what);
    return false;
  }
  SWadView m_view;
  uint64_t m_slots = 0;
};

// Words of the record: name at 0, id at 4, kind at 8, return type at 12, external name at 16,
// argument count at 20, argument types from 24.
bool ReadFunction(CExtensionReader& r, uint32_t at, CExtensionFunction& f) {
  uint32_t id = 0, kind = 0, returnType = 0, count = 0;
  if (!r.Text(at, f.name) || !r.U32(at + 4, id) || !r.U32(at + 8, kind) || !r.U32(at + 12, returnType) ||
      !r.Text(at + 16, f.externalName) || !r.List(at + 20, count))
    return false;
  f.id = int32_t(id);
  f.kind = int32_t(kind);
  f.returnType = int32_t(returnType);
  // The full count is kept even when there are more types than slots: with 18 arguments this holds
  // 18, the first 16 types are read, and the others answer as real.
  f.argumentCount = int32_t(count);
  for (uint32_t k = 0; k < count && k < uint32_t(kExtensionArgumentTypeSlots); ++k) {
    uint32_t type = 0;
    if (!r.U32(uint64_t(at) + 24 + 4 * k, type)) return false;
    f.SetArgumentType(int32_t(k), int32_t(type));
  }
  return true;
}

// The final function's name comes before the initialisation function's in the record, at 4 and 8;
// the function list starts at 16.
bool ReadFile(CExtensionReader& r, uint32_t at, CExtensionFile& file) {
  uint32_t kind = 0, count = 0;
  if (!r.Text(at, file.fileName) || !r.Text(at + 4, file.finalName) || !r.Text(at + 8, file.initName) ||
      !r.U32(at + 12, kind) || !r.List(at + 16, count))
    return false;
  file.kind = int32_t(kind);
  // Gives every slot a record to read into; the slots with a zero offset are emptied again below.
  file.ResizeFunctions(int32_t(count));
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t record = 0;
    if (!r.U32(uint64_t(at) + 20 + 4 * k, record)) return false;
    if (record == 0) {
      file.functions[k].reset();  // never written; every pass skips the slot
      continue;
    }
    if (!ReadFunction(r, record, *file.functions[k])) return false;
  }
  return true;
}

bool ReadPackage(CExtensionReader& r, uint32_t at, CExtensionPackage& package) {
  uint32_t count = 0;
  if (!r.Text(at, package.name) || !r.Text(at + 4, package.secondName) || !r.Text(at + 8, package.className) ||
      !r.List(at + 12, count))
    return false;
  package.ResizeFiles(int32_t(count));
  for (uint32_t j = 0; j < count; ++j) {
    uint32_t record = 0;
    if (!r.U32(uint64_t(at) + 16 + 4 * j, record)) return false;
    // A zero offset leaves the default, empty file in its slot, where ReadFile would empty a
    // function's slot.
    if (record != 0 && !ReadFile(r, record, *package.files[j])) return false;
  }
  return true;
}

}  // namespace

int32_t Extension_Load(uint8_t* chunk, uint32_t, uint8_t* file) {
  // Comes before any check, so a refused chunk leaves an empty table and not the packages of the
  // game before.
  Extension_Clear();
  const SWadView view = Wad_View();
  // Offsets in the records count from the start of the loaded file, so the chunk must lie within
  // the current view for the subtraction below to hold.
  if (view.base == nullptr || view.base != file || chunk < file || chunk > file + view.size) return 0;
  CExtensionReader reader(view);
  const uint32_t offset = uint32_t(chunk - file);
  uint32_t count = 0;
  if (!reader.List(offset, count)) return 0;
  Extension_Packages.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    // List has already shown that these words lie inside the file.
    const uint32_t record = view.U32(offset + 4 + 4 * i);
    if (record == 0) continue;
    auto package = std::make_unique<CExtensionPackage>();
    // Packages read before the fault stay in the table, this one is discarded, and the slots after
    // it remain null.
    if (!ReadPackage(reader, record, *package)) return 0;
    Extension_Packages[i] = std::move(package);
  }
  return 0;
}
