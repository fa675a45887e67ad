# Wraps the compiled viewer (CORE: the emscripten glue with the .wasm and
# worker.js inside) as one function, totalwordWorker, that the page turns
# back into text for a blob worker. The viewer's code must stay under LIMIT
# bytes before compression (the .wasm and its glue; here in one file).
file(SIZE ${CORE} size)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${CORE} is ${size} bytes, more than the viewer's ${LIMIT}")
endif()
file(READ ${CORE} code)
file(WRITE ${OUT} "// Made by the build from the compiled viewer; see web/CMakeLists.txt.\nself.totalwordWorker = function () {\n${code}\n};\n")
