# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix threads flavour, which
# std::thread and std::mutex need). The libraries built by windows/build.sh are found
# through CMAKE_PREFIX_PATH, which joins the search roots below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZAB_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZAB_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZAB_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZAB_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ZAB_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZAB_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Only the target's own headers and libraries: the build machine's libcurl or ICU must never be
# picked up. Programs (python3, perl, wine) still come from the build machine. The libraries'
# prefix comes first: CMake searches one root whole before the next, and MinGW's own folder holds
# a zlib too, an older one that the prefix's replaces.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH} /usr/${ZAB_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# MinGW ships both libz.a and the import library of zlib1.dll; the program is to need no DLL.
set(ZLIB_USE_STATIC_LIBS ON)

# Test executables (and gtest_discover_tests, which lists their tests at build time) run under
# Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../windows/wine_run.sh)
