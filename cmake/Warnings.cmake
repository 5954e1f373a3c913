# The project's warning set; the presets turn warnings into errors.
option(QUORVIX_WERROR "Treat compiler warnings as errors" OFF)

function(quorvix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                           -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
                           -Woverloaded-virtual -Wconversion -Wno-sign-conversion)
    if(QUORVIX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
