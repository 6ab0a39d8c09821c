# libvterm, the terminal emulator behind the screen tests, as pkg-config knows it: sets
# vterm_FOUND and the target PkgConfig::vterm. Without pkg-config it cannot be looked for.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(vterm QUIET IMPORTED_TARGET vterm)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(vterm REQUIRED_VARS vterm_LINK_LIBRARIES VERSION_VAR vterm_VERSION)
