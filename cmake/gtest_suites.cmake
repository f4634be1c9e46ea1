# Writes OUT: the CTest tests of the GoogleTest program EXE, each with TIMEOUT.
# Called after EXE is built.
#
# A test suite is one CTest test, run with a filter on the suite
# (--gtest_filter=Suite.*): a sanitized test process spends about a third of
# a second starting and ending (its globals registered, the leak check at
# exit), which a process for each test case paid some 1,500 times.
#
# A suite that COSTS (tests/test_costs.txt) lists at SPLIT seconds or more is
# split so that CTest runs its cases side by side: its cases, in their order,
# are packed into parts of about SHARD seconds each, a case of that much or
# more alone. A part of one case is named Suite.Case, others Suite.partN; each
# is run with a filter listing its cases. Suites shorter than GROUP seconds
# (those not listed took under one) share a process instead, in their order,
# up to SHARD seconds a test: a third of such a suite's test was its process
# starting and ending. Such a test is named Program.groupN (the program's file
# name) and run with a filter listing its suites. Every test gets the cost
# listed for it (a part the sum of its cases', a case not listed the suite's
# share, a group the sum of its suites'), so that on a machine with no
# measured costs yet the long tests start first; CTest's own measurements take
# over after a run.
#
# With WHOLE set, the program also runs whole in one process, its tests
# shuffled (Program.WholeShuffled, with WHOLE_TIMEOUT): what a test leaves
# behind shows in the tests after it. gtest picks a fresh seed each run and
# prints it ("Randomizing tests' orders with a seed of N"); a failing run
# prints the command that replays its order (tests/run_end_guard.cpp). Its
# cost is the one listed for it, else the sum of its suites'.
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE status
                TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${listing}")
endif()
if(NOT DEFINED SPLIT)
  set(SPLIT 8)
endif()
if(NOT DEFINED SHARD)
  set(SHARD 4)
endif()
if(NOT DEFINED GROUP)
  set(GROUP 2)
endif()
# What a suite not listed is taken to cost when it joins a group.
set(unlisted_suite_ms 300)
get_filename_component(program "${EXE}" NAME)

