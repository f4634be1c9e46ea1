// The ds area's registration: every ds built-in in its order, ds_exists, and
// the release-mode exchange of the ds_grid_set / ds_grid_get handlers.
#include "library/ds_functions.h"

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "library/ds_core.h"
#include "library/ds_core_functions.h"
#include "library/ds_grid.h"
#include "library/ds_grid_functions.h"
#include "library/ds_handler.h"
#include "library/ds_list_functions.h"
#include "library/ds_map_functions.h"
#include "library/ds_priority.h"
#include "library/ds_priority_functions.h"
#include "library/ds_stack_queue.h"
#include "library/ds_stack_functions.h"
#include "library/library_services.h"

namespace {

// clang-format off
const SBuiltinRow kDsBuiltins[] = {
    {"ds_set_precision", F_DS_Set_Precision, 1, 1},
    {"ds_exists", F_DS_Exists, 2, 1},
    {"ds_stack_create", F_DS_Stack_Create, 0, 1},
    {"ds_stack_destroy", F_DS_Stack_Destroy, 1, 1},
    {"ds_stack_clear", F_DS_Stack_Clear, 1, 1},
    {"ds_stack_copy", F_DS_Stack_Copy, 2, 1},
    {"ds_stack_size", F_DS_Stack_Size, 1, 1},
    {"ds_stack_empty", F_DS_Stack_Empty, 1, 1},
    {"ds_stack_push", F_DS_Stack_Push, -1, 1},
    {"ds_stack_pop", F_DS_Stack_Pop, 1, 1},
    {"ds_stack_top", F_DS_Stack_Top, 1, 1},
    {"ds_stack_write", F_DS_Stack_Write, 1, 1},
    {"ds_stack_read", F_DS_Stack_Read, 2, 1},
    {"ds_queue_create", F_DS_Queue_Create, 0, 1},
    {"ds_queue_destroy", F_DS_Queue_Destroy, 1, 1},
    {"ds_queue_clear", F_DS_Queue_Clear, 1, 1},
    {"ds_queue_copy", F_DS_Queue_Copy, 2, 1},
    {"ds_queue_size", F_DS_Queue_Size, 1, 1},
    {"ds_queue_empty", F_DS_Queue_Empty, 1, 1},
    {"ds_queue_enqueue", F_DS_Queue_Enqueue, -1, 1},
    {"ds_queue_dequeue", F_DS_Queue_Dequeue, 1, 1},
    {"ds_queue_head", F_DS_Queue_Head, 1, 1},
    {"ds_queue_tail", F_DS_Queue_Tail, 1, 1},
    {"ds_queue_write", F_DS_Queue_Write, 1, 1},
    {"ds_queue_read", F_DS_Queue_Read, 2, 1},
    {"ds_list_create", F_DS_List_Create, 0, 1},
    {"ds_list_destroy", F_DS_List_Destroy, 1, 1},
    {"ds_list_clear", F_DS_List_Clear, 1, 1},
    {"ds_list_copy", F_DS_List_Copy, 2, 1},
    {"ds_list_size", F_DS_List_Size, 1, 1},
    {"ds_list_empty", F_DS_List_Empty, 1, 1},
    {"ds_list_add", F_DS_List_Add, -1, 1},
    {"ds_list_insert", F_DS_List_Insert, 3, 1},
    {"ds_list_replace", F_DS_List_Replace, 3, 1},
    {"ds_list_delete", F_DS_List_Delete, 2, 1},
    {"ds_list_find_index", F_DS_List_FindIndex, 2, 1},
    {"ds_list_find_value", F_DS_List_FindValue, 2, 1},
    {"ds_list_mark_as_list", F_DS_List_MarkAsList, 2, 1},
    {"ds_list_mark_as_map", F_DS_List_MarkAsMap, 2, 1},
    {"ds_list_sort", F_DS_List_Sort, 2, 1},
    {"ds_list_shuffle", F_DS_List_Shuffle, 1, 1},
    {"ds_list_write", F_DS_List_Write, 1, 1},
    {"ds_list_read", F_DS_List_Read, 2, 1},
    {"ds_list_set", F_DS_List_Set, 3, 1},
    {"ds_list_set_post", F_DS_List_SetPost, 3, 1},
    {"ds_list_set_pre", F_DS_List_SetPre, 3, 1},
    {"ds_map_create", F_DS_Map_Create, 0, 1},
    {"ds_map_destroy", F_DS_Map_Destroy, 1, 1},
    {"ds_map_clear", F_DS_Map_Clear, 1, 1},
    {"ds_map_copy", F_DS_Map_Copy, 2, 1},
    {"ds_map_size", F_DS_Map_Size, 1, 1},
    {"ds_map_empty", F_DS_Map_Empty, 1, 1},
    {"ds_map_add", F_DS_Map_Add, 3, 1},
    {"ds_map_set", F_DS_Map_Set, 3, 1},
    {"ds_map_set_pre", F_DS_Map_SetPre, 3, 1},
    {"ds_map_set_post", F_DS_Map_SetPost, 3, 1},
    {"ds_map_add_list", F_DS_Map_AddList, 3, 1},
    {"ds_map_add_map", F_DS_Map_AddMap, 3, 1},
    {"ds_map_replace", F_DS_Map_Replace, 3, 1},
    {"ds_map_replace_list", F_DS_Map_ReplaceList, 3, 1},
    {"ds_map_replace_map", F_DS_Map_ReplaceMap, 3, 1},
    {"ds_map_delete", F_DS_Map_Delete, 2, 1},
    {"ds_map_exists", F_DS_Map_Exists, 2, 1},
    {"ds_map_find_value", F_DS_Map_FindValue, 2, 1},
    {"ds_map_find_previous", F_DS_Map_FindPrevious, 2, 1},
    {"ds_map_find_next", F_DS_Map_FindNext, 2, 1},
    {"ds_map_find_first", F_DS_Map_FindFirst, 1, 1},
    {"ds_map_find_last", F_DS_Map_FindLast, 1, 1},
    {"ds_map_write", F_DS_Map_Write, 1, 1},
    {"ds_map_read", F_DS_Map_Read, 2, 1},
    {"ds_map_secure_save", F_DS_Map_Secure_Save, 2, 1},
    {"ds_map_secure_load", F_DS_Map_Secure_Load, 1, 1},
    {"ds_map_secure_load_buffer", F_DS_Map_Secure_Load_Buffer, 1, 1},
    {"ds_map_secure_save_buffer", F_DS_Map_Secure_Save_Buffer, 2, 1},
    {"ds_priority_create", F_DS_Priority_Create, 0, 1},
    {"ds_priority_destroy", F_DS_Priority_Destroy, 1, 1},
    {"ds_priority_clear", F_DS_Priority_Clear, 1, 1},
    {"ds_priority_copy", F_DS_Priority_Copy, 2, 1},
    {"ds_priority_size", F_DS_Priority_Size, 1, 1},
    {"ds_priority_empty", F_DS_Priority_Empty, 1, 1},
    {"ds_priority_add", F_DS_Priority_Add, 3, 1},
    {"ds_priority_change_priority", F_DS_Priority_Change_Priority, 3, 1},
    {"ds_priority_find_priority", F_DS_Priority_Find_Priority, 2, 1},
    {"ds_priority_delete_value", F_DS_Priority_Delete_Value, 2, 1},
    {"ds_priority_delete_min", F_DS_Priority_Delete_Min, 1, 1},
    {"ds_priority_find_min", F_DS_Priority_Find_Min, 1, 1},
    {"ds_priority_delete_max", F_DS_Priority_Delete_Max, 1, 1},
    {"ds_priority_find_max", F_DS_Priority_Find_Max, 1, 1},
    {"ds_priority_write", F_DS_Priority_Write, 1, 1},
    {"ds_priority_read", F_DS_Priority_Read, 2, 1},
    {"ds_grid_create", F_DS_Grid_Create, 2, 1},
    {"ds_grid_destroy", F_DS_Grid_Destroy, 1, 1},
    {"ds_grid_copy", F_DS_Grid_Copy, 2, 1},
    {"ds_grid_resize", F_DS_Grid_Resize, 3, 1},
    {"ds_grid_width", F_DS_Grid_Width, 1, 1},
    {"ds_grid_height", F_DS_Grid_Height, 1, 1},
    {"ds_grid_clear", F_DS_Grid_Clear, 2, 1},
    {"ds_grid_set", F_DS_Grid_Set, 4, 1},
    {"ds_grid_set_pre", F_DS_Grid_Set_Pre, 4, 1},
    {"ds_grid_set_post", F_DS_Grid_Set_Post, 4, 1},
    {"ds_grid_add", F_DS_Grid_Add, 4, 1},
    {"ds_grid_multiply", F_DS_Grid_Multiply, 4, 1},
    {"ds_grid_set_region", F_DS_Grid_Set_Region, 6, 1},
    {"ds_grid_add_region", F_DS_Grid_Add_Region, 6, 1},
    {"ds_grid_multiply_region", F_DS_Grid_Multiply_Region, 6, 1},
    {"ds_grid_set_disk", F_DS_Grid_Set_Disk, 5, 1},
    {"ds_grid_add_disk", F_DS_Grid_Add_Disk, 5, 1},
    {"ds_grid_multiply_disk", F_DS_Grid_Multiply_Disk, 5, 1},
    {"ds_grid_set_grid_region", F_DS_Grid_Set_Grid_Region, 8, 1},
    {"ds_grid_add_grid_region", F_DS_Grid_Add_Grid_Region, 8, 1},
    {"ds_grid_multiply_grid_region", F_DS_Grid_Multiply_Grid_Region, 8, 1},
    {"ds_grid_get", F_DS_Grid_Get, 3, 1},
    {"ds_grid_get_sum", F_DS_Grid_Get_Sum, 5, 1},
    {"ds_grid_get_max", F_DS_Grid_Get_Max, 5, 1},
    {"ds_grid_get_min", F_DS_Grid_Get_Min, 5, 1},
    {"ds_grid_get_mean", F_DS_Grid_Get_Mean, 5, 1},
    {"ds_grid_get_disk_sum", F_DS_Grid_Get_Disk_Sum, 4, 1},
    {"ds_grid_get_disk_max", F_DS_Grid_Get_Disk_Max, 4, 1},
    {"ds_grid_get_disk_min", F_DS_Grid_Get_Disk_Min, 4, 1},
    {"ds_grid_get_disk_mean", F_DS_Grid_Get_Disk_Mean, 4, 1},
    {"ds_grid_value_exists", F_DS_Grid_Value_Exists, 6, 1},
    {"ds_grid_value_x", F_DS_Grid_Value_X, 6, 1},
    {"ds_grid_value_y", F_DS_Grid_Value_Y, 6, 1},
    {"ds_grid_value_disk_exists", F_DS_Grid_Value_Disk_Exists, 5, 1},
    {"ds_grid_value_disk_x", F_DS_Grid_Value_Disk_X, 5, 1},
    {"ds_grid_value_disk_y", F_DS_Grid_Value_Disk_Y, 5, 1},
    {"ds_grid_shuffle", F_DS_Grid_Shuffle, 1, 1},
    {"ds_grid_write", F_DS_Grid_Write, 1, 1},
    {"ds_grid_read", F_DS_Grid_Read, 2, 1},
    {"ds_grid_sort", F_DS_Grid_Sort, 3, 1},
};
// clang-format on

}  // namespace

