/*
 * Connects script calls to the stack and queue objects. A handler turns its id argument into an
 * object through the table of that kind, calls one method on it and puts any answer into result.
 * An id without an object is reported and the call ends without touching a container. Stacks and
 * queues have separate tables, so the same number can name one of each.
 */
#include "library/ds_stack_functions.h"

#include "foundation/args.h"
#include "library/ds_core.h"
#include "library/ds_handler.h"
#include "library/ds_stack_queue.h"

namespace {

// Reports a missing stack itself, so callers just stop on null and must not report again.
CDsStack* StackArg(SValue* args, int index) {
  CDsStack* stack = DsStack_Get(Arg_GetInt32(args, index));
  if (stack == nullptr) DS_ReportMissing();
  return stack;
}

CDsQueue* QueueArg(SValue* args, int index) {
  CDsQueue* queue = DsQueue_Get(Arg_GetInt32(args, index));
  if (queue == nullptr) DS_ReportMissing();
  return queue;
}

// legacy: exactly three arguments and the third above 0.
bool LegacyArg(int argc, SValue* args) { return argc == 3 && Arg_GetInt32(args, 2) > 0; }

}  // namespace

// ---- stacks ----

VANTOR_BUILTIN(F_DS_Stack_Create) { DS_SetResultReal(result, DsStack_Create()); }

VANTOR_BUILTIN(F_DS_Stack_Destroy) {
  DS_ARGS(1);
  // Frees by id without a lookup first; a false return is what signals that there was nothing to
  // free.
  if (!DsTable_Free(DS_StackTable(), Arg_GetInt32(args, 0))) DS_ReportMissing();
}

VANTOR_BUILTIN(F_DS_Stack_Clear) {
  DS_ARGS(1);
  if (CDsStack* stack = StackArg(args, 0)) stack->Clear();
}

VANTOR_BUILTIN(F_DS_Stack_Copy) {
  DS_ARGS(2);
  CDsStack* destination = StackArg(args, 0);
  // Stops before the source is looked up, so two bad ids give one report. Copying a stack onto
  // itself changes nothing, because Assign returns early.
  if (destination == nullptr) return;
  if (CDsStack* source = StackArg(args, 1)) destination->Assign(source);
}

VANTOR_BUILTIN(F_DS_Stack_Size) {
  DS_ARGS(1);
  if (CDsStack* stack = StackArg(args, 0)) DS_SetResultReal(result, stack->Size());
}

VANTOR_BUILTIN(F_DS_Stack_Empty) {
  DS_ARGS(1);
  if (CDsStack* stack = StackArg(args, 0)) DS_SetResultReal(result, stack->Empty() ? 1 : 0);
}

VANTOR_BUILTIN(F_DS_Stack_Push) {
  // At least one value is required here, unlike in enqueue, where an id alone is accepted.
  if (argc < 2) {
    DS_ReportMissing();
    return;
  }
  int32_t id = Arg_GetInt32(args, 0);
  for (int i = 1; i < argc; ++i) {
    // Looked up again for each value rather than held across pushes, so a stack that has gone is
    // reported instead of being used through an old pointer. Values pushed before that stay
    // pushed.
    CDsStack* stack = DsStack_Get(id);
    if (stack == nullptr) {
      DS_ReportMissing();
      return;
    }
    stack->Push(args[i]);
  }
}

VANTOR_BUILTIN(F_DS_Stack_Pop) {
  DS_ARGS(1);
  CDsStack* stack = StackArg(args, 0);
  if (stack == nullptr) return;
  // Pop writes straight into result; the kind is then cut down to the bits of KIND_MASK. A failed
  // pop gives undefined.
  if (stack->Pop(result))
    result.kind &= KIND_MASK;
  else
    DS_SetResultUndefined(result);
}

VANTOR_BUILTIN(F_DS_Stack_Top) {
  DS_ARGS(1);
  // The value stays on the stack; Top gives null when there is none.
  if (CDsStack* stack = StackArg(args, 0)) DS_SetResultValueOrUndefined(result, stack->Top());
}

