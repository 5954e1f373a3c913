# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, for std::thread). Programs link statically, so that an .exe needs no
# DLL of the compiler's runtime beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_quorvix_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_quorvix_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_quorvix_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_quorvix_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_quorvix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# -static alone still takes zlib's import library when both are there.
set(ZLIB_USE_STATIC_LIBS ON)
# Tests and the version check run the programs under Wine.
find_program(QUORVIX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QUORVIX_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVIX_WINE64})
endif()
