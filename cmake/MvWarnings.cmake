# Warnings for our own targets; dependencies' headers are included as system headers.
function(mv_warnings target)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        target_compile_options(${target} PRIVATE -Wall -Wextra)
    endif()
endfunction()
