# Packs the office extension: cmake -DSOURCE_DIR=office -DSTAGE=DIR
# -DOXT=FILE -DCOMMAND=PATH -DVERSION=X.Y.Z -DZIP=zip -P pack.cmake
#
# The same sources and COMMAND give the same bytes: the staged files get
# fixed modes and times, and zip takes them in a fixed order with no extra
# fields (-X) and no folder entries (-D).
foreach(var SOURCE_DIR STAGE OXT COMMAND VERSION ZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack.cmake needs -D${var}=...")
  endif()
endforeach()

set(files description.xml description-en.txt META-INF/manifest.xml Types.xcu Filter.xcu totalword_office.py)

# The command's path goes into a Python string literal.
string(REPLACE "\\" "\\\\" TOTALWORD_OFFICE_COMMAND "${COMMAND}")
string(REPLACE "\"" "\\\"" TOTALWORD_OFFICE_COMMAND "${TOTALWORD_OFFICE_COMMAND}")
set(TOTALWORD_VERSION "${VERSION}")

file(REMOVE_RECURSE "${STAGE}")
foreach(name ${files})
  set(source "${SOURCE_DIR}/${name}")
  if(EXISTS "${source}.in")
    set(source "${source}.in")
  endif()
  configure_file("${source}" "${STAGE}/${name}" @ONLY NO_SOURCE_PERMISSIONS)
endforeach()

set(ENV{TZ} UTC)
execute_process(COMMAND touch -d 1980-01-01T00:00:00 ${files}
  WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${OXT}")
execute_process(COMMAND "${ZIP}" -X -D -q "${OXT}" ${files}
  WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
