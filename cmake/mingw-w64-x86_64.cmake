# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers, and runs
# what it builds (tests, try_run) under wine.
#
# The compilers are the -posix ones: GoogleTest needs the posix thread model
# (std::mutex, std::thread), which the default win32 ones lack. Every program
# is linked -static, so an .exe runs with no DLL beside it.
#
# Libraries are looked for only in ZCURVE_WINDOWS_DEPS, the prefix that
# tools/windows/build-deps fills with static zlib, libpng, giflib and
# GoogleTest; by default build/windows-deps of the source tree.
#
# Tests run through tools/windows/wine-run with a wine prefix of the build
# tree's own (<build>/wine), so that no test touches the user's ~/.wine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

get_filename_component(_zcurve_source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT ZCURVE_WINDOWS_DEPS)
  set(ZCURVE_WINDOWS_DEPS "${_zcurve_source}/build/windows-deps")
endif()
set(ZCURVE_WINDOWS_DEPS "${ZCURVE_WINDOWS_DEPS}" CACHE PATH
  "Prefix of the cross-built zlib, libpng, giflib and GoogleTest (tools/windows/build-deps)")
# try_compile projects read this file again; they need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZCURVE_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH "${ZCURVE_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config too: else it offers this machine's own Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${ZCURVE_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# No link time in the executables' headers: the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

set(CMAKE_CROSSCOMPILING_EMULATOR "${_zcurve_source}/tools/windows/wine-run;${CMAKE_BINARY_DIR}/wine")
