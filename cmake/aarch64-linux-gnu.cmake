# Linux programs for arm64, from Debian's cross compiler (g++-aarch64-linux-gnu).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
set(PACKAGE_ARCH arm64 CACHE STRING "The architecture in the package's name")
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
