# `cpack -G DEB` in the build directory makes tavrio_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME tavrio)
set(CPACK_PACKAGE_VENDOR "Tavrio")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search a short tour through cities and watch it live")
set(CPACK_PACKAGE_DESCRIPTION "Tavrio searches a short closed tour through a set of cities (the travelling
salesman problem) with a genetic algorithm that uses mutation only, and
shows the search while it runs. It also has a batch mode for scripts.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tavrio developers <tavrio@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The Qt and C++ libraries come from dpkg-shlibdeps; the font is loaded by
# name, so no library link shows it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_GENERATOR DEB)
include(CPack)
