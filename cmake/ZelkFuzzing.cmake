# zelk_add_fuzzer(name SOURCES ... LIBS ... [RUNS n])
# A libFuzzer target built with clang (-fsanitize=fuzzer,address,undefined) beside the main
# build, only when clang++ is found; ctest runs it for a short smoke of RUNS inputs (default
# 20000). SOURCES are the fuzz entry's own files; LIBS are the project libraries it links, by
# target name, as a test executable would.
#
# libFuzzer needs every object compiled by clang with its coverage instrumentation, so the
# main build's (g++) libraries cannot be linked: each library a fuzzer needs is compiled once
# more by clang, object by object, into an archive of its own, with the libraries it links in
# turn. The archives and fuzzers are made at the end of the top-level directory, once every
# library exists.
# Like the Sanitize build, the first UBSan report stops the run (and fails the smoke).
# ZELK_FUZZ=OFF leaves them out: the targets are the same in every build type, so the test
# command builds and runs them once.
find_program(ZELK_CLANGXX NAMES clang++ clang++-14)
option(ZELK_FUZZ "Build the libFuzzer targets and their smoke runs" ON)

set(ZELK_FUZZ_COMPILE -std=c++20 -g -O1 -ffp-contract=off -fno-sanitize-recover=undefined)
set(ZELK_FUZZ_SANITIZE address,undefined)
# Outside libraries the project's libraries link, as clang link flags (keyed by the target
# name made an identifier). Headers of the packages are in the system include path.
set(ZELK_FUZZ_OUTSIDE_Threads__Threads -pthread)
set(ZELK_FUZZ_OUTSIDE_rt -lrt)
set(ZELK_FUZZ_OUTSIDE_TBB__tbb -ltbb)
set(ZELK_FUZZ_OUTSIDE_ZLIB__ZLIB -lz)
set(ZELK_FUZZ_OUTSIDE_PkgConfig__LIBZIP -lzip)
set(ZELK_FUZZ_OUTSIDE_nlohmann_json__nlohmann_json "")
set(ZELK_FUZZ_OUTSIDE_Poco__Net -lPocoNet)
set(ZELK_FUZZ_OUTSIDE_Poco__Foundation -lPocoFoundation)

function(zelk_add_fuzzer name)
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT ZELK_FUZZ)
    return()
  endif()
  if(NOT ZELK_CLANGXX)
    message(STATUS "clang++ not found: fuzz target ${name} not built")
    return()
  endif()
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  set(sources)
  foreach(src ${ARG_SOURCES})
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${src})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZELK_FUZZERS ${name})
  set_property(GLOBAL PROPERTY ZELK_FUZZER_RUNS_${name} ${ARG_RUNS})
  set_property(GLOBAL PROPERTY ZELK_FUZZER_SOURCES_${name} ${sources})
  set_property(GLOBAL PROPERTY ZELK_FUZZER_LIBS_${name} ${ARG_LIBS})
  get_property(deferred GLOBAL PROPERTY ZELK_FUZZ_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY ZELK_FUZZ_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _zelk_make_fuzzers)
  endif()
endfunction()