// Answers from the id table of the requested kind and not from the container, so a dead id costs
// no access to freed memory and prints nothing. The result starts as 1 and drops to 0 when the
// kind has no table or the id is not live in it. Ids are counted per kind, so an id means
// something only together with its kind: ds_exists(3, 5) asks about grid 3, while ds_exists(3, 2)
// asks about list 3.
VANTOR_BUILTIN(F_DS_Exists) {
  DS_ARGS(2);
  // The lock comes before the table lookup and stays in scope until the handler returns, so the
  // lookup and the liveness test see the table under the same lock. The answer holds for that
  // moment only: the container may be destroyed as soon as the handler has returned.
  DsMutexLock lock;
  // Writing 1 first leaves a single test at the end for the failing cases, and the handler has a
  // number in its result whichever way that test goes.
  DS_SetResultReal(result, 1);
  int32_t id = Arg_GetInt32(args, 0);
  int32_t kind = Arg_GetInt32(args, 1);
  // The kind selects the table, so it must be known before the id can be judged. A kind without a
  // table comes back as null and counts as "does not exist", not as an error.
  SDsIdTable* table = DS_TableOf(kind);
  // The null test must stay on the left: || stops there, so *table is not evaluated for an unknown
  // kind. With grids 0 and 1 live, id 1 and kind 5 keep the 1 written above, while id 7 and kind 5
  // overwrite it with 0.
  if (table == nullptr || !DsTable_IsLive(*table, id)) DS_SetResultReal(result, 0);
}

