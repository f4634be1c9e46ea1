/*
 * Script handlers that unpack the arguments, find the list by its id and pass the work to CDsList.
 * When a list id names no live list, DS_ReportMissing is called and result stays as the caller
 * passed it. The handlers built on CDsList::Set go through PositionAllowed first, and both marking
 * handlers share one routine that writes the mark bits into the slot itself.
 */
#include "library/ds_list_functions.h"

#include "foundation/args.h"
#include "foundation/console.h"
#include "library/ds_core.h"
#include "library/ds_list.h"

namespace {

// The list named by argument 0, or null after the missing-id report.
CDsList* ListArg(SValue* args) {
  CDsList* list = DsList_Get(Arg_GetInt32(args, 0));
  if (list == nullptr) DS_ReportMissing();
  return list;
}

// Ors the mark into the slot's kind in place, so earlier marks stay. A position outside the list
// gives undefined without a report, and a refused mark still returns the slot's value. The self
// test truncates the real: 3.7 in list 3 counts as 3. Its range check comes first because
// converting a larger double to int32_t is undefined.
void Mark(SValue& result, SValue* args, uint32_t mark, const char* selfMessage) {
  const int32_t id = Arg_GetInt32(args, 0);
  CDsList* list = DsList_Get(id);
  if (list == nullptr) return DS_ReportMissing();
  SValue* slot = list->Get(Arg_GetInt32(args, 1));
  if (slot == nullptr) return DS_SetResultUndefined(result);
  // A list that marked its own id would own itself: refused.
  if (mark == DS_MARK_LIST && SValue_Kind(*slot) == VALUE_REAL && (slot->kind & 0xFFFF) == 0 &&
      slot->val > -1.0 && slot->val < 2147483648.0 && int32_t(slot->val) == id) {
    Error_ShowRuntime(selfMessage, false);
  } else {
    slot->kind |= mark;
  }
  DS_SetResultValue(result, *slot);
}

// A position past the end that would need more room than a list may be
// asked for at once is refused (a runtime error); false then.
bool PositionAllowed(const CDsList& list, int32_t pos, const char* name) {
  // With 10 values, 67108863 passes and 67108864 is refused. The second test admits positions
  // inside a list already longer than the limit; a negative position passes too.
  if (pos < VALUE_MAX_ITEMS || pos < list.Size()) return true;
  Error_ShowRuntime(name, false);
  return false;
}

constexpr const char* kSetTooFar = "ds_list_set :: position must be < 67108864";
static_assert(VALUE_MAX_ITEMS == 67108864, "the message names the limit");

}  // namespace

VANTOR_BUILTIN(F_DS_List_Create) { DS_SetResultReal(result, DsList_Create()); }

VANTOR_BUILTIN(F_DS_List_Destroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  // An id outside the table is reported; for one in range whose list is gone, DsList_Destroy's
  // false is simply dropped.
  if (id < 0 || id >= DS_ListTable().count) return DS_ReportMissing();
  DsList_Destroy(id);
}

VANTOR_BUILTIN(F_DS_List_Clear) {
  if (CDsList* list = ListArg(args)) list->Clear();
}

VANTOR_BUILTIN(F_DS_List_Copy) {
  CDsList* destination = ListArg(args);
  if (destination == nullptr) return;
  CDsList* source = DsList_Get(Arg_GetInt32(args, 1));
  if (source == nullptr) return DS_ReportMissing();
  // Both ids are resolved by now, so a missing source leaves the destination untouched.
  destination->Assign(*source);
}

VANTOR_BUILTIN(F_DS_List_Size) {
  if (CDsList* list = ListArg(args)) DS_SetResultReal(result, list->Size());
}

VANTOR_BUILTIN(F_DS_List_Empty) {
  if (CDsList* list = ListArg(args)) DS_SetResultReal(result, list->IsEmpty() ? 1.0 : 0.0);
}

