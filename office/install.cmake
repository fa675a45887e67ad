# Run by cmake --install (cmake/Install.cmake sets the TOTALWORD_OFFICE_*
# variables): packs the extension to name the installed command and installs
# it in share/totalword. Each destination packs in a folder of its own, so
# installs into several prefixes at once do not meet.
foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${TOTALWORD_OFFICE_${dir}}")
    set(${dir} "${TOTALWORD_OFFICE_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${TOTALWORD_OFFICE_${dir}}")
  endif()
endforeach()
string(MD5 key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(work "${TOTALWORD_OFFICE_WORK}/${key}")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${TOTALWORD_OFFICE_SOURCE}" "-DSTAGE=${work}/stage"
                        "-DOXT=${work}/totalword.oxt" "-DCOMMAND=${BINDIR}/totalword"
                        "-DVERSION=${TOTALWORD_OFFICE_VERSION}" "-DZIP=${TOTALWORD_OFFICE_ZIP}"
                        -P "${TOTALWORD_OFFICE_SOURCE}/pack.cmake"
                COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${DATADIR}/totalword" TYPE FILE FILES "${work}/totalword.oxt")
file(REMOVE_RECURSE "${work}")
