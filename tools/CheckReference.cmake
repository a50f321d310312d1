# Fails when the committed reference differs from a fresh one written by the tool.
execute_process(COMMAND ${TOOL} ${NOTES} OUTPUT_VARIABLE fresh RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "mvreference failed (${result}): ${errors}")
endif()
file(READ ${COMMITTED} committed)
if(NOT fresh STREQUAL committed)
    message(FATAL_ERROR "docs/reference.md is stale: run `cmake --build build --target reference` and commit it")
endif()
