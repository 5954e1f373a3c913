# Renders the PNG icons kept in data/icons from the SVG, after a change of the
# drawing: cmake -P cmake/RenderIcons.cmake (needs rsvg-convert).
cmake_minimum_required(VERSION 3.25)
set(_icons "${CMAKE_CURRENT_LIST_DIR}/../data/icons")
set(_id io.github.quorvix.Quorvix)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
foreach(size 16 24 32 48 64 128 256)
    file(MAKE_DIRECTORY "${_icons}/${size}")
    execute_process(COMMAND "${RSVG_CONVERT}" -w ${size} -h ${size} "${_icons}/${_id}.svg"
                            -o "${_icons}/${size}/${_id}.png"
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
