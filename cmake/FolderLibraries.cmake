# One static library per folder of src/, declared lowest layer first (src/CMakeLists.txt holds the
# order).
#
#   corvantis_folder_library(<folder> [DEPENDS <folder>...] [PUBLIC_LIBS <target>...]
#                            [PRIVATE_LIBS <target>...])
#
# makes the target corvantis_<folder> ('/' becomes '_') from the .cpp files of src/<folder> alone
# (a sub-folder is a library of its own), so a new file in a folder needs no edit here. It links the
# folder libraries named by DEPENDS, each of which must have been declared before: a folder reaches
# only the folders listed before it, so the layers cannot form a cycle.
#
# Every library shares src/ as its include directory, so the compiler alone would let a file
# include a header of any folder. Each library therefore runs a check before it compiles: every
# include of its .cpp and .hpp files that reaches a header of src/ (`"<folder>/..."`, `"../..."`,
# `<folder/...>`) must reach its own folder or one it reaches through DEPENDS
# (cmake/CheckFolderIncludes.cmake). A header-only folder gets the same check.

set_property(GLOBAL PROPERTY CORVANTIS_FOLDERS "")

function(corvantis_folder_target out folder)
  string(REPLACE "/" "_" name "corvantis_${folder}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(corvantis_folder_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;PUBLIC_LIBS;PRIVATE_LIBS")
  set(dir ${PROJECT_SOURCE_DIR}/src/${folder})
  if(NOT IS_DIRECTORY ${dir})
    message(FATAL_ERROR "corvantis_folder_library(${folder}): no folder src/${folder}")
  endif()
  corvantis_folder_target(target ${folder})
  get_property(declared GLOBAL PROPERTY CORVANTIS_FOLDERS)
  if(folder IN_LIST declared)
    message(FATAL_ERROR "src/${folder} is listed twice in src/CMakeLists.txt")
  endif()

  # The folders this one may include: itself and everything its dependencies reach.
  set(reach ${folder})
  set(links "")
  foreach(dep IN LISTS arg_DEPENDS)
    if(NOT dep IN_LIST declared)
      message(FATAL_ERROR "src/${folder} depends on ${dep}, which is not listed before it in src/CMakeLists.txt")
    endif()
    corvantis_folder_target(dep_target ${dep})
    get_target_property(dep_reach ${dep_target} CORVANTIS_REACH)
    list(APPEND reach ${dep_reach})
    list(APPEND links ${dep_target})
  endforeach()
  list(REMOVE_DUPLICATES reach)

  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.hpp)
  # The entry point is the executable's own file, not part of its folder's library.
  list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/src/lumatrove/main.cpp)

  set(stamp ${CMAKE_BINARY_DIR}/folder-includes/${target}.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} "-DREACH=${reach}"
            -DSOURCE_ROOT=${PROJECT_SOURCE_DIR}/src -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckFolderIncludes.cmake
    DEPENDS ${sources} ${headers} ${PROJECT_SOURCE_DIR}/cmake/CheckFolderIncludes.cmake
    COMMENT "Checking the includes of src/${folder}"
    VERBATIM)

  if(sources)
    add_library(${target} STATIC ${sources} ${stamp})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${links} ${arg_PUBLIC_LIBS} PRIVATE ${arg_PRIVATE_LIBS})
  else()
    add_library(${target} INTERFACE ${stamp})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${links} ${arg_PUBLIC_LIBS})
  endif()
  set_target_properties(${target} PROPERTIES CORVANTIS_REACH "${reach}")
  set_property(GLOBAL APPEND PROPERTY CORVANTIS_FOLDERS ${folder})
endfunction()
