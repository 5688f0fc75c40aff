# The Windows cross build: every library is a static one built by windows/build.sh from
# Debian's sources, found under CMAKE_PREFIX_PATH, so that zab.exe and the test programs need no
# DLL beyond Windows' own. Included from the top CMakeLists.txt before its find_package() calls.

add_link_options(-static -static-libgcc -static-libstdc++)
set(ZLIB_USE_STATIC_LIBS ON)

# ICU's static libraries are libsicuuc.a, libsicuin.a and libsicudt.a under MinGW, names FindICU
# does not try. Static ones need each other in link order and U_STATIC_IMPLEMENTATION, or every
# ICU function is declared dllimport. Defining the targets here makes FindICU keep them.
find_path(ZAB_ICU_INCLUDE_DIR unicode/utypes.h)
find_library(ICU_UC_LIBRARY_RELEASE NAMES sicuuc)
find_library(ICU_I18N_LIBRARY_RELEASE NAMES sicuin)
find_library(ICU_DATA_LIBRARY_RELEASE NAMES sicudt)
foreach(icu_part ZAB_ICU_INCLUDE_DIR ICU_UC_LIBRARY_RELEASE ICU_I18N_LIBRARY_RELEASE
                 ICU_DATA_LIBRARY_RELEASE)
  if(NOT ${icu_part})
    message(FATAL_ERROR "Static ICU for MinGW not found (${icu_part}); "
                        "build it with windows/build.sh")
  endif()
endforeach()
add_library(ICU::data STATIC IMPORTED)
set_target_properties(ICU::data PROPERTIES IMPORTED_LOCATION "${ICU_DATA_LIBRARY_RELEASE}")
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${ICU_UC_LIBRARY_RELEASE}"
  IMPORTED_LINK_INTERFACE_LANGUAGES CXX
  INTERFACE_INCLUDE_DIRECTORIES "${ZAB_ICU_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES ICU::data)
add_library(ICU::i18n STATIC IMPORTED)
set_target_properties(ICU::i18n PROPERTIES
  IMPORTED_LOCATION "${ICU_I18N_LIBRARY_RELEASE}"
  IMPORTED_LINK_INTERFACE_LANGUAGES CXX
  INTERFACE_LINK_LIBRARIES ICU::uc)

# The CA bundle is compiled in as a C string: a Windows path's backslashes must be escaped. A
# POSIX path names no file on Windows; under Wine the build machine's files are on drive Z:.
if(ZAB_CA_BUNDLE)
  if(ZAB_CA_BUNDLE MATCHES "^/")
    message(FATAL_ERROR "ZAB_CA_BUNDLE must be a Windows path for the Windows build, not "
                        "\"${ZAB_CA_BUNDLE}\" (under Wine: Z:${ZAB_CA_BUNDLE})")
  endif()
  string(REPLACE "\\" "\\\\" ZAB_CA_BUNDLE_ESCAPED "${ZAB_CA_BUNDLE}")
  string(REPLACE "\"" "\\\"" ZAB_CA_BUNDLE_ESCAPED "${ZAB_CA_BUNDLE_ESCAPED}")
  # A normal variable shadows the cache entry, which keeps the path as it was given.
  set(ZAB_CA_BUNDLE "${ZAB_CA_BUNDLE_ESCAPED}")
endif()
