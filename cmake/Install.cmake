# Installing the filter module, its header, a pkg-config file and a CMake
# package, so that hosts can be built against an installed totalword:
#
#   pkg-config --cflags --libs totalword      (variable "module": the file to dlopen)
#   find_package(totalword) -> totalword::totalword, TOTALWORD_MODULE_FILE
#
# and the conversion library (its target is installed by convert/):
#
#   pkg-config --cflags --libs totalword-convert
#   find_package(totalword) -> totalword::convert
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOTALWORD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/totalword)

install(TARGETS totalword EXPORT totalwordTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/totalword/totalword.h ${PROJECT_SOURCE_DIR}/include/totalword/convert.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/totalword)
install(EXPORT totalwordTargets NAMESPACE totalword:: DESTINATION ${TOTALWORD_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/totalwordConfig.cmake.in
  ${PROJECT_BINARY_DIR}/totalwordConfig.cmake
  INSTALL_DESTINATION ${TOTALWORD_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/totalwordConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/totalwordConfig.cmake ${PROJECT_BINARY_DIR}/totalwordConfigVersion.cmake
  DESTINATION ${TOTALWORD_CMAKE_DIR})

# The pkg-config file finds its prefix from its own place, so an install
# moved elsewhere (or made with cmake --install --prefix) still describes
# itself rightly.
file(RELATIVE_PATH TOTALWORD_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TOTALWORD_PC_TO_PREFIX "${TOTALWORD_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/totalword.pc.in ${PROJECT_BINARY_DIR}/totalword.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/totalword.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
configure_file(${CMAKE_CURRENT_LIST_DIR}/totalword-convert.pc.in ${PROJECT_BINARY_DIR}/totalword-convert.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/totalword-convert.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The README and the licence with the documentation.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What the desktop and file(1) know a document by (mime/): the MIME type
# application/x-totalword for shared-mime-info (update-mime-database, run by
# the system's trigger, reads share/mime/packages), and a magic entry that
# file(1) reads when named (file -m, or a copy in ~/.magic).
install(FILES ${PROJECT_SOURCE_DIR}/mime/totalword.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/mime/totalword.magic DESTINATION ${CMAKE_INSTALL_DATADIR}/totalword)

# The office extension (office/), packed again at install time so that it
# names the installed command, wherever --prefix puts it.
if(TOTALWORD_BUILD_CLI AND TOTALWORD_BUILD_OFFICE)
  find_program(TOTALWORD_ZIP zip REQUIRED)
  install(CODE "
    set(TOTALWORD_OFFICE_SOURCE \"${PROJECT_SOURCE_DIR}/office\")
    set(TOTALWORD_OFFICE_WORK \"${PROJECT_BINARY_DIR}/office/install\")
    set(TOTALWORD_OFFICE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(TOTALWORD_OFFICE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    set(TOTALWORD_OFFICE_VERSION \"${PROJECT_VERSION}\")
    set(TOTALWORD_OFFICE_ZIP \"${TOTALWORD_ZIP}\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/office/install.cmake)
endif()
