// Test fixture of the interpreter: code units assembled from text, a game
// with named instance and global variables, a running room with instances,
// test built-in functions and variables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assembler.h"
#include "code_image.h"
#include "foundation/value.h"
#include "interpreter/code_unit.h"
#include "world/instance.h"

class CGameInstance;
class CObjectBase;

// Built-ins registered for the tests (once per process).
struct SBuiltinProbe {
  int lastArgc = -1;
  std::string lastName;
  std::vector<double> lastArgs;
  int countdown = 0;
  CCodeUnit* nested = nullptr;
  int poolDuringNested = 0;
};
extern SBuiltinProbe BuiltinProbe;

class VMTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Assembles a text of one or more units (units named "scr_*" become
  // scripts of that name) and answers the first unit. Fails the test on
  // assembly errors.
  CCodeUnit* Load(const std::string& source);
  // Loads and runs the first unit with self and other; answers the result
  // (the real -12345 when the run leaves none).
  SValue Run(const std::string& source, CObjectBase* self = nullptr, CObjectBase* other = nullptr);
  SValue RunUnit(CCodeUnit* unit, CObjectBase* self, CObjectBase* other, int argc = 0, SValue* args = nullptr);

  // An object type (with an optional parent) and an instance of it in the room.
  int AddObject(const char* name, int parent = -1);
  CGameInstance* AddInstance(int objectIndex, int id = -1);

  // Slot values by variable name.
  SValue* InstanceVar(CObjectBase* object, const char* name);
  SValue* GlobalVar(const char* name);
  static double Real(const SValue* v) { return v ? v->val : -99999.0; }

  CGameInstance* self_ = nullptr;
  CGameInstance* other_ = nullptr;
  std::vector<std::unique_ptr<CCodeUnit>> units_;

 private:
  std::vector<std::unique_ptr<SCodeImage>> images_;
  std::vector<std::string> scriptNames_;
  std::vector<class CScript*> scripts_;
  std::vector<CGameInstance*> instances_;
  int nextId_ = 100000;
};

// Names of the test game's variables: instance slots and global slots.
inline const char* const kInstanceNames[] = {"px", "py", "arr", "s", "hp", "b", "l"};
inline const char* const kGlobalNames[] = {"g", "garr", "gs", "gl"};
