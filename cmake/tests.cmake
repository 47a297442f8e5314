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

# Unit tests: a _test.cc file beside each source file.
add_executable(dunmarsh_tests
  fileio/pack_file_test.cc
  fileio/loader_test.cc
  pack/records_test.cc
  pack/replace_test.cc
  app/options_test.cc
)
target_link_libraries(dunmarsh_tests PRIVATE dunmarsh_core gtest gtest_main)
