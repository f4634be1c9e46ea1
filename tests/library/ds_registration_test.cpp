/*
 * Checks what InitDSFunctions puts in the table of built-in functions, how ds_exists answers for
 * each kind of structure, and how the release mode swaps grid handlers. The fixture empties the
 * function table and registers the ds functions afresh before each test, then frees the map and
 * list tables and the function table afterwards. Tests look handlers up by name and either compare
 * them with the expected functions or call them. Order matters in the first test, which compares
 * the whole table as one string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "ds_kinds_fixture.h"
#include "library/ds_functions.h"
#include "library/ds_grid_functions.h"
#include "library/ds_list_functions.h"
#include "library/ds_map_functions.h"
#include "library/ds_priority_functions.h"
#include "library/ds_stack_functions.h"
#include "library/library_services.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace dskinds;

struct DsRegistration : DsTest {
  void SetUp() override {
    DsTest::SetUp();
    // Entries left from elsewhere would upset the exact count and order checked below, so the
    // table is emptied before registration.
    Code_Function_Free();
    InitDSFunctions();
  }
  void TearDown() override {
    DsTable_FreeAll(DS_MapTable());
    DsTable_FreeAll(DS_ListTable());
    Code_Function_Free();
    DsTest::TearDown();
  }
  TBuiltinHandler HandlerOf(const char* name) {
    // Left unset because it is read only when the search succeeds. An unknown name gives null.
    int32_t index;
    return Code_Function_Find(name, index) ? Code_Function_Table[index]->handler : nullptr;
  }
};

// Every ds built-in with its argument count, in registration order.
const char* const kOrder =
    "ds_set_precision 1,ds_exists 2,ds_stack_create 0,ds_stack_destroy 1,ds_stack_clear 1,ds_stack_copy 2,"
    "ds_stack_size 1,ds_stack_empty 1,ds_stack_push -1,ds_stack_pop 1,ds_stack_top 1,ds_stack_write 1,"
    "ds_stack_read 2,ds_queue_create 0,ds_queue_destroy 1,ds_queue_clear 1,ds_queue_copy 2,ds_queue_size 1,"
    "ds_queue_empty 1,ds_queue_enqueue -1,ds_queue_dequeue 1,ds_queue_head 1,ds_queue_tail 1,ds_queue_write 1,"
    "ds_queue_read 2,ds_list_create 0,ds_list_destroy 1,ds_list_clear 1,ds_list_copy 2,ds_list_size 1,"
    "ds_list_empty 1,ds_list_add -1,ds_list_insert 3,ds_list_replace 3,ds_list_delete 2,ds_list_find_index 2,"
    "ds_list_find_value 2,ds_list_mark_as_list 2,ds_list_mark_as_map 2,ds_list_sort 2,ds_list_shuffle 1,"
    "ds_list_write 1,ds_list_read 2,ds_list_set 3,ds_list_set_post 3,ds_list_set_pre 3,ds_map_create 0,"
    "ds_map_destroy 1,ds_map_clear 1,ds_map_copy 2,ds_map_size 1,ds_map_empty 1,ds_map_add 3,ds_map_set 3,"
    "ds_map_set_pre 3,ds_map_set_post 3,ds_map_add_list 3,ds_map_add_map 3,ds_map_replace 3,"
    "ds_map_replace_list 3,ds_map_replace_map 3,ds_map_delete 2,ds_map_exists 2,ds_map_find_value 2,"
    "ds_map_find_previous 2,ds_map_find_next 2,ds_map_find_first 1,ds_map_find_last 1,ds_map_write 1,"
    "ds_map_read 2,ds_map_secure_save 2,ds_map_secure_load 1,ds_map_secure_load_buffer 1,"
    "ds_map_secure_save_buffer 2,ds_priority_create 0,ds_priority_destroy 1,ds_priority_clear 1,"
    "ds_priority_copy 2,ds_priority_size 1,ds_priority_empty 1,ds_priority_add 3,ds_priority_change_priority 3,"
    "ds_priority_find_priority 2,ds_priority_delete_value 2,ds_priority_delete_min 1,ds_priority_find_min 1,"
    "ds_priority_delete_max 1,ds_priority_find_max 1,ds_priority_write 1,ds_priority_read 2,ds_grid_create 2,"
    "ds_grid_destroy 1,ds_grid_copy 2,ds_grid_resize 3,ds_grid_width 1,ds_grid_height 1,ds_grid_clear 2,"
    "ds_grid_set 4,ds_grid_set_pre 4,ds_grid_set_post 4,ds_grid_add 4,ds_grid_multiply 4,ds_grid_set_region 6,"
    "ds_grid_add_region 6,ds_grid_multiply_region 6,ds_grid_set_disk 5,ds_grid_add_disk 5,"
    "ds_grid_multiply_disk 5,ds_grid_set_grid_region 8,ds_grid_add_grid_region 8,ds_grid_multiply_grid_region 8,"
    "ds_grid_get 3,ds_grid_get_sum 5,ds_grid_get_max 5,ds_grid_get_min 5,ds_grid_get_mean 5,"
    "ds_grid_get_disk_sum 4,ds_grid_get_disk_max 4,ds_grid_get_disk_min 4,ds_grid_get_disk_mean 4,"
    "ds_grid_value_exists 6,ds_grid_value_x 6,ds_grid_value_y 6,ds_grid_value_disk_exists 5,"
    "ds_grid_value_disk_x 5,ds_grid_value_disk_y 5,ds_grid_shuffle 1,ds_grid_write 1,ds_grid_read 2,"
    "ds_grid_sort 3";

TEST_F(DsRegistration, EveryBuiltinInItsOrder) {
  std::string registered;
  // Builds the same "name count" list, joined by commas, that kOrder holds, so a renamed, moved or
  // extra entry or a changed argument count shows up in one comparison. A count of -1 stands with
  // the functions that take a varying number of values, such as ds_stack_push.
  for (int32_t i = 0; i < Code_Function_Count; ++i) {
    const SBuiltinEntry& entry = *Code_Function_Table[i];
    if (!registered.empty()) registered += ",";
    registered += std::string(entry.name) + " " + std::to_string(entry.argumentCount);
    EXPECT_EQ(entry.flag, 1) << entry.name;
    EXPECT_NE(entry.handler, nullptr) << entry.name;
  }
  EXPECT_EQ(Code_Function_Count, 130);
  EXPECT_EQ(registered, kOrder);
  // The string above covers names and counts but not which function a name leads to, so three
  // names are checked against their handlers.
  EXPECT_EQ(HandlerOf("ds_grid_get"), F_DS_Grid_Get);
  EXPECT_EQ(HandlerOf("ds_grid_set"), F_DS_Grid_Set);
  EXPECT_EQ(HandlerOf("ds_map_secure_load_buffer"), F_DS_Map_Secure_Load_Buffer);
}

TEST_F(DsRegistration, ExistsAnswersPerKind) {
  // The kind is the number ds_exists takes as its second argument. The grid has no create entry
  // here because its handler needs a width and a height, so the loop makes a 2 by 2 grid itself.
  struct SKind {
    int32_t kind;
    TBuiltinHandler create, destroy;
  };
  const SKind kinds[] = {
      {1, F_DS_Map_Create, F_DS_Map_Destroy},           {2, F_DS_List_Create, F_DS_List_Destroy},
      {3, F_DS_Stack_Create, F_DS_Stack_Destroy},       {4, F_DS_Queue_Create, F_DS_Queue_Destroy},
      {5, nullptr, F_DS_Grid_Destroy},                  {6, F_DS_Priority_Create, F_DS_Priority_Destroy},
  };
  for (const SKind& k : kinds) {
    double id = k.create ? Num(k.create, {}) : Num(F_DS_Grid_Create, {Real(2), Real(2)});
    // Every kind starts numbering at 0 in its own table, so six structures share the id 0 and only
    // the kind tells them apart.
    EXPECT_EQ(id, 0) << k.kind;
    EXPECT_EQ(Num(F_DS_Exists, {Real(id), Real(k.kind)}), 1) << k.kind;
    EXPECT_EQ(Num(F_DS_Exists, {Real(id + 1), Real(k.kind)}), 0) << k.kind;
    EXPECT_EQ(Num(F_DS_Exists, {Real(-1), Real(k.kind)}), 0) << k.kind;
  }
  // Id 0 is live in all six tables at this point, so a 0 here comes from the kind lying outside 1
  // to 6.
  EXPECT_EQ(Num(F_DS_Exists, {Real(0), Real(7)}), 0);
  EXPECT_EQ(Num(F_DS_Exists, {Real(0), Real(0)}), 0);
  // Ids are per table: destroying the queue 0 leaves the stack 0.
  Call(F_DS_Queue_Destroy, {Real(0)});
  EXPECT_EQ(Num(F_DS_Exists, {Real(0), Real(4)}), 0);
  EXPECT_EQ(Num(F_DS_Exists, {Real(0), Real(3)}), 1);
  for (const SKind& k : kinds) {
    // The queue is already gone, and destroying it again would name no live queue, while the count
    // of missing ids must end at 0.
    if (k.kind == 4) continue;
    Call(k.destroy, {Real(0)});
    EXPECT_EQ(Num(F_DS_Exists, {Real(0), Real(k.kind)}), 0) << k.kind;
  }
  EXPECT_EQ(Missing(), 0);
}

TEST_F(DsRegistration, ReleaseModeExchangesGridHandlers) {
  double id = Num(F_DS_Grid_Create, {Real(1), Real(1)});
  // Calls a grid getter with x 4 on a 1 by 1 grid, which is out of bounds, and returns what it
  // printed.
  auto printed = [&](TBuiltinHandler handler) {
    ::testing::internal::CaptureStdout();
    Call(handler, {Real(id), Real(4), Real(0)});
    return ::testing::internal::GetCapturedStdout();
  };
  // Mode 0 installs the handlers that stay silent out of bounds, and mode 1 the ones that print.
  // HandlerOf runs again after each switch because the table entry itself changes, so a handler
  // kept from before would be the old one.
  DS_SetReleaseMode(0);
  EXPECT_EQ(HandlerOf("ds_grid_set"), F_DS_Grid_Set_Release);
  EXPECT_EQ(printed(HandlerOf("ds_grid_get")), "");
  DS_SetReleaseMode(1);
  EXPECT_EQ(HandlerOf("ds_grid_set"), F_DS_Grid_Set);
  EXPECT_EQ(printed(HandlerOf("ds_grid_get")), "Grid 0, index out of bounds writing [4,0] - size is [1,1]\n");
}

}  }  // namespace
