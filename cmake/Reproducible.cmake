# Reproducible builds. With SOURCE_DATE_EPOCH in the environment when the
# build is configured (.ci/packages-check sets it from the last commit, and
# dpkg-buildpackage from debian/changelog when it is not set), two builds of
# one commit in different folders give the same bytes:
#
# - the build's folders are mapped out of the objects' debug information,
#   file names and build ids (-ffile-prefix-map), as dpkg-buildflags does for
#   the native Debian build: the source folder becomes "." and a build
#   folder outside it "build";
# - clang 14 (the fuzz preset's and emscripten's) does not take __DATE__ and
#   __TIME__ from SOURCE_DATE_EPOCH as GCC does: every C and C++ file it
#   compiles includes, first, a header that defines them from that time.
#
# The time is read when CMake configures: a build folder configured for
# another commit takes the new time when it is configured again. Without
# SOURCE_DATE_EPOCH nothing changes, so a developer's build keeps the full
# paths the debugger and the sanitizers' reports show.
include_guard(GLOBAL)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(TOTALWORD_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT TOTALWORD_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a count of seconds: '${TOTALWORD_SOURCE_DATE_EPOCH}'")
endif()

add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE _totalword_build_inside)
if(NOT _totalword_build_inside)
  add_compile_options("-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # string(TIMESTAMP) takes SOURCE_DATE_EPOCH itself; the month's name is
  # spelled here, as __DATE__ spells it, whatever the locale.
  string(TIMESTAMP _totalword_month "%m" UTC)
  string(TIMESTAMP _totalword_day "%d" UTC)
  string(TIMESTAMP _totalword_year "%Y" UTC)
  string(TIMESTAMP _totalword_time "%H:%M:%S" UTC)
  set(_totalword_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR _totalword_month "${_totalword_month} - 1")
  list(GET _totalword_months ${_totalword_month} _totalword_month)
  # __DATE__ pads a day below 10 with a space: "Jan  1 2027".
  string(REGEX REPLACE "^0" " " _totalword_day "${_totalword_day}")
  set(TOTALWORD_SOURCE_DATE_HEADER ${PROJECT_BINARY_DIR}/source-date.h)
  file(CONFIGURE OUTPUT ${TOTALWORD_SOURCE_DATE_HEADER} CONTENT
"/* __DATE__ and __TIME__ from SOURCE_DATE_EPOCH (${TOTALWORD_SOURCE_DATE_EPOCH}), for a compiler that
   takes them from the clock (cmake/Reproducible.cmake). */
#pragma clang diagnostic ignored \"-Wbuiltin-macro-redefined\"
#undef __DATE__
#undef __TIME__
#define __DATE__ \"${_totalword_month} ${_totalword_day} ${_totalword_year}\"
#define __TIME__ \"${_totalword_time}\"
")
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:SHELL:-include ${TOTALWORD_SOURCE_DATE_HEADER}>")
endif()