// Sets up the container tables first and publishes the script names second, so that no ds built-in
// can be reached by name while the stack, queue, priority or grid table still lacks its handlers.
// It has to run before DS_SetReleaseMode, which exchanges handlers of names registered here.
void InitDSFunctions() {
  DsStack_InstallTable();
  DsQueue_InstallTable();
  DsPriority_InstallTable();
  // For grids this installs the two callbacks that the untyped table needs: one deletes a CDsGrid,
  // the other marks its cells for the collector. DsGrid_CreateId installs them again before each
  // allocation, so the call must remain harmless when repeated.
  DsGrid_InstallTable();
  // The rows carry the checked ds_grid_set and ds_grid_get, so scripts get the out-of-bounds
  // messages until DS_SetReleaseMode(0) is called. A new built-in needs its row in kDsBuiltins to
  // become known here; declaring and defining the handler is not enough.
  Code_Function_RegisterRows(kDsBuiltins);
}

// The argument says whether checks are wanted, so its sense is the reverse of the function's name:
// 0 selects the release handlers and any other value the checked ones. Only ds_grid_set and
// ds_grid_get are exchanged; relatives such as ds_grid_set_pre, ds_grid_set_post and ds_grid_add
// keep reporting in both modes. Each branch replaces both handlers, so the modes can be switched
// back and forth in any order without leaving a mixed pair.
void DS_SetReleaseMode(int32_t checks) {
  if (checks != 0) {
    // The names must be spelled as in kDsBuiltins, because the name is all that ties the new
    // handler to its row.
    Code_Function_ReplaceHandler("ds_grid_set", F_DS_Grid_Set);
    Code_Function_ReplaceHandler("ds_grid_get", F_DS_Grid_Get);
  } else {
    // The release pair still tests the grid and the bounds and drops only the messages. One result
    // differs as well: for a missing grid the release getter writes undefined, whereas the checked
    // getter reports it and does not write a result.
    Code_Function_ReplaceHandler("ds_grid_set", F_DS_Grid_Set_Release);
    Code_Function_ReplaceHandler("ds_grid_get", F_DS_Grid_Get_Release);
  }
}
