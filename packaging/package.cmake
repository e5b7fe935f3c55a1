# make package builds a .deb of everything the install rules put in place, with the dependencies
# dpkg-shlibdeps reads off the binaries plus the Qt Wayland plugin, which no binary links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_CONTACT "Tavrel maintainers <maintainers@tavrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compress a file into a text of run tokens")
set(CPACK_PACKAGE_DESCRIPTION "\
Tavrel renders a file as a text of binary digits, each byte as its eight
digits and a space, and writes every run of equal characters in that text as
a short token, one per line, to an output file.

This package holds the window program, tavrel, and the command-line program,
tavrel-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The package follows Debian's layout: the manual pages and the changelog are compressed, as
# dh_compress would compress them, and the copyright file is the machine-readable one.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)
set(CPACK_TAVREL_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog)
set(CPACK_TAVREL_COPYRIGHT ${CMAKE_CURRENT_LIST_DIR}/copyright)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
