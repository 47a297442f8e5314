# The libFuzzer target, with -DDUNMARSH_FUZZ=ON and clang. The tool's own
# code, the archive writer and the tests' oracle are instrumented for
# coverage and checked by AddressSanitizer and UndefinedBehaviorSanitizer;
# any report stops the run as a finding. fuzz/run builds this in build/fuzz.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "DUNMARSH_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(DUNMARSH_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
  -fno-omit-frame-pointer -g)
foreach(target dunmarsh_core dunpak_verbs dunmarsh_archive_writer dunmarsh_archive_builder)
  target_compile_options(${target} PRIVATE ${DUNMARSH_FUZZ_FLAGS})
  # Whatever links an instrumented library needs the sanitizer runtimes.
  target_link_options(${target} INTERFACE -fsanitize=address,undefined)
endforeach()

add_executable(rebuild_fuzzer fuzz/rebuild_fuzzer.cc tests/support/memory_disk.cc)
target_compile_options(rebuild_fuzzer PRIVATE ${DUNMARSH_FUZZ_FLAGS})
target_link_libraries(rebuild_fuzzer PRIVATE dunpak_verbs dunmarsh_core dunmarsh_archive_builder)
target_link_options(rebuild_fuzzer PRIVATE -fsanitize=fuzzer)
