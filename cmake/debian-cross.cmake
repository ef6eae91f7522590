# Cross-builds for another Debian architecture with Debian's cross compilers
# (crossbuild-essential-ARCH), against that architecture's -dev packages
# installed beside this machine's through multiarch (libpng-dev:ARCH and so
# on, .ci/install-deps cross), and runs what it builds (tests, try_run) under
# qemu-user. The file that includes this one sets ZCURVE_CROSS_TRIPLET (the
# GNU triplet, as in /usr/lib/TRIPLET), ZCURVE_CROSS_PROCESSOR and
# ZCURVE_CROSS_QEMU (the emulator's program).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ZCURVE_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${ZCURVE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZCURVE_CROSS_TRIPLET}-g++)
# The compilers report their triplet, and CMake then looks for libraries in
# /usr/lib/TRIPLET, where multiarch puts them; it is set here as well, so
# that nothing is looked for among this machine's own.
set(CMAKE_LIBRARY_ARCHITECTURE ${ZCURVE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config reads the architecture's own .pc files and none of this machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ZCURVE_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# qemu-user runs the test binary, and the kernel's binfmt_misc entry for the
# architecture (.ci/install-deps cross registers it) runs under qemu too the
# programs that it starts: zcurve, its display programs and the fake one.
find_program(ZCURVE_CROSS_EMULATOR ${ZCURVE_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZCURVE_CROSS_EMULATOR}")
