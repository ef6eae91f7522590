# armhf: 32-bit Arm with the hardware floating point, whose long double is
# the double, IEEE binary64.
set(ZCURVE_CROSS_TRIPLET arm-linux-gnueabihf)
set(ZCURVE_CROSS_PROCESSOR arm)
set(ZCURVE_CROSS_QEMU qemu-arm-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
