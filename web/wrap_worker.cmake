# Wraps the compiled viewer (CORE: the emscripten glue with the .wasm and
# worker.js inside) as one function, totalwordWorker, that the page turns
# back into text for a blob worker. The page's worker code (OUT: the .wasm
# and its glue, in one file) must stay under LIMIT bytes before compression.
file(READ ${CORE} code)
set(wrapped "// Made by the build from the compiled viewer; see web/CMakeLists.txt.\nself.totalwordWorker = function () {\n${code}\n};\n")
string(LENGTH "${wrapped}" size)
if(size GREATER LIMIT)
  message(FATAL_ERROR "The viewer's worker code would be ${size} bytes, more than its limit of ${LIMIT}")
endif()
file(WRITE ${OUT} "${wrapped}")
math(EXPR room "${LIMIT} - ${size}")
message(STATUS "The viewer's worker code: ${size} bytes, ${room} under its limit of ${LIMIT}")
