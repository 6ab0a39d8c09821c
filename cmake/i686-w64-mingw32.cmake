# Windows programs for 32-bit x86, from Debian's MinGW-w64 cross compiler (g++-mingw-w64-i686),
# the kind of compiler that Windows teaching IDEs bundle.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triple i686-w64-mingw32)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(PACKAGE_ARCH i686 CACHE STRING "The architecture in the package's name")
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
