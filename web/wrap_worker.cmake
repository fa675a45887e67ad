# Wraps the compiled viewer (CORE: the emscripten glue with the .wasm and
# worker.js inside) as one function, totalwordWorker, that the page turns
# back into text for a blob worker.
file(READ ${CORE} code)
file(WRITE ${OUT} "// Made by the build from the compiled viewer; see web/CMakeLists.txt.\nself.totalwordWorker = function () {\n${code}\n};\n")
