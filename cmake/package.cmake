# The Debian package of the Linux release, made by CPack from the install
# (cmake/install.cmake) with the prefix /usr: dunmarsh_VERSION_amd64.deb.
# Its dependencies are what the programs really link, worked out by
# dpkg-shlibdeps from their symbol versions (libc6, libstdc++6 and what
# else they need). tools/release.sh sets SOURCE_DATE_EPOCH, so that the
# same commit gives the same package.
if(WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dunmarsh)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rebuilds a game's pack archive with changed files")
set(CPACK_PACKAGE_DESCRIPTION "dunmarsh rebuilds a game's pack archive in place: every entry
whose file is found in a folder is replaced by that file, the rest copied.
dunpak lists, extracts and tests pack archives and plans a rebuild.")
set(CPACK_PACKAGE_CONTACT "Dunmarsh maintainers <dunmarsh@invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
