/*
 * Exposes priority queues to scripts by id. Apart from creation and destruction, a handler
 * resolves its queue through PriorityArg, which reports a missing id and returns null, and then
 * makes one call on the queue. With a missing queue the handler does nothing more and leaves the
 * result untouched.
 */
#include "library/ds_priority_functions.h"

#include "foundation/args.h"
#include "library/ds_core.h"
#include "library/ds_handler.h"
#include "library/ds_priority.h"

namespace {

// The index lets the copy handler resolve its second queue the same way.
CDsPriority* PriorityArg(SValue* args, int index) {
  CDsPriority* queue = DsPriority_Get(Arg_GetInt32(args, index));
  if (queue == nullptr) DS_ReportMissing();
  return queue;
}

}  // namespace

VANTOR_BUILTIN(F_DS_Priority_Create) { DS_SetResultReal(result, DsPriority_Create()); }

VANTOR_BUILTIN(F_DS_Priority_Destroy) {
  DS_ARGS(1);
  if (!DsTable_Free(DS_PriorityTable(), Arg_GetInt32(args, 0))) DS_ReportMissing();
}

VANTOR_BUILTIN(F_DS_Priority_Clear) {
  DS_ARGS(1);
  if (CDsPriority* queue = PriorityArg(args, 0)) queue->Clear();
}

VANTOR_BUILTIN(F_DS_Priority_Copy) {
  DS_ARGS(2);
  // The destination is resolved first, so when both ids are missing only one report is made. Equal
  // ids change nothing.
  CDsPriority* destination = PriorityArg(args, 0);
  if (destination == nullptr) return;
  if (CDsPriority* source = PriorityArg(args, 1)) destination->Assign(source);
}

VANTOR_BUILTIN(F_DS_Priority_Size) {
  DS_ARGS(1);
  if (CDsPriority* queue = PriorityArg(args, 0)) DS_SetResultReal(result, queue->Size());
}

VANTOR_BUILTIN(F_DS_Priority_Empty) {
  DS_ARGS(1);
  if (CDsPriority* queue = PriorityArg(args, 0)) DS_SetResultReal(result, queue->Empty() ? 1 : 0);
}

VANTOR_BUILTIN(F_DS_Priority_Add) {
  DS_ARGS(3);
  if (CDsPriority* queue = PriorityArg(args, 0)) queue->Add(args[1], args[2]);
}

VANTOR_BUILTIN(F_DS_Priority_Change_Priority) {
  DS_ARGS(3);
  // A value that is not in the queue is ignored without a report.
  if (CDsPriority* queue = PriorityArg(args, 0)) queue->ChangePriority(args[1], args[2]);
}

VANTOR_BUILTIN(F_DS_Priority_Find_Priority) {
  DS_ARGS(2);
  // A value that is not found gives undefined, which keeps it apart from a priority of 0.
  if (CDsPriority* queue = PriorityArg(args, 0)) DS_SetResultValueOrUndefined(result, queue->FindPriority(args[1]));
}

VANTOR_BUILTIN(F_DS_Priority_Delete_Value) {
  DS_ARGS(2);
  if (CDsPriority* queue = PriorityArg(args, 0)) queue->DeleteValue(args[1]);
}

VANTOR_BUILTIN(F_DS_Priority_Delete_Min) {
  DS_ARGS(1);
  CDsPriority* queue = PriorityArg(args, 0);
  if (queue == nullptr) return;
  queue->DeleteMin(result);
  // DeleteMin stores the slot's value directly in the result, so bits outside KIND_MASK are
  // removed here. For an empty queue the result is real 0.
  result.kind &= KIND_MASK;
}

VANTOR_BUILTIN(F_DS_Priority_Find_Min) {
  DS_ARGS(1);
  // An empty queue gives undefined here, unlike the 0 from deleting, and the entry stays in the
  // queue.
  if (CDsPriority* queue = PriorityArg(args, 0)) DS_SetResultValueOrUndefined(result, queue->FindMin());
}

VANTOR_BUILTIN(F_DS_Priority_Delete_Max) {
  DS_ARGS(1);
  CDsPriority* queue = PriorityArg(args, 0);
  if (queue == nullptr) return;
  queue->DeleteMax(result);
  result.kind &= KIND_MASK;
}

VANTOR_BUILTIN(F_DS_Priority_Find_Max) {
  DS_ARGS(1);
  if (CDsPriority* queue = PriorityArg(args, 0)) DS_SetResultValueOrUndefined(result, queue->FindMax());
}

VANTOR_BUILTIN(F_DS_Priority_Write) {
  DS_ARGS(1);
  if (CDsPriority* queue = PriorityArg(args, 0)) DS_SetResultString(result, queue->WriteToString().c_str());
}

VANTOR_BUILTIN(F_DS_Priority_Read) {
  DS_ARGS(2);
  CDsPriority* queue = PriorityArg(args, 0);
  if (queue == nullptr) return;
  // legacy: exactly three arguments and the third true.
  bool legacy = argc == 3 && Arg_GetBool(args, 2);
  // The success flag is dropped: a text that cannot be read leaves the queue unchanged, and this
  // handler reports nothing.
  queue->ReadFromString(Arg_GetString(args, 1), legacy);
}
