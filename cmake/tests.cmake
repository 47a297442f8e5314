# GoogleTest is built from source with the project's own compiler, so that the
# same tests run natively, under the sanitizers and as Windows executables.
# It links the sanitizers when they are on, never the project's warnings.
set(DUNMARSH_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${DUNMARSH_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main)
  target_link_libraries(${target} PRIVATE dunmarsh_sanitize)
endforeach()

# Every test executable is listed, one path a line, in
# ${PROJECT_BINARY_DIR}/test-binaries.txt; tests/run reads it to know which of
# ctest's tests are GoogleTest binaries (whose own counts it adds). The list
# is written at generation time, so every test of the build is in it.
add_custom_target(dunmarsh_test_list)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/test-binaries.txt CONTENT
  "$<GENEX_EVAL:$<JOIN:$<TARGET_PROPERTY:dunmarsh_test_list,DUNMARSH_TEST_FILES>,\n>>\n")

# dunmarsh_test(NAME SOURCES... DEPENDS LIBRARIES... [OWN_MAIN])
# A GoogleTest executable linking what it tests, and a ctest test of the same
# name that runs it in the build directory's top level (under the toolchain's
# emulator when cross-built), given 600 s before it counts as hung.
function(dunmarsh_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN" "" "DEPENDS")
  if(arg_OWN_MAIN)
    set(main gtest)
  else()
    set(main gtest_main)
  endif()
  dunmarsh_executable(${name} ${arg_UNPARSED_ARGUMENTS} DEPENDS ${arg_DEPENDS} ${main})
  set_property(TARGET dunmarsh_test_list APPEND PROPERTY DUNMARSH_TEST_FILES
    "$<TARGET_FILE:${name}>")
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
