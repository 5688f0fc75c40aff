# zab_read_dll_list(PATH VARIABLE): the names of a list of Windows DLLs (windows/*_dlls.txt) into
# VARIABLE, in the list's order, and a new configure run whenever the list changes. The format and
# its errors are those of windows/windows_dlls.py, which reads the same files for the release's
# checks; release/tests/windows_dlls_test.py holds the two readers to the same answers.
function(zab_read_dll_list path variable)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  # Looked for in the bytes: file(READ) drops a CR before an LF, and a NUL ends CMake's strings.
  file(READ ${path} bytes HEX)
  file(READ ${path} text)
  # Checked before the text becomes a CMake list, which a ; or a bracket would take apart.
  if(bytes MATCHES "^(..)*(0d|00)" OR text MATCHES "[^\n -:<-Z^-~]")
    message(FATAL_ERROR "${path}: a character outside the format (LF and printable ASCII, but "
                        "none of ; [ ] \\)")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^[a-z0-9_]+$")
      message(FATAL_ERROR "${path}:${number}: not a DLL name (lower case, without .dll): ${line}")
    endif()
    if(line IN_LIST names)
      message(FATAL_ERROR "${path}:${number}: ${line} is listed twice")
    endif()
    list(APPEND names ${line})
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${path}: lists no DLL")
  endif()
  set(${variable} ${names} PARENT_SCOPE)
endfunction()
