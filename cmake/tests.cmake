# GoogleTest is built from source with the project's own compiler, so that the
# same tests run natively, under the sanitizers and as Windows executables.
set(DUNMARSH_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
# GoogleTest's own sources are not held to the project's warning flags.
set(_dunmarsh_saved_options "${CMAKE_CXX_FLAGS}")
add_subdirectory(${DUNMARSH_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE -Wno-error)
endforeach()

# Every test executable is listed, one path a line, in
# ${CMAKE_BINARY_DIR}/test-binaries.txt, which tests/run reads to know what to
# run. A test executable defined anywhere in the build is added to the list
# with dunmarsh_register_test(target). The list is written at generation
# time, so targets registered after this file is included are listed too.
add_custom_target(dunmarsh_test_list)
function(dunmarsh_register_test target)
  set_property(TARGET dunmarsh_test_list APPEND PROPERTY DUNMARSH_TEST_FILES
    "$<TARGET_FILE:${target}>")
endfunction()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-binaries.txt CONTENT
  "$<GENEX_EVAL:$<JOIN:$<TARGET_PROPERTY:dunmarsh_test_list,DUNMARSH_TEST_FILES>,\n>>\n")

# Scratch directories and whole-file helpers shared by the test suites.
add_library(dunmarsh_test_support STATIC tests/support/scratch_dir.cc)
target_link_libraries(dunmarsh_test_support PUBLIC dunmarsh_core)

# Unit tests: a _test.cc file beside each source file.
add_executable(dunmarsh_tests
  fileio/pack_file_test.cc
  fileio/loader_test.cc
  pack/records_test.cc
  pack/replacement_path_test.cc
  pack/archive_check_test.cc
  pack/replace_test.cc
  app/options_test.cc
  app/run_status_test.cc
  platform/interrupts_test.cc
  platform/code_page_test.cc
)
target_link_libraries(dunmarsh_tests PRIVATE dunmarsh_core dunmarsh_test_support
  dunmarsh_memory_disk dunmarsh_archive_builder gtest gtest_main)
if(WIN32)
  # Sharing modes and reparse points exist only on Windows.
  target_sources(dunmarsh_tests PRIVATE platform/disk-win32_test.cc)
else()
  target_sources(dunmarsh_tests PRIVATE platform/disk-linux_test.cc)
endif()
dunmarsh_register_test(dunmarsh_tests)

# End to end: the built dunmarsh executable, run in a fresh directory per
# test on archives written byte by byte. The same sources run natively and,
# built for Windows, under Wine.
if(WIN32)
  set(DUNMARSH_PROCESS_SOURCE tests/support/process-win32.cc)
else()
  set(DUNMARSH_PROCESS_SOURCE tests/support/process-posix.cc)
endif()
add_library(dunmarsh_process STATIC tests/support/process.cc ${DUNMARSH_PROCESS_SOURCE})
target_link_libraries(dunmarsh_process PUBLIC dunmarsh_test_support)
add_executable(dunmarsh_e2e_tests
  tests/e2e/tool_fixture.cc
  tests/e2e/command_line_test.cc
  tests/e2e/data_area_test.cc
  tests/e2e/gap_test.cc
  tests/e2e/backup_test.cc
  tests/e2e/failure_test.cc
  tests/e2e/temp_file_test.cc
  tests/e2e/swap_test.cc
  tests/e2e/standard_streams_test.cc
  tests/e2e/double_byte_name_test.cc
)
target_link_libraries(dunmarsh_e2e_tests PRIVATE dunmarsh_process dunmarsh_archive_builder
  gtest gtest_main)
add_dependencies(dunmarsh_e2e_tests dunmarsh)
target_compile_definitions(dunmarsh_e2e_tests PRIVATE DUNMARSH_VERSION="${PROJECT_VERSION}")
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  # A 1.5 GiB entry, which only the 32-bit build is short of address space
  # for. It writes and flushes 1.5 GiB, so the other builds leave it out.
  target_sources(dunmarsh_e2e_tests PRIVATE tests/e2e/large_entry_test.cc)
endif()
dunmarsh_register_test(dunmarsh_e2e_tests)

# dunpak end to end: list, test, extract and the round trip with a rebuild,
# on the built executables.
add_executable(dunpak_e2e_tests
  tests/e2e/tool_fixture.cc
  tests/e2e/dunpak_list_test.cc
  tests/e2e/dunpak_extract_test.cc
)
target_link_libraries(dunpak_e2e_tests PRIVATE dunmarsh_process dunmarsh_archive_builder
  gtest gtest_main)
add_dependencies(dunpak_e2e_tests dunmarsh dunpak)
dunmarsh_register_test(dunpak_e2e_tests)

# dunpak's own layers: its command line, the names Windows cannot hold, and
# writing an entry's file with each disk operation failing in turn.
add_executable(dunpak_tests dunpak/command_line_test.cc pack/extract_test.cc)
target_link_libraries(dunpak_tests PRIVATE dunpak_verbs dunmarsh_memory_disk
  dunmarsh_archive_builder gtest gtest_main)
dunmarsh_register_test(dunpak_tests)

# An in-memory disk that can fail any one operation, and the tests that fail
# every operation of a rebuild in turn and hold its files open. Memory only,
# so they run on Windows too.
add_library(dunmarsh_memory_disk STATIC tests/support/memory_disk.cc)
target_link_libraries(dunmarsh_memory_disk PUBLIC dunmarsh_core)
add_executable(dunmarsh_memory_disk_test tests/support/memory_disk_test.cc)
target_link_libraries(dunmarsh_memory_disk_test PRIVATE dunmarsh_memory_disk gtest gtest_main)
dunmarsh_register_test(dunmarsh_memory_disk_test)
add_executable(dunmarsh_fault_points_test tests/reliability/fault_points_test.cc
  tests/reliability/held_open_test.cc)
target_link_libraries(dunmarsh_fault_points_test PRIVATE dunmarsh_memory_disk
  dunmarsh_archive_builder gtest)
dunmarsh_register_test(dunmarsh_fault_points_test)

# Two real runs at once in one directory, natively and under Wine.
add_executable(dunmarsh_race_test tests/reliability/race_test.cc)
target_link_libraries(dunmarsh_race_test PRIVATE dunmarsh_process dunmarsh_archive_builder gtest
  gtest_main)
add_dependencies(dunmarsh_race_test dunmarsh)
dunmarsh_register_test(dunmarsh_race_test)

# Linux only: real rebuilds killed with SIGKILL, and interrupted with SIGINT,
# SIGTERM and SIGHUP, at spread-out moments, a real full disk (a small tmpfs,
# mounted when run as root), rebuilds under limits on the address space, and
# swaps across file systems and on one without hard links. All start the
# dunmarsh binary that lies beside them.
if(NOT WIN32)
  add_executable(dunmarsh_kill_test tests/reliability/kill_test.cc tests/reliability/killed_run.cc)
  add_executable(dunmarsh_disk_full_test tests/reliability/disk_full_test.cc)
  add_executable(dunmarsh_interrupt_test tests/reliability/interrupt_test.cc)
  add_executable(dunmarsh_memory_limit_test tests/reliability/memory_limit_test.cc)
  add_executable(dunmarsh_swap_test tests/reliability/swap_test.cc)
  foreach(test dunmarsh_kill_test dunmarsh_disk_full_test dunmarsh_interrupt_test
      dunmarsh_memory_limit_test dunmarsh_swap_test)
    target_link_libraries(${test} PRIVATE dunmarsh_process dunmarsh_archive_builder gtest gtest_main)
    add_dependencies(${test} dunmarsh)
    dunmarsh_register_test(${test})
  endforeach()
endif()
