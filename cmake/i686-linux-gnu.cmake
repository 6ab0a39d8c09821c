# Linux programs for 32-bit x86, from Debian's cross compiler (g++-i686-linux-gnu). An x86-64
# kernel built with IA32 emulation runs them as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-linux-gnu)
set(PACKAGE_ARCH i686 CACHE STRING "The architecture in the package's name")
set(multiarch i386-linux-gnu) # Debian's name of the target's library folder
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