VANTOR_BUILTIN(F_DS_List_Add) {
  if (argc < 2) return DS_ReportMissing();
  CDsList* list = ListArg(args);
  if (list == nullptr) return;
  // Values are appended in argument order: (id, a, b) ends the list with a, b.
  for (int i = 1; i < argc; ++i) list->Add(args[i]);
}

VANTOR_BUILTIN(F_DS_List_Insert) {
  if (CDsList* list = ListArg(args)) list->Insert(Arg_GetInt32(args, 1), args[2]);
}

VANTOR_BUILTIN(F_DS_List_Replace) {
  if (CDsList* list = ListArg(args)) list->Replace(Arg_GetInt32(args, 1), args[2]);
}

VANTOR_BUILTIN(F_DS_List_Delete) {
  if (CDsList* list = ListArg(args)) list->Delete(Arg_GetInt32(args, 1));
}

VANTOR_BUILTIN(F_DS_List_FindIndex) {
  if (CDsList* list = ListArg(args)) DS_SetResultReal(result, list->FindIndex(args[1]));
}

VANTOR_BUILTIN(F_DS_List_FindValue) {
  CDsList* list = ListArg(args);
  if (list == nullptr) return;
  const SValue* slot = list->Get(Arg_GetInt32(args, 1));
  if (slot == nullptr) return DS_SetResultUndefined(result);
  DS_SetResultValue(result, *slot);
}

VANTOR_BUILTIN(F_DS_List_MarkAsList) { Mark(result, args, DS_MARK_LIST, "Invalid list index for value"); }

VANTOR_BUILTIN(F_DS_List_MarkAsMap) { Mark(result, args, DS_MARK_MAP, "Invalid map index for value"); }

VANTOR_BUILTIN(F_DS_List_Sort) {
  if (CDsList* list = ListArg(args)) list->Sort(Arg_GetBool(args, 1));
}

VANTOR_BUILTIN(F_DS_List_Shuffle) {
  if (CDsList* list = ListArg(args)) list->Shuffle();
}

VANTOR_BUILTIN(F_DS_List_Write) {
  if (CDsList* list = ListArg(args)) DS_SetResultString(result, list->WriteToString().c_str());
}

VANTOR_BUILTIN(F_DS_List_Read) {
  CDsList* list = ListArg(args);
  if (list == nullptr) return;
  const char* text = Arg_GetString(args, 1);
  if (text == nullptr) return;
  // Argument 2 is optional, so argc is checked before it is read.
  const bool legacy = argc > 2 && Arg_GetReal(args, 2) > 0;
  list->ReadFromString(text, legacy);
}

VANTOR_BUILTIN(F_DS_List_Set) {
  CDsList* list = ListArg(args);
  if (list == nullptr) return;
  const int32_t pos = Arg_GetInt32(args, 1);
  if (PositionAllowed(*list, pos, kSetTooFar)) list->Set(pos, args[2], nullptr);
}

VANTOR_BUILTIN(F_DS_List_SetPost) {
  CDsList* list = ListArg(args);
  if (list == nullptr) return;
  // Set copies the slot's former value here. The copy may hold a reference, so it is cleared once
  // the result has been set from it.
  SValue old = SValue_MakeUndefined();
  const int32_t pos = Arg_GetInt32(args, 1);
  if (!PositionAllowed(*list, pos, kSetTooFar)) return;
  list->Set(pos, args[2], &old);
  if (pos >= 0) DS_SetResultValue(result, old);
  SValue_Clear(old);
}

VANTOR_BUILTIN(F_DS_List_SetPre) {
  CDsList* list = ListArg(args);
  if (list == nullptr) return;
  const int32_t pos = Arg_GetInt32(args, 1);
  if (!PositionAllowed(*list, pos, kSetTooFar)) return;
  list->Set(pos, args[2], nullptr);
  // The result is the value just written, where F_DS_List_SetPost gives the one it replaced.
  DS_SetResultValue(result, args[2]);
}
