# The manual, `cmake --install` and the Debian package.
#
# The program reads everything it needs (device data file, pictures, scenarios, the manual)
# from the folder of its own file, so it is installed as one folder, <prefix>/lib/korvane9,
# laid out like the build's bin/, with links from <prefix>/bin. The program finds its folder
# through the link (Qt resolves the program file's real path), so no search path is needed.
include(${CMAKE_CURRENT_LIST_DIR}/Manual.cmake)

if(NOT KORVANE_BUILD_UI)
    return()
endif()

include(GNUInstallDirs)
set(KORVANE_INSTALL_DIR lib/korvane9 CACHE STRING
    "Folder of the program and its files, relative to the prefix")
mark_as_advanced(KORVANE_INSTALL_DIR)

install(TARGETS korvane9 korvane9-sim RUNTIME DESTINATION ${KORVANE_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${KORVANE_INSTALL_DIR}
        PATTERN "*.md" EXCLUDE)
if(KORVANE_MANUAL_BUILT)
    install(DIRECTORY ${KORVANE_MANUAL_DIR} DESTINATION ${KORVANE_INSTALL_DIR})
endif()

# Relative links, so that the installed tree can be moved (DESTDIR, the package).
file(RELATIVE_PATH korvane_link_target /${CMAKE_INSTALL_BINDIR} /${KORVANE_INSTALL_DIR})
set(korvane_links ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${korvane_links})
foreach(program IN ITEMS korvane9 korvane9-sim)
    file(CREATE_LINK ${korvane_link_target}/${program} ${korvane_links}/${program} SYMBOLIC)
    install(FILES ${korvane_links}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvane9.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvane9.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane9)
set(CPACK_PACKAGE_VENDOR "Korvane-9 project")
set(CPACK_PACKAGE_CONTACT "Korvane-9 project <korvane9@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "control and measurement program of a two-channel SPR instrument")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvane-9 scans the surface plasmon resonance curves of both channels of the instrument,\n\
records binding kinetics, drives its pumps, holds the cell temperature, saves and compares data\n\
files and computes association and dissociation rate constants. A built-in simulated\n\
instrument (korvane9 --simulate) serves for training.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not seen by dpkg-shlibdeps: the X11 platform plugin's helpers and the
# desktop opener used by the Help actions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)

add_test(NAME install_layout
         COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
                 -DPREFIX=${CMAKE_BINARY_DIR}/install-check -DLIBDIR=${KORVANE_INSTALL_DIR}
                 -DMANUAL=${KORVANE_MANUAL_BUILT}
                 -DDATAFILE=${PROJECT_SOURCE_DIR}/tests/data/files/curve.sp1
                 -P ${CMAKE_CURRENT_LIST_DIR}/CheckInstall.cmake)
set_tests_properties(install_layout PROPERTIES LABELS docs)
