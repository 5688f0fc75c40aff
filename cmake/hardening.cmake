# Hardening of every program and library built here, and, for the Windows build, the same bytes
# for the same sources wherever they are built. Included from the top CMakeLists.txt before any
# target. The Windows image's own flags (ASLR, DEP, time stamp) are in windows_program.cmake.

if(MSVC)
  return()
endif()

# Canaries in every function with an array or an address taken; MinGW links GCC's libssp for it.
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong)

if(MINGW)
  # No build path and no compiler ident string in the objects: the source tree, the build tree
  # and the cached libraries' prefix may lie anywhere.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=
                      -fno-ident)
  foreach(prefix ${CMAKE_PREFIX_PATH})
    add_compile_options(-ffile-prefix-map=${prefix}/=)
  endforeach()
  return()
endif()

# ELF: position-independent programs (ASLR), relocations read-only after start-up (full RELRO),
# no executable stack; the checked variants of the C library's string and memory functions
# where the compiler knows the sizes (optimised builds only, and not with the sanitizers, which
# check the same calls themselves).
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
if(NOT ZAB_SANITIZE AND NOT ZAB_SANITIZE_THREAD)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
