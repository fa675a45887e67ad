# Hardened builds of the module and the command: stack protector,
# _FORTIFY_SOURCE (optimised builds only: it needs the optimiser and warns
# without it), full RELRO, a non-executable stack and, for executables, PIE.
#
# Include this file from the top-level CMakeLists.txt, anywhere after
# project(); the targets it knows are hardened once every directory has made
# its targets. Other targets can call harden_target(<target>) themselves.
include_guard(GLOBAL)
include(CheckPIESupported)

option(TOTALWORD_HARDEN "Build the module and the command hardened" ON)

check_pie_supported(OUTPUT_VARIABLE _totalword_pie_message LANGUAGES C CXX)

# _FORTIFY_SOURCE goes with optimised builds that are not sanitizer builds
# (the sanitizers check the same calls themselves, better).
set(_totalword_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
if(_totalword_flags MATCHES "-fsanitize=(address|thread|memory)|-fsanitize=fuzzer")
  set(TOTALWORD_FORTIFY_GENEX "0")
else()
  set(TOTALWORD_FORTIFY_GENEX "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
endif()

function(harden_target target)
  if(NOT TOTALWORD_HARDEN)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE
    -fstack-protector-strong
    "$<${TOTALWORD_FORTIFY_GENEX}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE "LINKER:-z,relro" "LINKER:-z,now" "LINKER:-z,noexecstack")
  endif()
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# The module (its code is compiled in totalword_core), the filter as the
# command links it (totalword_core_bound, totalword_linked_filter), the command, the
# libraries the command is made of and the test that compiles a source of
# the command's own; then the test that reads the built files' headers
# learns where the command is.
function(_totalword_harden_known_targets)
  foreach(target totalword_core totalword_core_bound totalword_linked_filter totalword totalword_host totalword_io
                 totalword_reader totalword_writers totalword_cli totalword_plugin_command cli_inputs_test)
    if(TARGET ${target})
      harden_target(${target})
    endif()
  endforeach()
  foreach(test hardening_test robustness_cli_test)
    if(TARGET ${test})
      if(TOTALWORD_HARDEN)
        target_compile_definitions(${test} PRIVATE TOTALWORD_HARDENED=1 TOTALWORD_BINARY_DIR="${PROJECT_BINARY_DIR}"
          "TOTALWORD_FORTIFIED=$<BOOL:${TOTALWORD_FORTIFY_GENEX}>")
      endif()
      if(TARGET totalword_cli)
        target_compile_definitions(${test} PRIVATE TOTALWORD_CLI_PATH="$<TARGET_FILE:totalword_cli>"
          TOTALWORD_PLUGIN_COMMAND_PATH="$<TARGET_FILE:totalword_plugin_command>"
          "TOTALWORD_CLI_CXX_LINKED_IN=$<BOOL:$<TARGET_PROPERTY:totalword_cli,TOTALWORD_CXX_LINKED_IN>>")
        add_dependencies(${test} totalword_cli)
      endif()
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _totalword_harden_known_targets)
