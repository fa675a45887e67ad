# Run by the build (python/CMakeLists.txt, TOTALWORD_BUILD_WHEEL): the wheel
# of the Python package with the conversion library and the filter module
# inside it, built offline by Debian's python3-build with no isolation.
#
# In: PYTHON, SOURCE (python/), CONVERT and MODULE (the built libraries),
# ODF_PLUGIN and PAGES_PLUGIN (the writer plugins),
# READELF, STRIP (a strip program, or empty), STAGE (a folder made anew), OUT (where
# the wheel goes; older wheels there are removed).

# The wheel records each file's mode, which the files copied into it keep:
# they get fixed modes here, whatever the checkout's or the build's umask,
# and the build runs with umask 022 for the files it writes itself, so two
# builds give the same bytes (its times come from SOURCE_DATE_EPOCH).
set(data_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(program_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
file(COPY "${SOURCE}/pyproject.toml" "${SOURCE}/setup.py" "${SOURCE}/README.md" DESTINATION "${STAGE}"
  FILE_PERMISSIONS ${data_mode})
file(COPY "${SOURCE}/totalword" DESTINATION "${STAGE}" FILE_PERMISSIONS ${data_mode} DIRECTORY_PERMISSIONS ${program_mode}
  PATTERN __pycache__ EXCLUDE PATTERN _install.py EXCLUDE)

# Each library under the name the loader knows it by (its soname): the
# package loads the conversion library, which loads the module beside it.
foreach(library CONVERT MODULE)
  execute_process(COMMAND "${READELF}" -d "${${library}}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
    message(FATAL_ERROR "no soname in ${${library}}")
  endif()
  set(carried "${STAGE}/totalword/${CMAKE_MATCH_1}")
  file(COPY_FILE "${${library}}" "${carried}")
  if(STRIP)
    # The debug information stays in the build; the wheel is for running.
    execute_process(COMMAND "${STRIP}" --strip-debug "${carried}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(CHMOD "${carried}" PERMISSIONS ${program_mode})
endforeach()

# The writer plugins beside the conversion library, where it looks for them
# first; they have no soname and keep their file names.
foreach(plugin "${ODF_PLUGIN}" "${PAGES_PLUGIN}")
  get_filename_component(name "${plugin}" NAME)
  set(carried "${STAGE}/totalword/${name}")
  file(COPY_FILE "${plugin}" "${carried}")
  if(STRIP)
    execute_process(COMMAND "${STRIP}" --strip-debug "${carried}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  # The mode is the wheel's, not the builder's umask: the same bytes from every build.
  file(CHMOD "${carried}" PERMISSIONS ${program_mode})
endforeach()

file(GLOB old_wheels "${OUT}/totalword-*.whl")
if(old_wheels)
  file(REMOVE ${old_wheels})
endif()
execute_process(COMMAND sh -c "umask 022 && exec \"$0\" \"$@\"" "${PYTHON}" -m build --wheel --no-isolation --outdir "${OUT}" "${STAGE}"
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "python3 -m build failed:\n${log}")
endif()
