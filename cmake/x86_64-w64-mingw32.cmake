# Windows programs for x86-64, from Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(PACKAGE_ARCH x86_64 CACHE STRING "The architecture in the package's name")
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
