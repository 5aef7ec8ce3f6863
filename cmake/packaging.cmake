# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# cpack -G DEB: one package with the window, k2n-convert and what a desktop
# needs; its dependencies are read from the binaries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME k2n)
set(CPACK_PACKAGE_VENDOR "The K2N authors")
set(CPACK_PACKAGE_CONTACT "The K2N authors <k2n@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "${PROJECT_DESCRIPTION}
K2N rewrites the preset files (*.tpg) and song files (*.tmr) of the K-series
electronic organs, file format version 2 or 3, into the format version 4
that the N-series organs read. It has a window (k2n) and a command line
(k2n-convert) for scripts.")

include(CPack)
