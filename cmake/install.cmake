# What `cmake --install` puts where (GNUInstallDirs, under any prefix:
# --prefix ~/.local works as well as /usr): the two programs in bin; on
# systems with manual pages and bash, the pages in share/man/man1 and the
# completion in share/bash-completion/completions; README, LICENSE and
# CHANGELOG in share/doc/dunmarsh. The Debian package (cmake/package.cmake)
# is made from the same install.
include(GNUInstallDirs)

install(TARGETS dunmarsh dunpak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT WIN32)
  # The manual pages are made from docs/reference.md and the README's
  # walk-through (tools/man/man_pages.py), so they say what those say. The
  # date on them is the build's, or SOURCE_DATE_EPOCH's where it is set.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  string(TIMESTAMP DUNMARSH_MAN_DATE "%Y-%m-%d" UTC)
  set(manDir ${PROJECT_BINARY_DIR}/man)
  set(manPages ${manDir}/dunmarsh.1 ${manDir}/dunpak.1)
  add_custom_command(OUTPUT ${manPages}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${manDir}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/man/man_pages.py
      ${PROJECT_VERSION} ${DUNMARSH_MAN_DATE} ${PROJECT_SOURCE_DIR}/docs/reference.md
      ${PROJECT_SOURCE_DIR}/README.md ${manDir}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/man/man_pages.py ${PROJECT_SOURCE_DIR}/docs/reference.md
      ${PROJECT_SOURCE_DIR}/README.md
    COMMENT "Making the manual pages from docs/reference.md")
  add_custom_target(dunmarsh_man_pages ALL DEPENDS ${manPages})
  install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # bash-completion loads a command's completion from the file of its name.
  foreach(program dunmarsh dunpak)
    install(FILES tools/completion/dunmarsh.bash
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
  endforeach()
endif()