# The clang archive of a library target and of the project libraries it links: appends
# archives to `archives_var` and outside link flags to `flags_var` in the caller. The archives
# are linked as one group, so their order does not matter.
function(_zelk_fuzz_archives target archives_var flags_var)
  set(archives ${${archives_var}})
  set(flags ${${flags_var}})
  get_target_property(type ${target} TYPE)
  set(dir ${CMAKE_BINARY_DIR}/fuzz/lib)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set(archive ${dir}/lib${target}.a)
    get_property(made GLOBAL PROPERTY ZELK_FUZZ_ARCHIVE_${target})
    if(NOT made)
      set_property(GLOBAL PROPERTY ZELK_FUZZ_ARCHIVE_${target} ON)
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      # Each entry: "<object library or empty>|<source>"; the objects of an object library
      # (ku's per-instruction-set kernels) are compiled with that library's own options.
      set(entries)
      foreach(src ${sources})
        if(src MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
          set(objlib ${CMAKE_MATCH_1})
          get_target_property(objsources ${objlib} SOURCES)
          foreach(objsrc ${objsources})
            list(APPEND entries "${objlib}|${objsrc}")
          endforeach()
        elseif(NOT src MATCHES "^\\$<")
          list(APPEND entries "|${src}")
        endif()
      endforeach()
      set(objects)
      foreach(entry ${entries})
        string(REPLACE "|" ";" parts "${entry}")
        list(LENGTH parts n)
        if(n EQUAL 1)
          set(objlib "")
          list(GET parts 0 src)
        else()
          list(GET parts 0 objlib)
          list(GET parts 1 src)
        endif()
        if(NOT src MATCHES "\\.(c|cc|cpp)$")
          continue()
        endif()
        set(options)
        set(owner ${target})
        if(objlib)
          set(owner ${objlib})
          get_target_property(opts ${objlib} COMPILE_OPTIONS)
          get_target_property(defs ${objlib} COMPILE_DEFINITIONS)
          foreach(opt ${opts})
            # g++-only warning switches mean nothing to clang.
            if(opt AND NOT opt MATCHES "^-Wno-")
              list(APPEND options ${opt})
            endif()
          endforeach()
          foreach(def ${defs})
            if(def)
              list(APPEND options -D${def})
            endif()
          endforeach()
        endif()
        get_target_property(owner_dir ${owner} SOURCE_DIR)
        get_filename_component(src ${src} ABSOLUTE BASE_DIR ${owner_dir})
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
        set(object ${dir}/${target}/${owner}/${rel}.o)
        get_filename_component(object_dir ${object} DIRECTORY)
        add_custom_command(OUTPUT ${object}
          COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
          COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${ZELK_CLANGXX} ${ZELK_FUZZ_COMPILE}
                  -fsanitize=fuzzer-no-link,${ZELK_FUZZ_SANITIZE} ${options} -I${PROJECT_SOURCE_DIR}
                  -c ${src} -o ${object}
          DEPENDS ${src}
          IMPLICIT_DEPENDS CXX ${src}
          COMMENT "Compiling ${rel} with clang for fuzzing"
          VERBATIM)
        list(APPEND objects ${object})
      endforeach()
      add_custom_command(OUTPUT ${archive}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
        COMMAND ${CMAKE_AR} qcs ${archive} ${objects}
        DEPENDS ${objects}
        COMMENT "Archiving ${target} for fuzzing"
        VERBATIM)
      # One target owns each archive: fuzzers depend on it instead of repeating its rule, so
      # a parallel build never writes one archive twice at once.
      add_custom_target(fuzz_archive_${target} DEPENDS ${archive})
      # The header scan of the clang objects resolves project includes from the source root.
      set_property(TARGET fuzz_archive_${target} PROPERTY INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})
    endif()
    if(NOT archive IN_LIST archives)
      list(APPEND archives ${archive})
    endif()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  endif()
  foreach(lib ${links})
    if(NOT lib)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${lib}" key)
    if(DEFINED ZELK_FUZZ_OUTSIDE_${key})
      list(APPEND flags ${ZELK_FUZZ_OUTSIDE_${key}})
    elseif(TARGET ${lib})
      _zelk_fuzz_archives(${lib} archives flags)
    else()
      message(FATAL_ERROR "fuzzing: ${target} links '${lib}', which has no clang link flag "
                          "in cmake/ZelkFuzzing.cmake")
    endif()
  endforeach()
  set(${archives_var} ${archives} PARENT_SCOPE)
  set(${flags_var} ${flags} PARENT_SCOPE)
endfunction()

function(_zelk_make_fuzzers)
  get_property(fuzzers GLOBAL PROPERTY ZELK_FUZZERS)
  foreach(name ${fuzzers})
    get_property(runs GLOBAL PROPERTY ZELK_FUZZER_RUNS_${name})
    get_property(sources GLOBAL PROPERTY ZELK_FUZZER_SOURCES_${name})
    get_property(libs GLOBAL PROPERTY ZELK_FUZZER_LIBS_${name})
    set(archives)
    set(flags)
    foreach(lib ${libs})
      if(NOT TARGET ${lib})
        message(FATAL_ERROR "fuzz target ${name} links '${lib}', which does not exist")
      endif()
      _zelk_fuzz_archives(${lib} archives flags)
    endforeach()
    list(REMOVE_DUPLICATES flags)
    set(binary ${CMAKE_BINARY_DIR}/fuzz/${name})
    add_custom_command(OUTPUT ${binary}
      COMMAND ${ZELK_CLANGXX} ${ZELK_FUZZ_COMPILE} -fsanitize=fuzzer,${ZELK_FUZZ_SANITIZE}
              -I${PROJECT_SOURCE_DIR} ${sources} -Wl,--start-group ${archives} -Wl,--end-group ${flags}
              -o ${binary}
      DEPENDS ${sources} ${archives}
      IMPLICIT_DEPENDS CXX ${sources}
      COMMENT "Building fuzz target ${name} with clang"
      VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${binary})
    set_property(TARGET ${name} PROPERTY INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})
    foreach(archive ${archives})
      get_filename_component(archive_name ${archive} NAME_WE)
      string(REGEX REPLACE "^lib" "" archive_name ${archive_name})
      add_dependencies(${name} fuzz_archive_${archive_name})
    endforeach()
    add_test(NAME fuzz_smoke.${name} COMMAND ${binary} -runs=${runs} -seed=1)
    set_tests_properties(fuzz_smoke.${name} PROPERTIES LABELS fuzz)
  endforeach()
endfunction()