# Costs in milliseconds, by name: "seconds name" lines, # for comments.
if(DEFINED COSTS AND EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" cost_lines REGEX "^[0-9]")
  foreach(line IN LISTS cost_lines)
    if(line MATCHES "^([0-9]+)(\\.([0-9]))?[ \t]+([^ \t]+)$")
      set(tenths 0)
      if(NOT CMAKE_MATCH_3 STREQUAL "")
        set(tenths ${CMAKE_MATCH_3})
      endif()
      math(EXPR "cost_${CMAKE_MATCH_4}" "${CMAKE_MATCH_1} * 1000 + ${tenths} * 100")
    endif()
  endforeach()
endif()

# ms as seconds with one decimal.
function(seconds ms out)
  math(EXPR whole "${ms} / 1000")
  math(EXPR tenth "(${ms} % 1000) / 100")
  set(${out} "${whole}.${tenth}" PARENT_SCOPE)
endfunction()

set(content "")
function(add_one name filter ms)
  set(line "add_test([=[${name}]=] [==[${EXE}]==] [=[--gtest_filter=${filter}]=])\n")
  if(ms GREATER 0)
    seconds(${ms} cost)
    string(APPEND line "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${TIMEOUT} COST ${cost})\n")
  else()
    string(APPEND line "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${TIMEOUT})\n")
  endif()
  set(content "${content}${line}" PARENT_SCOPE)
endfunction()

# Cases (Suite.Case) or suites (Suite.*) run as one test: one alone under its
# own name, several under prefix and the next number of the counter named.
function(add_pack filters prefix counter ms)
  list(LENGTH filters size)
  if(size EQUAL 1)
    string(REGEX REPLACE "\\.\\*$" "" single "${filters}")
    add_one("${single}" "${filters}" ${ms})
  else()
    math(EXPR number "${${counter}} + 1")
    set(${counter} ${number} PARENT_SCOPE)
    list(JOIN filters ":" filter)
    add_one("${prefix}${number}" "${filter}" ${ms})
  endif()
  set(content "${content}" PARENT_SCOPE)
endfunction()

# The short suites gathered so far go out as one test.
set(group_suites "")
set(group_ms 0)
set(groups 0)
macro(flush_group)
  if(group_suites)
    list(TRANSFORM group_suites APPEND ".*")
    add_pack("${group_suites}" "${program}.group" groups ${group_ms})
    set(group_suites "")
    set(group_ms 0)
  endif()
endmacro()

# A short suite joins the group, which goes out first when the suite would
# take it past SHARD seconds.
macro(join_group name ms)
  math(EXPR _with "${group_ms} + ${ms}")
  if(_with GREATER shard_ms_all)
    flush_group()
  endif()
  list(APPEND group_suites "${name}")
  math(EXPR group_ms "${group_ms} + ${ms}")
endmacro()
math(EXPR shard_ms_all "${SHARD} * 1000")

# The suite gathered so far (its name and cases) goes out as its tests.
function(flush_suite)
  if(suite STREQUAL "")
    return()
  endif()
  set(total 0)
  if(DEFINED "cost_${suite}")
    set(total ${cost_${suite}})
  endif()
  # What the suite adds to its program's whole run: its cost, or a share
  # when it has none listed.
  set(suite_ms ${total})
  if(suite_ms EQUAL 0)
    set(suite_ms ${unlisted_suite_ms})
  endif()
  math(EXPR _whole "${whole_ms} + ${suite_ms}")
  set(whole_ms ${_whole} PARENT_SCOPE)
  math(EXPR split_ms "${SPLIT} * 1000")
  list(LENGTH cases count)
  math(EXPR group_limit_ms "${GROUP} * 1000")
  if(total LESS group_limit_ms)
    join_group("${suite}" ${suite_ms})
    set(content "${content}" PARENT_SCOPE)
    set(group_suites "${group_suites}" PARENT_SCOPE)
    set(group_ms "${group_ms}" PARENT_SCOPE)
    set(groups ${groups} PARENT_SCOPE)
    return()
  endif()
  if(total LESS split_ms OR count LESS 2)
    add_one("${suite}" "${suite}.*" ${total})
    set(content "${content}" PARENT_SCOPE)
    return()
  endif()
  # A case without a cost of its own takes an even share of what the listed
  # ones leave of the suite's.
  set(listed 0)
  set(unlisted 0)
  foreach(case IN LISTS cases)
    if(DEFINED "cost_${suite}.${case}")
      math(EXPR listed "${listed} + ${cost_${suite}.${case}}")
    else()
      math(EXPR unlisted "${unlisted} + 1")
    endif()
  endforeach()
  set(share 0)
  if(unlisted GREATER 0 AND total GREATER listed)
    math(EXPR share "(${total} - ${listed}) / ${unlisted}")
  endif()
  math(EXPR shard_ms "${SHARD} * 1000")
  set(part 0)
  set(members "")
  set(part_ms 0)
  list(APPEND cases "")  # the end: the last part goes out
  foreach(case IN LISTS cases)
    set(ms ${share})
    if(DEFINED "cost_${suite}.${case}")
      set(ms ${cost_${suite}.${case}})
    endif()
    # A part goes out once it holds SHARD seconds, or before a case that
    # would take it past that.
    math(EXPR with "${part_ms} + ${ms}")
    if(members AND (case STREQUAL "" OR part_ms GREATER_EQUAL shard_ms OR with GREATER shard_ms))
      list(TRANSFORM members PREPEND "${suite}.")
      add_pack("${members}" "${suite}.part" part ${part_ms})
      set(members "")
      set(part_ms 0)
    endif()
    if(NOT case STREQUAL "")
      list(APPEND members "${case}")
      math(EXPR part_ms "${part_ms} + ${ms}")
    endif()
  endforeach()
  set(content "${content}" PARENT_SCOPE)
endfunction()

set(whole_ms 0)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(cases "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot
  # (a typed or value-parameterised suite adds a comment after it); its
  # cases follow, indented, a parameterised one with a comment.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(cases "")
  elseif(line MATCHES "^  ([^ #][^ ]*)( .*)?$" AND NOT suite STREQUAL "")
    list(APPEND cases "${CMAKE_MATCH_1}")
  endif()
endforeach()
flush_suite()
flush_group()

if(WHOLE)
  # The sum of the suites' costs (flush_suite), unless the whole run has its own.
  if(DEFINED "cost_${program}.WholeShuffled")
    set(whole_ms ${cost_${program}.WholeShuffled})
  endif()
  seconds(${whole_ms} whole_cost)
  string(APPEND content "add_test([=[${program}.WholeShuffled]=] [==[${EXE}]==] --gtest_shuffle)\n"
         "set_tests_properties([=[${program}.WholeShuffled]=] PROPERTIES TIMEOUT ${WHOLE_TIMEOUT} COST ${whole_cost})\n")
endif()
file(WRITE "${OUT}" "${content}")
