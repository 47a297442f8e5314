# The libFuzzer target, with -DDUNMARSH_FUZZ=ON and clang. The tool's own
# code, the archive writer and the tests' oracle are instrumented for coverage and
# checked by AddressSanitizer and UndefinedBehaviorSanitizer (the flags come
# with dunmarsh_sanitize, cmake/dunmarsh.cmake); any report stops the run as
# a finding. fuzz/run builds this in build/fuzz.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "DUNMARSH_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

dunmarsh_executable(rebuild_fuzzer fuzz/rebuild_fuzzer.cc DEPENDS dunpak_verbs
  dunmarsh_rebuild dunmarsh_memory_disk dunmarsh_test_support dunmarsh_expected_rebuild dunmarsh_archive_writer)
target_link_options(rebuild_fuzzer PRIVATE -fsanitize=fuzzer)
