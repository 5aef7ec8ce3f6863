# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# cpack -G DEB: two packages from one run, one per install component.
#   k2n-convert  (component "convert"): the command line, its manual page and
#                shell completion; needs only the C++ runtime.
#   k2n          (component "window"): the window, its manual page, desktop
#                entry, metainfo and icons; needs Qt 6 Widgets. The window
#                does not run k2n-convert, so it only suggests it.
# The dependencies on libraries are read from the programs by dpkg-shlibdeps.
# scripts/check-package.sh builds the programs with Debian's hardening flags
# (dpkg-buildflags) and checks both packages with lintian.
set(CPACK_PACKAGE_NAME k2n)
set(CPACK_PACKAGE_VENDOR "The K2N authors")
set(CPACK_PACKAGE_CONTACT "${K2N_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description begins with its own synopsis; an empty summary
# keeps cpack from putting the project's in front of it as a second one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so that the install rules see the prefix /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# strip leaves the compiler's .comment section; Debian's tools remove it.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_comments.cmake)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL convert)
if(K2N_BUILD_WINDOW)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${K2N_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE k2n)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CONVERT_PACKAGE_NAME k2n-convert)
# k2n before the split held /usr/bin/k2n-convert: this package takes it over.
set(CPACK_DEBIAN_CONVERT_PACKAGE_REPLACES "k2n (<< 1.0.0.1-2)")
set(CPACK_DEBIAN_CONVERT_PACKAGE_BREAKS "k2n (<< 1.0.0.1-2)")
set(CPACK_DEBIAN_CONVERT_DESCRIPTION
    "convert K-series organ files to the N-series format, command line
k2n-convert rewrites the preset files (*.tpg) and song files (*.tmr) of the
K-series electronic organs, file format version 2 or 3, into the format
version 4 that the N-series organs read, from a terminal or a script, with a
report in plain text or JSON Lines.
.
This package holds the program k2n-convert, its manual page and its bash and
zsh completion. It needs no graphical libraries; the window is in the
package k2n.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME k2n)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS k2n-convert)
# Qt's own texts (the buttons of message boxes) in the user's language.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "convert K-series organ files to the N-series format, in a window
K2N rewrites the preset files (*.tpg) and song files (*.tmr) of the K-series
electronic organs, file format version 2 or 3, into the format version 4
that the N-series organs read. Pick a source drive and a destination drive
and press Convert.
.
This package holds the window k2n (Qt 6), its manual page, desktop entry,
AppStream metainfo and icons. The command line is in the package
k2n-convert.")

include(CPack)
