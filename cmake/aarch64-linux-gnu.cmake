# arm64: 64-bit Arm, whose long double is IEEE binary128 (in software).
set(ZCURVE_CROSS_TRIPLET aarch64-linux-gnu)
set(ZCURVE_CROSS_PROCESSOR aarch64)
set(ZCURVE_CROSS_QEMU qemu-aarch64-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
