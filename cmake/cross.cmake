# What every cross build from one of Debian's GNU cross compilers shares; the toolchain file of
# the target sets CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR, triple (and multiarch, where Debian's
# library folder for the target has another name) and PACKAGE_ARCH, then includes this.
set(CMAKE_C_COMPILER ${triple}-gcc) # the build may enable C as well
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Static, so that the programs run where none of the target's libraries are installed: under
# qemu, under Wine without the MinGW runtime DLLs, on an x86-64 system without 32-bit libraries.
# On Linux -static-pie: with plain -static, the -pie of the build gives a program that silently
# is not position-independent.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-pie")
else()
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# pkg-config answers for the target, not for the host: a Linux target's libraries come from
# Debian's multiarch packages (libvterm-dev:arm64), in the target's own library folder; MinGW
# has no such packages, so pkg-config finds nothing there.
if(NOT DEFINED multiarch)
    set(multiarch ${triple})
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${multiarch}/pkgconfig:/usr/share/pkgconfig")
else()
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/${triple}/lib/pkgconfig")
endif()
