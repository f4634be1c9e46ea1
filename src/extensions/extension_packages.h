// The extension packages of the game file (its EXTN chunk): each package
// names the class that implements its functions and lists files; each file
// names an initialisation and a final function and lists functions with
// their ids, external names, argument kinds and result kind.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A text of the records: absent (null in the file) or a copy.
using ExtensionText = std::optional<std::string>;
inline const char* ExtensionText_Get(const ExtensionText& text) { return text ? text->c_str() : nullptr; }

constexpr int32_t kExtensionTypeString = 1;
constexpr int32_t kExtensionTypeReal = 2;
constexpr int32_t kExtensionArgumentTypeSlots = 16;

class CExtensionPackage;

class CExtensionFunction {
 public:
  virtual ~CExtensionFunction() = default;
  ExtensionText name;
  ExtensionText externalName;
  int32_t kind = 0;
  int32_t id = 0;
  int32_t argumentCount = -1;
  int32_t returnType = kExtensionTypeReal;
  CExtensionPackage* owner = nullptr;  // set by preparation

  // The declared type of argument index: 2 (real) at index 16 and above.
  int32_t GetArgumentType(int32_t index) const;
  // Stores a type; ignored at index 16 and above.
  void SetArgumentType(int32_t index, int32_t type);
  const char* GetExternalName() const { return ExtensionText_Get(externalName); }

 private:
  int32_t m_argumentTypes[kExtensionArgumentTypeSlots] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
};

struct CExtensionConstant {
  virtual ~CExtensionConstant() = default;
  ExtensionText name;
  ExtensionText value;
};

class CExtensionFile {
 public:
  virtual ~CExtensionFile() = default;
  ExtensionText fileName;
  int32_t kind = 0;
  ExtensionText initName;
  ExtensionText finalName;
  std::vector<std::unique_ptr<CExtensionFunction>> functions;  // a slot may be null
  std::vector<std::unique_ptr<CExtensionConstant>> constants;

  // Null out of range.
  CExtensionFunction* GetFunction(int32_t index) const;
  CExtensionConstant* GetConstant(int32_t index) const;
  // Resizes the function list to n (negative: 0); new slots get default records.
  void ResizeFunctions(int32_t n);
};

class CExtensionPackage {
 public:
  CExtensionPackage();
  virtual ~CExtensionPackage() = default;
  ExtensionText name;  // "temp<n>" until the chunk sets it
  ExtensionText secondName;
  ExtensionText className;
  std::vector<std::unique_ptr<CExtensionFile>> files;

  const char* GetClassName() const { return ExtensionText_Get(className); }
  CExtensionFile* GetFile(int32_t index) const;
  // Resizes the file list to n (negative: 0); new slots get default records.
  void ResizeFiles(int32_t n);
  // The first function of that exact name, through the files in order; null when none.
  CExtensionFunction* FindFunction(const char* functionName) const;
};

// The package table: one slot per package of the chunk, null where the chunk
// gave none or preparation dropped the package.
extern std::vector<std::unique_ptr<CExtensionPackage>> Extension_Packages;

// Reads the EXTN chunk (its data at chunk, inside the loaded game file)
// into the package table; a record outside the file is reported as a
// damaged file. Answers 0.
int32_t Extension_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
// Empties the package table and the tables preparation built.
void Extension_Clear();
