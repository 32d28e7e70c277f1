# Every third-party library the project links, found once for all targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(pugixml REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
# Transliteration of folder names to ASCII for their slugs.
find_package(ICU REQUIRED COMPONENTS uc i18n)
# libfyaml's YAML 1.2 parser is the reference reader, for the texts the line scanner is not
# certain of.
pkg_check_modules(LIBFYAML REQUIRED IMPORTED_TARGET libfyaml)
# The reference reader works around faults of this libfyaml release (each shown by a test in
# tests/common/apidoc/libfyaml-faults-test.cpp): another release may have fixed some or added
# others, so the build takes this one only.
set(corvantis_libfyaml_version 0.7.12)
if(NOT LIBFYAML_VERSION VERSION_EQUAL corvantis_libfyaml_version)
  message(FATAL_ERROR "libfyaml ${corvantis_libfyaml_version} is required (found ${LIBFYAML_VERSION}): the YAML "
                      "reference reader's workarounds are written for its faults; check them against the "
                      "found release before changing this version")
endif()
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx)
# The client library under libpqxx, which the driver opens at run time where libpqxx is linked from
# its archive.
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)

# How the libraries are linked. Every start of the converter pays for each shared object it loads
# and for each symbol it binds there, so a build without tests, sanitizers or fuzzing (the Release
# converter) links the libraries that Debian ships as static archives from those archives, fmt and
# spdlog from their headers, and the C++ runtime statically. What is left to load is glibc;
# libcurl is opened only when a cloud request is sent (dep::curl below), libcrypto only when one is
# signed (dep::crypto), libzip only when an archive is read (dep::zip) and libpq only when a
# connection is made (dep::pqxx). A shared C++ library added later would load a second C++
# runtime: link it from an archive or header-only.
# Test, sanitizer and fuzz builds keep the shared libraries, which many test executables share.
set(corvantis_static_default ON)
if(CORVANTIS_BUILD_TESTS OR CORVANTIS_SANITIZE OR CORVANTIS_FUZZ)
  set(corvantis_static_default OFF)
endif()
option(CORVANTIS_STATIC_DEPS "Link the C++ libraries from their static archives and the C++ runtime statically"
       ${corvantis_static_default})

