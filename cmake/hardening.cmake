# Hardening of every program and library built here, and, for the Windows build, the same bytes
# for the same sources wherever they are built. Included from the top CMakeLists.txt before any
# target. The Windows image's own flags (ASLR, DEP, time stamp) are in windows_program.cmake.

if(MSVC)
  return()
endif()

# zab_fortify_level(VAR): 3 where the compiler and the C library give _FORTIFY_SOURCE=3 (the
# checks on sizes known only at run time: glibc 2.34 with GCC 12 or Clang 9), 2 elsewhere. Level 3
# on a compiler that lacks it would only warn that it is taken as 2. Tried without the caller's
# CMAKE_CXX_FLAGS, whose own _FORTIFY_SOURCE would be a redefinition there.
function(zab_fortify_level var)
  include(CheckCXXSourceCompiles)
  set(CMAKE_CXX_FLAGS "")
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([=[
#include <cstdio>
#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL != 3
#error _FORTIFY_SOURCE=3 is not taken as level 3 here
#endif
int main() { return 0; }
]=] ZAB_HAVE_FORTIFY_LEVEL_3)
  if(ZAB_HAVE_FORTIFY_LEVEL_3)
    set(${var} 3 PARENT_SCOPE)
  else()
    set(${var} 2 PARENT_SCOPE)
  endif()
endfunction()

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
  zab_fortify_level(ZAB_FORTIFY_LEVEL)
  # Some toolchains define _FORTIFY_SOURCE themselves (Ubuntu's GCC does), and CFLAGS from a
  # packager may too: defined again at another level, it would warn, an error under
  # ZAB_WARNINGS_AS_ERRORS. Options, not definitions, so that the -U comes after theirs.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${ZAB_FORTIFY_LEVEL}>")
endif()
