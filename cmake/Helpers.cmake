# What a GoogleTest program prints when every case it ran was skipped: for
# tests that run a group of cases (SKIP_REGULAR_EXPRESSION), so that a group
# that found no display, bus or tool shows as skipped, not passed.
set(QLM_GTEST_ALL_SKIPPED "\\[  PASSED  \\] 0 tests\\.[\r\n]+\\[  SKIPPED \\]")

# qlm_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest binary per suite, registered with CTest case by case.
function(qlm_add_test name)
  if(NOT QLM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock qlm_warnings)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  if("unit" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY QLM_UNIT_SUITES ${name})
  endif()
endfunction()

# qlm_unit_suites: builds every suite labelled `unit` and nothing else, for
# the builds that run only those (the sanitizer build in scripts/test).
function(qlm_add_unit_suites_target)
  add_custom_target(qlm_unit_suites)
  get_property(suites GLOBAL PROPERTY QLM_UNIT_SUITES)
  if(suites)
    add_dependencies(qlm_unit_suites ${suites})
  endif()
endfunction()