# corvantis_dependency(<name> SHARED <target>... [ARCHIVES <file>...] [ARCHIVE_LIBS <item>...]
#                      [STATIC <target>] [AT_RUN_TIME <macro> | ONLY_HEADERS])
# makes dep::<name>, the library as the folder libraries link it: the imported target SHARED, or,
# with CORVANTIS_STATIC_DEPS, the STATIC target (a header-only form), or the archives (in link
# order, found on the library path; none for a library opened at run time) with the include
# directories and definitions of SHARED and the libraries the archives need (ARCHIVE_LIBS).
# AT_RUN_TIME names the definition under which, in that build, the code that calls the shared
# library defines functions of the same names that open it by its soname at the first use; the
# dynamic loader is linked for them. ONLY_HEADERS: the library is never linked, in any build; its
# code opens it at run time itself and takes only the headers of SHARED.
# With either, the code opens the shared library of SHARED by name. The name is the SONAME of the
# library file the build found, read here, never typed in: it is the definition
# CORVANTIS_<NAME>_SONAME of dep::<name> in every build, and the property CORVANTIS_SONAME of its
# target, for the tests. A library without one fails the configuration.
function(corvantis_dependency name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ONLY_HEADERS" "STATIC;AT_RUN_TIME" "SHARED;ARCHIVES;ARCHIVE_LIBS")
  set(target corvantis_dep_${name})
  add_library(${target} INTERFACE)
  add_library(dep::${name} ALIAS ${target})
  if(arg_AT_RUN_TIME OR arg_ONLY_HEADERS)
    corvantis_soname(soname ${arg_SHARED})
    string(MAKE_C_IDENTIFIER ${name} upper)
    string(TOUPPER ${upper} upper)
    set_target_properties(${target} PROPERTIES CORVANTIS_SONAME ${soname} CORVANTIS_AT_RUN_TIME "${arg_AT_RUN_TIME}")
    target_compile_definitions(${target} INTERFACE CORVANTIS_${upper}_SONAME="${soname}")
  endif()
  if(arg_ONLY_HEADERS)
    foreach(shared IN LISTS arg_SHARED)
      target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${shared},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_link_libraries(${target} INTERFACE ${CMAKE_DL_LIBS})
  elseif(NOT CORVANTIS_STATIC_DEPS)
    target_link_libraries(${target} INTERFACE ${arg_SHARED})
  elseif(arg_STATIC)
    target_link_libraries(${target} INTERFACE ${arg_STATIC})
  else()
    set(archives "")
    foreach(file IN LISTS arg_ARCHIVES)
      string(MAKE_C_IDENTIFIER "CORVANTIS_ARCHIVE_${file}" var)
      find_library(${var} NAMES ${file} REQUIRED)
      list(APPEND archives ${${var}})
    endforeach()
    foreach(shared IN LISTS arg_SHARED)
      target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${shared},INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${shared},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    if(arg_AT_RUN_TIME)
      target_compile_definitions(${target} INTERFACE ${arg_AT_RUN_TIME})
      list(APPEND arg_ARCHIVE_LIBS ${CMAKE_DL_LIBS})
    endif()
    target_link_libraries(${target} INTERFACE ${archives} ${arg_ARCHIVE_LIBS})
  endif()
endfunction()

# corvantis_soname(<out> <target>...) sets <out> to the SONAME of the shared library file that the
# imported targets link (their location, or the files they list): the name the dynamic loader
# finds that library by, as the program would have recorded it had it been linked.
function(corvantis_soname out)
  set(files "")
  foreach(imported IN LISTS ARGN)
    get_target_property(configurations ${imported} IMPORTED_CONFIGURATIONS)
    set(location_properties IMPORTED_LOCATION)
    if(configurations)
      foreach(configuration IN LISTS configurations)
        list(APPEND location_properties IMPORTED_LOCATION_${configuration})
      endforeach()
    endif()
    foreach(property IN LISTS location_properties)
      get_target_property(file ${imported} ${property})
      if(file)
        list(APPEND files ${file})
      endif()
    endforeach()
    get_target_property(linked ${imported} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS linked)
      if(IS_ABSOLUTE "${item}" AND EXISTS "${item}")
        list(APPEND files ${item})
      endif()
    endforeach()
  endforeach()
  set(sonames "")
  foreach(file IN LISTS files)
    execute_process(COMMAND ${CMAKE_READELF} -d ${file} OUTPUT_VARIABLE dynamic ERROR_QUIET)
    if(dynamic MATCHES "\\(SONAME\\)[^[]*\\[([^]\n]+)\\]")
      list(APPEND sonames ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sonames)
  list(LENGTH sonames count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "The shared library of ${ARGN} is opened by its soname, but the files it links (${files}) "
                        "give ${count} sonames: '${sonames}'")
  endif()
  set(${out} ${sonames} PARENT_SCOPE)
endfunction()

# fmt and spdlog ship no archives; their headers hold the whole library. spdlog's own header-only
# target would bring the shared fmt, so it is put together here.
add_library(corvantis_spdlog_headers INTERFACE)
target_include_directories(corvantis_spdlog_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:spdlog::spdlog,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(corvantis_spdlog_headers INTERFACE SPDLOG_FMT_EXTERNAL)
target_link_libraries(corvantis_spdlog_headers INTERFACE fmt::fmt-header-only Threads::Threads)

corvantis_dependency(fmt SHARED fmt::fmt STATIC fmt::fmt-header-only)
corvantis_dependency(spdlog SHARED spdlog::spdlog STATIC corvantis_spdlog_headers)
corvantis_dependency(icu SHARED ICU::i18n ICU::uc
  ARCHIVES libicui18n.a libicuuc.a libicudata.a ARCHIVE_LIBS ${CMAKE_DL_LIBS} m Threads::Threads)
corvantis_dependency(re2 SHARED PkgConfig::RE2 ARCHIVES libre2.a ARCHIVE_LIBS Threads::Threads)
corvantis_dependency(libfyaml SHARED PkgConfig::LIBFYAML ARCHIVES libfyaml.a)
corvantis_dependency(pugixml SHARED pugixml::pugixml STATIC pugixml::static)
corvantis_dependency(uuid SHARED PkgConfig::UUID ARCHIVES libuuid.a)
# libcurl is not linked: the transport (src/platform/aws/transport.cpp) opens it by its soname at
# the first request, so a run that sends nothing never loads it and the libraries it brings.
corvantis_dependency(curl SHARED CURL::libcurl ONLY_HEADERS)
# libcrypto serves only the signer's digests (src/platform/aws/crypto-library.cpp) and libzip only
# the archive reader (src/lumatrove/zip-library.cpp): a conversion of a plain file loads neither,
# nor libbz2 and libz, which libzip brings.
corvantis_dependency(crypto SHARED OpenSSL::Crypto AT_RUN_TIME CORVANTIS_CRYPTO_AT_RUN_TIME)
corvantis_dependency(zip SHARED PkgConfig::LIBZIP AT_RUN_TIME CORVANTIS_ZIP_AT_RUN_TIME)
# libpq is not linked either. The shared libpqxx loads it itself; libpqxx's archive calls the
# functions of the same names in src/platform/pg/client-library.cpp, which open libpq by its
# soname when the first connection is made (CORVANTIS_PG_CLIENT_AT_RUN_TIME), so a conversion,
# which never connects, loads neither it nor Kerberos, LDAP, GnuTLS, SASL and the rest it brings.
corvantis_dependency(pq SHARED PkgConfig::LIBPQ AT_RUN_TIME CORVANTIS_PG_CLIENT_AT_RUN_TIME)
corvantis_dependency(pqxx SHARED PkgConfig::PQXX ARCHIVES libpqxx.a)

if(CORVANTIS_STATIC_DEPS)
  add_link_options(-static-libstdc++ -static-libgcc)
  # Code and data the program never reaches are left out, so what a start touches lies closer
  # together.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(LINKER:--gc-sections)
  # A position-independent executable carries a relocation for every pointer in its constant data
  # (vtables, the archives' tables); the packed form (glibc 2.36, binutils 2.38) keeps that table
  # to a few kilobytes instead of half a megabyte read at every start.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" CORVANTIS_LINKER_PACKS_RELOCS)
  if(CORVANTIS_LINKER_PACKS_RELOCS)
    add_link_options(LINKER:-z,pack-relative-relocs)
  endif()
endif()
# An executable records only the shared libraries it calls into.
add_link_options(LINKER:--as-needed)
