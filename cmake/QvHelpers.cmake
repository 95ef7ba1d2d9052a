# Small helpers shared by every folder's CMakeLists.
include_guard(GLOBAL)

# qv_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS unit|integration|gui] [ENV VAR=value ...] [TIMEOUT s])
# One GoogleTest executable registered test by test with CTest. Tests run from the
# build's bin folder so libraries and generated data files are found beside them.
function(qv_add_gtest name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  set(env QT_QPA_PLATFORM=offscreen ${T_ENV})
  if("gui" IN_LIST T_LABELS)
    list(APPEND env QV_GUI_TEST=1)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# qv_add_benchmark(<name> SOURCES ... [LIBS ...])
function(qv_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

if(QV_BUILD_TESTS)
  include(GoogleTest)
endif()
