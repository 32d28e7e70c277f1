# Fails when a file of src/${FOLDER} includes a header of a folder outside ${REACH} (the folder
# itself and the folders its library links, directly or through them). Run by the build before the
# folder's library compiles (cmake/FolderLibraries.cmake); touches ${STAMP} when every include is
# allowed.
#
#   cmake -DFOLDER=types "-DREACH=types;common" -DSOURCE_ROOT=.../src -DSTAMP=... -P CheckFolderIncludes.cmake
cmake_minimum_required(VERSION 3.25)

file(GLOB files ${SOURCE_ROOT}/${FOLDER}/*.cpp ${SOURCE_ROOT}/${FOLDER}/*.hpp)
set(failures "")
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  file(RELATIVE_PATH shown ${SOURCE_ROOT}/.. ${file})
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    get_filename_component(included_folder "${included}" DIRECTORY)
    # Only the project's own headers count; they are named from src/.
    if(included_folder STREQUAL "" OR NOT EXISTS ${SOURCE_ROOT}/${included})
      continue()
    endif()
    if(NOT included_folder IN_LIST REACH)
      list(APPEND failures "${shown}: error: #include \"${included}\": src/${FOLDER} does not link src/${included_folder}")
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
