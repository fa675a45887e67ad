# Run by cmake --install (python/CMakeLists.txt sets the variables): puts
# the totalword package where Debian's python3 looks for packages of the
# prefix installed to, decided when installing, since --prefix may differ
# from the configured one, and tells the package where the library is.
#
# In: TOTALWORD_PYTHON, TOTALWORD_PACKAGE_SOURCE (python/totalword),
# TOTALWORD_PYTHON_DIR (relative to the prefix; empty: ask
# TOTALWORD_PYTHON),
# TOTALWORD_LIBDIR (the library folder, relative to the prefix or absolute),
# TOTALWORD_STAGE (a build folder for the generated file).

# The folder among that Python's site folders (its own, and the user's for
# ~/.local) that lies in <prefix>/lib; for any other prefix its purelib
# for the prefix (what a venv or PYTHONPATH at the prefix finds).
set(_totalword_where [=[
import os, site, sys, sysconfig
prefix = os.path.normpath(os.path.abspath(sys.argv[1]))
for folder in site.getsitepackages() + [site.getusersitepackages()]:
    inside = os.path.relpath(os.path.normpath(folder), prefix)
    if inside.split(os.sep)[0] == "lib":
        print(os.path.normpath(folder))
        break
else:
    print(sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix}))
]=])

if(TOTALWORD_PYTHON_DIR)
  set(_totalword_site "${CMAKE_INSTALL_PREFIX}/${TOTALWORD_PYTHON_DIR}")
else()
  execute_process(COMMAND "${TOTALWORD_PYTHON}" -I -c "${_totalword_where}" "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE _totalword_site OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _totalword_failed)
  if(_totalword_failed OR _totalword_site STREQUAL "")
    message(FATAL_ERROR "${TOTALWORD_PYTHON} could not say where its packages for ${CMAKE_INSTALL_PREFIX} go: "
      "set TOTALWORD_PYTHON_DIR")
  endif()
endif()

file(INSTALL "${TOTALWORD_PACKAGE_SOURCE}" DESTINATION "${_totalword_site}" PATTERN __pycache__ EXCLUDE)

if(IS_ABSOLUTE "${TOTALWORD_LIBDIR}")
  set(_totalword_libdir "${TOTALWORD_LIBDIR}")
else()
  set(_totalword_libdir "${CMAKE_INSTALL_PREFIX}/${TOTALWORD_LIBDIR}")
endif()
# Relative, so that a staged install (DESTDIR) keeps working where it lands.
file(RELATIVE_PATH _totalword_to_libdir "${_totalword_site}/totalword" "${_totalword_libdir}")
file(WRITE "${TOTALWORD_STAGE}/_install.py"
  "\"\"\"Written by cmake --install: where the library is, from this folder.\"\"\"\nLIBDIR = \"${_totalword_to_libdir}\"\n")
file(INSTALL "${TOTALWORD_STAGE}/_install.py" DESTINATION "${_totalword_site}/totalword")
