# The project's flags and the helpers every folder's CMakeLists.txt uses.
# Nothing here is global: each flag reaches a target because it links one of
# these interface targets, so GoogleTest and other outside code keep their own.

# Warnings, for the project's own code only.
add_library(dunmarsh_warnings INTERFACE)
target_compile_options(dunmarsh_warnings INTERFACE -Wall -Wextra
  $<$<BOOL:${DUNMARSH_WERROR}>:-Werror>)

# Checking instrumentation: the sanitizers, or the fuzzer's coverage with them.
# GoogleTest links this too, so that it is built as the code it tests.
add_library(dunmarsh_sanitize INTERFACE)
if(DUNMARSH_FUZZ)
  target_compile_options(dunmarsh_sanitize INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  target_link_options(dunmarsh_sanitize INTERFACE -fsanitize=address,undefined)
elseif(DUNMARSH_SANITIZE)
  target_compile_options(dunmarsh_sanitize INTERFACE -fsanitize=address,undefined
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(dunmarsh_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# How every executable is linked. A Windows executable runs with no DLL beside
# it, and carries no link time in its header, so that the same sources give
# the same bytes.
add_library(dunmarsh_executable_options INTERFACE)
target_link_libraries(dunmarsh_executable_options INTERFACE dunmarsh_warnings dunmarsh_sanitize)
if(WIN32)
  target_link_options(dunmarsh_executable_options INTERFACE
    -static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
endif()

# The layering. Sources include "folder/file.h" from the repository's root,
# so the root itself is never an include directory: each folder is seen
# through a directory of its own in the build tree that holds one symbolic
# link, named after the folder, to the folder. A library adds that directory
# as a PUBLIC include directory, so a target sees exactly the folders of the
# libraries it links (transitively), and the compiler refuses any other
# folder's header. tests/layering/ holds the tests that show it.
#
#   dunmarsh_expose_folder(TARGET FOLDER)   FOLDER relative to the root, e.g. tests/support
function(dunmarsh_expose_folder target folder)
  string(REPLACE "/" "_" key "${folder}")
  set(directory ${PROJECT_BINARY_DIR}/include/${key})
  set(link ${directory}/${folder})
  if(NOT IS_SYMLINK ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${directory})
  else()
    target_include_directories(${target} PUBLIC ${directory})
  endif()
endfunction()

# dunmarsh_library(NAME FOLDER SOURCES... [DEPENDS LIBRARIES...])
# A static library of the sources in FOLDER, which it exposes, linking the
# libraries of the folders it includes.
function(dunmarsh_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
  add_library(${name} STATIC ${arg_UNPARSED_ARGUMENTS})
  dunmarsh_expose_folder(${name} ${folder})
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS} PRIVATE dunmarsh_warnings dunmarsh_sanitize)
endfunction()

# dunmarsh_executable(NAME SOURCES... [DEPENDS LIBRARIES...])
# An executable of the project, in the build directory's top level.
function(dunmarsh_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_DEPENDS} dunmarsh_executable_options)
endfunction()

# dunmarsh_shipped_program(TARGET DESCRIPTION)
# What the programs that go into a release carry beyond the other executables.
# On Windows: version information (product, the project's version, what the
# program does), which Explorer's Properties show; and no manifest, so the
# active ANSI code page stays the system's, the one names are read in.
# On Linux they link the system's C and C++ runtimes as usual: linking
# libstdc++ and libgcc in would need a newer C library, not an older one
# (the static archives of this toolchain call arc4random and
# _dl_find_object, glibc 2.36 and 2.35). The release check holds the
# versions the programs need to the floor the README states.
function(dunmarsh_shipped_program target description)
  if(WIN32)
    set(DUNMARSH_PROGRAM ${target})
    set(DUNMARSH_DESCRIPTION "${description}")
    set(rc ${PROJECT_BINARY_DIR}/lib/version/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/release/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
  endif()
endfunction()
