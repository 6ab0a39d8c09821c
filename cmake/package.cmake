# Ready-to-run packages: the programs and provjeri in bin/, beside the teaching material (the
# programs' and the console layer's sources in their folders, the case files, the guide), so
# that one unpacked folder is all a learner needs. A build makes a package only when it names
# its architecture: each cross toolchain file sets PACKAGE_ARCH, and so does the native release
# preset. CMAKE_SYSTEM_PROCESSOR would not do: it names the host for a native -m32 build and
# reads AMD64 for a 32-bit MinGW on 64-bit Windows.
set(PACKAGE_ARCH "" CACHE STRING "The architecture in the package's name (x86_64, i686, arm64)")

# The package's README is its own, one per system (packaging/): what the package holds and how to
# use it from its own folder. The repository's README speaks of ./run and presets it has not.
if(PACKAGE_ARCH)
    set(PACKAGE_FOR " (${PACKAGE_ARCH})")
    set(PACKAGE_SUFFIX "-${PACKAGE_ARCH}")
endif()
if(WIN32)
    set(package_readme windows.md)
else()
    set(package_readme linux.md)
endif()
configure_file("packaging/${package_readme}" "${PROJECT_BINARY_DIR}/package/README.md" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/README.md" LICENSE DESTINATION .)
install(FILES docs/exercises.md docs/checker.md docs/windows.md DESTINATION docs)
# What the checker's guide shows and offers to copy: its page as a picture, a CI job.
install(FILES docs/provjeri-page.png DESTINATION docs)
install(FILES docs/ci/provjeri.yml DESTINATION docs/ci)
install(DIRECTORY console/ DESTINATION console FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
install(DIRECTORY cases/ DESTINATION cases FILES_MATCHING PATTERN "*.txt")
# The case files' format, for a teacher writing exercises of their own.
install(FILES cases/README.md DESTINATION cases)

if(NOT PACKAGE_ARCH)
    return()
endif()

string(TOLOWER "${CMAKE_SYSTEM_NAME}" package_os)
set(CPACK_PACKAGE_NAME vjezbe)
set(CPACK_PACKAGE_FILE_NAME "vjezbe-${PROJECT_VERSION}-${package_os}-${PACKAGE_ARCH}")
# Set here, not left to CPack: for a Windows target it would pick NSIS, which a cross build
# does not have.
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
include(CPack)
