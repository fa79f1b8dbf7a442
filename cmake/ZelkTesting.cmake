# Shared helpers for the test suites.
include(GoogleTest)

# Environment of a test that loads sanitized modules into /usr/bin/python3 (empty outside the
# Sanitize build). The interpreter itself is not instrumented: its process must load the
# sanitizer runtime first, and the C++ runtime with it, or the runtime cannot intercept C++
# throws (the interpreter does not link it) and aborts on the first exception. Leak reports
# would list the interpreter's own allocations, so they are off.
set(ZELK_PYTHON_SANITIZER_ENV "")
if(ZELK_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE ZELK_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                  OUTPUT_VARIABLE ZELK_CXX_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(ZELK_PYTHON_SANITIZER_ENV "LD_PRELOAD=${ZELK_ASAN_RUNTIME}:${ZELK_CXX_RUNTIME}"
                                "ASAN_OPTIONS=detect_leaks=0")
endif()

# zelk_add_gtest(name SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest executable whose tests ctest discovers one by one.
function(zelk_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
endfunction()

# zelk_add_pytest(name DIR dir [ENV ...] [ARGS ...]) : runs pytest with /usr/bin/python3 over
# a folder, or over what ARGS name instead (files, --ignore=...), the built modules first on
# the import path.
function(zelk_add_pytest name)
  cmake_parse_arguments(ARG "" "DIR" "ENV;LABELS;DEPENDS;ARGS" ${ARGN})
  if(NOT ARG_ARGS)
    set(ARG_ARGS ${ARG_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${ZELK_PYTHON} -m pytest -q -p no:cacheprovider ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "PYTHONPATH=${ZELK_PYTHON_MODULE_DIR};PYTHONDONTWRITEBYTECODE=1;${ARG_ENV}"
    LABELS "python;${ARG_LABELS}")
endfunction()

# zelk_add_benchmark(name SOURCES ... LIBS ... [PROPERTIES ...])
# A Google Benchmark program, and its smoke run as a test: one short iteration of every
# benchmark with ZELK_BENCH_SMOKE=1 (small sizes), no timing judged, so a benchmark that stops
# building or aborts fails the test command. PROPERTIES are extra test properties.
function(zelk_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  add_test(NAME bench_smoke.${name} COMMAND ${name} --benchmark_min_time=0)
  # A run that skipped itself with an error still exits with 0.
  set_tests_properties(bench_smoke.${name} PROPERTIES
    ENVIRONMENT "ZELK_BENCH_SMOKE=1" LABELS bench TIMEOUT 120
    FAIL_REGULAR_EXPRESSION "ERROR OCCURRED" ${ARG_PROPERTIES})
endfunction()
