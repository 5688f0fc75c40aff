# What zab.exe carries beyond its code: the application manifest, the icon and the version
# resource, the hardening flags of the image, delay-loaded system libraries, and a build that
# gives the same bytes for the same sources wherever it runs; beside it, the linker's map
# (zab.map), from which the release's notices are traced. Included by the top CMakeLists.txt
# for Windows builds, before the layers, whose os/ loads those libraries first thing;
# zab_windows_program(TARGET) applies the rest to the program.

enable_language(RC)

set(ZAB_IMAGE_INPUTS ${PROJECT_SOURCE_DIR}/windows)
# The oldest Windows the program runs on, 8 (6.2): the first with SetDefaultDllDirectories built
# in, without which the program refuses to run (os/library_search.h). The image's subsystem and
# OS versions carry it, so that an older Windows does not start the program at all.
set(ZAB_WINDOWS_MAJOR 6)
set(ZAB_WINDOWS_MINOR 2)
set(ZAB_DESCRIPTION "ZAB: free course coupon links, gathered into one file")

# The icon, rendered from its drawing at the sizes Explorer and the console's title bar use; the
# largest is stored as PNG, as Windows expects of 256-pixel images.
function(zab_icon output)
  find_program(ZAB_RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(ZAB_ICOTOOL icotool REQUIRED)
  set(drawing ${ZAB_IMAGE_INPUTS}/zab.svg)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/icon)
  set(render_commands)
  foreach(size 16 32 48 256)
    list(APPEND render_commands COMMAND ${ZAB_RSVG_CONVERT} --width ${size} --height ${size}
         --output ${dir}/zab-${size}.png ${drawing})
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    ${render_commands}
    COMMAND ${ZAB_ICOTOOL} --create --output=${output} ${dir}/zab-16.png ${dir}/zab-32.png
            ${dir}/zab-48.png --raw=${dir}/zab-256.png
    DEPENDS ${drawing}
    VERBATIM)
endfunction()

# The libraries that Windows does not take from its list of known DLLs, which a planted DLL in
# the program's folder could stand in for, are delay-loaded, so that none is loaded before the
# program's first code; that code loads each from the system folder by its full path and keeps
# it, so that every later load by name finds it loaded, whoever asks for it (a system DLL for its
# own needs too). Windows 8 to 11 list the others (kernel32, msvcrt, advapi32, user32, ws2_32,
# normaliz, ...) as known DLLs. The list is windows/delay_loaded_dlls.txt, which the release's
# checks read as well; the code takes it from a generated header.
include(${CMAKE_CURRENT_LIST_DIR}/dll_lists.cmake)
zab_read_dll_list(${ZAB_IMAGE_INPUTS}/delay_loaded_dlls.txt ZAB_DELAY_LOADED_DLLS)
list(TRANSFORM ZAB_DELAY_LOADED_DLLS REPLACE "(.+)" "L\"\\1.dll\"" OUTPUT_VARIABLE dll_names)
list(JOIN dll_names ", " ZAB_DELAY_LOADED_DLL_NAMES)
configure_file(${PROJECT_SOURCE_DIR}/os/delay_loaded_dlls.h.in
               ${CMAKE_BINARY_DIR}/generated/delay_loaded_dlls.h @ONLY)

# The MinGW tools and import libraries are the compiler's, asked of the compiler itself, so that
# any MinGW toolchain file will do, not only cmake/mingw-w64-x86_64.cmake. A tool is named by the
# compiler's target triplet (-dumpmachine); a clang, whose triplet is spelled otherwise than its
# tools' names, gets the one CMake found by the prefix of the compiler's name.
function(zab_mingw_tool variable tool)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE triplet
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(TOUPPER ${tool} upper)
  get_filename_component(compiler_dir ${CMAKE_CXX_COMPILER} DIRECTORY)
  find_program(${variable} NAMES ${triplet}-${tool} HINTS ${compiler_dir})
  if(NOT ${variable} AND CMAKE_${upper})
    set(${variable} ${CMAKE_${upper}} CACHE FILEPATH "" FORCE)
  endif()
  if(NOT ${variable})
    message(FATAL_ERROR "Found neither ${triplet}-${tool} nor CMake's own ${tool} for the compiler "
                        "${CMAKE_CXX_COMPILER}")
  endif()
endfunction()

# Where the compiler finds kernel32's import library, which MinGW keeps with all the others.
function(zab_mingw_import_library_dir variable)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libkernel32.a
                  OUTPUT_VARIABLE kernel32 OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  # The compiler prints the name alone when it finds no such library.
  if(NOT IS_ABSOLUTE "${kernel32}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} finds no libkernel32.a: is it a MinGW compiler?")
  endif()
  get_filename_component(dir ${kernel32} DIRECTORY)
  set(${variable} ${dir} PARENT_SCOPE)
endfunction()

