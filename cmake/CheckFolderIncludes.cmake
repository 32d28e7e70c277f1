# Fails when a file of src/${FOLDER} includes a header of a folder outside ${REACH} (the folder
# itself and the folders its library links, directly or through them). Run by the build before the
# folder's library compiles (cmake/FolderLibraries.cmake); touches ${STAMP} when every include is
# allowed.
#
# An include names a header the way the compiler finds it: `#include "..."` beside the including
# file first, then from src/; `#include <...>` from src/ only. So "x.hpp", "../x/y.hpp",
# "x/y.hpp" and <x/y.hpp> all count, by the folder of the file they reach. A name that reaches no
# file of the checkout is a system or library header and is not checked.
#
#   cmake -DFOLDER=types "-DREACH=types;common" -DSOURCE_ROOT=.../src -DSTAMP=... -P CheckFolderIncludes.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(source_root "${SOURCE_ROOT}" ABSOLUTE)
file(GLOB files ${source_root}/${FOLDER}/*.cpp ${source_root}/${FOLDER}/*.hpp)
set(failures "")
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  file(RELATIVE_PATH shown ${source_root}/.. ${file})
  get_filename_component(beside ${file} DIRECTORY)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(included "${CMAKE_MATCH_1}")
      set(written "\"${included}\"")
      set(candidates "${beside}/${included}" "${source_root}/${included}")
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
      set(included "${CMAKE_MATCH_1}")
      set(written "<${included}>")
      set(candidates "${source_root}/${included}")
    else()
      continue()
    endif()
    set(reached "")
    foreach(candidate IN LISTS candidates)
      if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
        get_filename_component(reached "${candidate}" ABSOLUTE)
        break()
      endif()
    endforeach()
    if(reached STREQUAL "")
      continue()
    endif()
    file(RELATIVE_PATH relative ${source_root} ${reached})
    if(relative MATCHES "^\\.\\./")
      list(APPEND failures "${shown}: error: #include ${written}: a file outside src/")
      continue()
    endif()
    get_filename_component(included_folder "${relative}" DIRECTORY)
    if(NOT included_folder IN_LIST REACH)
      list(APPEND failures "${shown}: error: #include ${written}: src/${FOLDER} does not link src/${included_folder}")
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN REACH ", " reach_text)
  list(JOIN failures "\n" failure_text)
  message(FATAL_ERROR "${failure_text}\nsrc/${FOLDER} may include headers of: ${reach_text}. "
                      "A folder reaches only the folders listed before it in src/CMakeLists.txt.")
endif()
file(TOUCH ${STAMP})
