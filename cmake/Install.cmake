# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# What installing puts where, and the Debian package made of it (CPack):
# Linux only. Included from the top-level CMakeLists.txt.

# The program.
install(TARGETS blindvakten RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# What a desktop needs besides the program: the menu entry, the metadata for
# software centres and the icon in its sizes.
set(BLINDVAKTEN_APP_ID se.blindvakten.Blindvakten)
install(FILES ${PROJECT_SOURCE_DIR}/res/${BLINDVAKTEN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/res/${BLINDVAKTEN_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/res/${BLINDVAKTEN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/res/${BLINDVAKTEN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/res/icons/blindvakten-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME blindvakten.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/res/blindvakten.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and, as a Debian package carries them, the changelog and
# the copyright file; compressed as Debian's tools do (no name, no time).
find_program(BLINDVAKTEN_GZIP gzip REQUIRED)
set(BLINDVAKTEN_DOCS ${PROJECT_BINARY_DIR}/doc)
# The release date as the changelog (RFC 5322, at noon) and the manual page
# ("December 2026") write it.
execute_process(COMMAND date -u -R -d "${BLINDVAKTEN_RELEASE_DATE} 12:00:00"
    OUTPUT_VARIABLE BLINDVAKTEN_RELEASE_STAMP OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND env LC_ALL=C date -u -d "${BLINDVAKTEN_RELEASE_DATE}" "+%B %Y"
    OUTPUT_VARIABLE BLINDVAKTEN_RELEASE_MONTH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/res/debian/blindvakten.1 ${BLINDVAKTEN_DOCS}/blindvakten.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/res/debian/changelog.in ${BLINDVAKTEN_DOCS}/changelog @ONLY)
foreach(doc blindvakten.1 changelog)
    add_custom_command(OUTPUT ${BLINDVAKTEN_DOCS}/${doc}.gz
        COMMAND ${BLINDVAKTEN_GZIP} -9nkf ${BLINDVAKTEN_DOCS}/${doc}
        DEPENDS ${BLINDVAKTEN_DOCS}/${doc})
endforeach()
add_custom_target(blindvakten_docs ALL DEPENDS ${BLINDVAKTEN_DOCS}/blindvakten.1.gz ${BLINDVAKTEN_DOCS}/changelog.gz)
install(FILES ${BLINDVAKTEN_DOCS}/blindvakten.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${BLINDVAKTEN_DOCS}/changelog.gz ${PROJECT_SOURCE_DIR}/res/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/blindvakten)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blindvakten)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Blindvakten")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Blind clock for poker tournaments")
# Lines of the long description stay within 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Shows the big blind, the small blind and a very large countdown to\nthe next raise, with beeps, a flashing window and a fanfare when a\nlevel ends. For the person running a poker tournament, on a laptop or\na projector. The interface is in Swedish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(BLINDVAKTEN_DPKG dpkg)
if(BLINDVAKTEN_DPKG)
    execute_process(COMMAND ${BLINDVAKTEN_DPKG} --print-architecture
        OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Blindvakten developers <dev@blindvakten.se>")
# A tool for games, installed in /usr/bin: not a game itself.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program stripped; its debug symbols in a package of their own.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The font the windows are designed in, and Qt's X11 platform plugin. The
# program finds the clock window's Wayland surface through Qt's private
# platform interface, which holds only for the Qt it was built with: Debian
# marks that Qt with qt6-base-abi.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-qpa-plugins, qt6-base-abi (= ${Qt6_VERSION})")
# Qt's own texts in the user's language; without them they are English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