# MinGW's linker delay-loads a DLL when its functions come from a delay-import library, which
# dlltool makes from a list of the DLL's functions. That list is read off MinGW's own import
# library: a function has both a thunk and an __imp_ pointer there, data only the pointer.
function(zab_delay_import_libraries output_dir)
  zab_mingw_tool(ZAB_DLLTOOL dlltool)
  zab_mingw_tool(ZAB_NM nm)
  zab_mingw_import_library_dir(import_library_dir)
  file(MAKE_DIRECTORY ${output_dir})
  foreach(dll ${ZAB_DELAY_LOADED_DLLS})
    find_file(import_library_${dll} lib${dll}.a PATHS ${import_library_dir}
              NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
    execute_process(COMMAND ${ZAB_NM} --defined-only --format=posix
                            ${import_library_${dll}}
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "(^|\n)__imp_[A-Za-z0-9_@?$]+ " pointers "${symbols}")
    set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
    foreach(pointer ${pointers})
      string(REGEX REPLACE "^\n?__imp_([^ ]+) $" "\\1" name "${pointer}")
      string(FIND "${symbols}" "\n${name} T " thunk)
      if(NOT thunk EQUAL -1)
        string(APPEND def "${name}\n")
      endif()
    endforeach()
    file(WRITE ${output_dir}/${dll}.def "${def}")
    # Run in the folder and given plain names, since dlltool names its symbols after the paths.
    execute_process(COMMAND ${ZAB_DLLTOOL} --input-def ${dll}.def --dllname ${dll}.dll
                            --output-delaylib lib${dll}.a
                    WORKING_DIRECTORY ${output_dir} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endfunction()

function(zab_windows_program target)
  set(ZAB_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
  set(ZAB_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
  set(ZAB_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/zab.manifest)
  set(ZAB_ICON ${CMAKE_CURRENT_BINARY_DIR}/zab.ico)
  configure_file(${ZAB_IMAGE_INPUTS}/zab.manifest ${ZAB_MANIFEST} @ONLY)
  configure_file(${ZAB_IMAGE_INPUTS}/zab.rc.in ${CMAKE_CURRENT_BINARY_DIR}/zab.rc @ONLY)
  zab_icon(${ZAB_ICON})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/zab.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/zab.rc PROPERTIES
                              OBJECT_DEPENDS "${ZAB_MANIFEST};${ZAB_ICON}")
  if(MINGW)
    set(delay_dir ${CMAKE_CURRENT_BINARY_DIR}/delay-import)
    zab_delay_import_libraries(${delay_dir})
    # Searched before MinGW's own folder, so every -l<dll> of the program and of libcurl finds
    # the delay-import library. Named relative to the folder the link runs in: the linker orders
    # import sections of one name by the paths of the libraries they come from, so an absolute
    # path would place these before or after MinGW's /usr/... ones as the build tree's path sorts,
    # and two build folders would give two images.
    if(CMAKE_GENERATOR MATCHES "Ninja")
      set(link_dir ${CMAKE_BINARY_DIR})
    else()
      set(link_dir ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    file(RELATIVE_PATH delay_search_dir ${link_dir} ${delay_dir})
    target_link_options(${target} BEFORE PRIVATE -L${delay_search_dir})
    list(TRANSFORM ZAB_DELAY_LOADED_DLLS REPLACE "(.+)" "${delay_dir}/lib\\1.a"
         OUTPUT_VARIABLE delay_libraries)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${delay_libraries})
    # ASLR with relocations kept, DEP; no time stamp in the image, no symbols (stripping at link
    # time, since a later strip would write a new time stamp).
    target_link_options(${target} PRIVATE -Wl,--dynamicbase -Wl,--high-entropy-va
                        -Wl,--nxcompat -Wl,--no-insert-timestamp -s)
    # The oldest Windows version it runs on, which the loader holds the image to: a Windows older
    # than that does not start it.
    target_link_options(${target} PRIVATE -Wl,--major-subsystem-version,${ZAB_WINDOWS_MAJOR}
                        -Wl,--minor-subsystem-version,${ZAB_WINDOWS_MINOR}
                        -Wl,--major-os-version,${ZAB_WINDOWS_MAJOR}
                        -Wl,--minor-os-version,${ZAB_WINDOWS_MINOR})
    # The release's notices and bill of materials are traced from what the linker actually
    # pulled in (release/release_components.py), not from what the link command names.
    target_link_options(${target} PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/zab.map)
  elseif(MSVC)
    foreach(dll ${ZAB_DELAY_LOADED_DLLS})
      target_link_options(${target} PRIVATE /DELAYLOAD:${dll}.dll)
    endforeach()
    target_link_libraries(${target} PRIVATE delayimp)
    # The manifest is the .rc file's; the linker's own would be a second one.
    target_link_options(${target} PRIVATE /DYNAMICBASE /HIGHENTROPYVA /NXCOMPAT /Brepro
                        /MANIFEST:NO /SUBSYSTEM:CONSOLE,${ZAB_WINDOWS_MAJOR}.0${ZAB_WINDOWS_MINOR})
  endif()
endfunction()