VANTOR_BUILTIN(F_DS_Stack_Write) {
  DS_ARGS(1);
  // The temporary string lives until this statement ends, so its text pointer must not be kept.
  if (CDsStack* stack = StackArg(args, 0)) DS_SetResultString(result, stack->WriteToString().c_str());
}

VANTOR_BUILTIN(F_DS_Stack_Read) {
  DS_ARGS(2);
  CDsStack* stack = StackArg(args, 0);
  if (stack == nullptr) return;
  bool legacy = LegacyArg(argc, args);
  // Text with a wrong header or damaged records leaves the stack as it was.
  stack->ReadFromString(Arg_GetString(args, 1), legacy);
}

// ---- queues ----

VANTOR_BUILTIN(F_DS_Queue_Create) { DS_SetResultReal(result, DsQueue_Create()); }

VANTOR_BUILTIN(F_DS_Queue_Destroy) {
  DS_ARGS(1);
  if (!DsTable_Free(DS_QueueTable(), Arg_GetInt32(args, 0))) DS_ReportMissing();
}

VANTOR_BUILTIN(F_DS_Queue_Clear) {
  DS_ARGS(1);
  if (CDsQueue* queue = QueueArg(args, 0)) queue->Clear();
}

VANTOR_BUILTIN(F_DS_Queue_Copy) {
  DS_ARGS(2);
  CDsQueue* destination = QueueArg(args, 0);
  if (destination == nullptr) return;
  if (CDsQueue* source = QueueArg(args, 1)) destination->Assign(source);
}

VANTOR_BUILTIN(F_DS_Queue_Size) {
  DS_ARGS(1);
  if (CDsQueue* queue = QueueArg(args, 0)) DS_SetResultReal(result, queue->Size());
}

VANTOR_BUILTIN(F_DS_Queue_Empty) {
  DS_ARGS(1);
  if (CDsQueue* queue = QueueArg(args, 0)) DS_SetResultReal(result, queue->Empty() ? 1 : 0);
}

VANTOR_BUILTIN(F_DS_Queue_Enqueue) {
  DS_ARGS(1);
  int32_t id = Arg_GetInt32(args, 0);
  // Checked before the loop so that a missing queue is reported even when no values follow the id.
  if (DsQueue_Get(id) == nullptr) {
    DS_ReportMissing();
    return;
  }
  for (int i = 1; i < argc; ++i) {
    CDsQueue* queue = DsQueue_Get(id);
    if (queue == nullptr) {
      DS_ReportMissing();
      return;
    }
    queue->Enqueue(args[i]);
  }
}

VANTOR_BUILTIN(F_DS_Queue_Dequeue) {
  DS_ARGS(1);
  // The pointer refers to a slot inside the queue, so the result is set before anything else can
  // change the queue.
  if (CDsQueue* queue = QueueArg(args, 0)) DS_SetResultValueOrUndefined(result, queue->Dequeue());
}

VANTOR_BUILTIN(F_DS_Queue_Head) {
  DS_ARGS(1);
  if (CDsQueue* queue = QueueArg(args, 0)) DS_SetResultValueOrUndefined(result, queue->Head());
}

VANTOR_BUILTIN(F_DS_Queue_Tail) {
  DS_ARGS(1);
  if (CDsQueue* queue = QueueArg(args, 0)) DS_SetResultValueOrUndefined(result, queue->Tail());
}

VANTOR_BUILTIN(F_DS_Queue_Write) {
  DS_ARGS(1);
  if (CDsQueue* queue = QueueArg(args, 0)) DS_SetResultString(result, queue->WriteToString().c_str());
}

VANTOR_BUILTIN(F_DS_Queue_Read) {
  DS_ARGS(2);
  CDsQueue* queue = QueueArg(args, 0);
  if (queue == nullptr) return;
  bool legacy = LegacyArg(argc, args);
  // As with stacks, the new contents replace the old only after the whole text has been read.
  queue->ReadFromString(Arg_GetString(args, 1), legacy);
}
