# Builds for the browser with Debian's emscripten; what it builds runs
# under node (the unit tests) or in a page (zcurve itself).
#
# Libraries are looked for only in ZCURVE_WEB_DEPS, the prefix that
# tools/web/build-deps fills with static zlib, libpng, giflib and
# GoogleTest; by default build/web-deps of the source tree.

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

get_filename_component(_zcurve_source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT ZCURVE_WEB_DEPS)
  set(ZCURVE_WEB_DEPS "${_zcurve_source}/build/web-deps")
endif()
set(ZCURVE_WEB_DEPS "${ZCURVE_WEB_DEPS}" CACHE PATH
  "Prefix of the emscripten-built zlib, libpng, giflib and GoogleTest (tools/web/build-deps)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZCURVE_WEB_DEPS)
list(PREPEND CMAKE_FIND_ROOT_PATH "${ZCURVE_WEB_DEPS}")

# The machine's node may not be Debian's: emscripten's own scripts need
# Debian's node modules, and the generated script, run under node, reads its
# .wasm from the file rather than through fetch.
set(ENV{NODE_PATH} "/usr/share/nodejs")
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CROSSCOMPILING_EMULATOR "node;--no-experimental-fetch")

# C++ exceptions are caught as on the other hosts (memory running out is
# the display gone, not the end of the run; the tests' fake exit throws).
# Nothing asks a type its name or casts by it, so no type information is
# kept but what the exceptions need; with -O2 in place of -O3, which
# unrolls and inlines more than the run's milliseconds of work gain by,
# zcurve.wasm is 1.9 KB smaller with brotli, 10 ms on a link of 1.6 Mbit/s.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -fno-rtti")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the web build's Release build type")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
