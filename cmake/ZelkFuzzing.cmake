# zelk_add_fuzzer(name SOURCES ... [RUNS n])
# A libFuzzer target built with clang (-fsanitize=fuzzer,address,undefined) beside the main
# build, only when clang++ is found; ctest runs it for a short smoke of RUNS inputs (default
# 20000). Sources are compiled directly, so list the library sources the target needs.
# Like the Sanitize build, the first UBSan report stops the run (and fails the smoke).
# ZELK_FUZZ=OFF leaves them out: the targets are the same in every build type, so the test
# command builds and runs them once.
find_program(ZELK_CLANGXX NAMES clang++ clang++-14)
option(ZELK_FUZZ "Build the libFuzzer targets and their smoke runs" ON)

function(zelk_add_fuzzer name)
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES" ${ARGN})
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
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${binary}
    COMMAND ${ZELK_CLANGXX} -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined
            -I${PROJECT_SOURCE_DIR} ${ARG_SOURCES} -o ${binary}
    DEPENDS ${ARG_SOURCES}
    IMPLICIT_DEPENDS CXX ${ARG_SOURCES}
    COMMENT "Building fuzz target ${name} with clang"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${binary})
  add_test(NAME fuzz_smoke.${name} COMMAND ${binary} -runs=${ARG_RUNS} -seed=1)
  set_tests_properties(fuzz_smoke.${name} PROPERTIES LABELS fuzz)
endfunction()
