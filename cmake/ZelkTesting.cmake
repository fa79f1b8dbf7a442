# Shared helpers for the test suites.
include(GoogleTest)

# zelk_add_gtest(name SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest executable whose tests ctest discovers one by one.
function(zelk_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
endfunction()

# zelk_add_pytest(name DIR dir [ENV ...]) : runs pytest over a folder with /usr/bin/python3,
# the built modules first on the import path.
function(zelk_add_pytest name)
  cmake_parse_arguments(ARG "" "DIR" "ENV;LABELS;DEPENDS" ${ARGN})
  add_test(NAME ${name}
           COMMAND ${ZELK_PYTHON} -m pytest -q -p no:cacheprovider ${ARG_DIR})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "PYTHONPATH=${ZELK_PYTHON_MODULE_DIR};PYTHONDONTWRITEBYTECODE=1;${ARG_ENV}"
    LABELS "python;${ARG_LABELS}")
endfunction()
