# Small helpers shared by every folder's CMakeLists.
include_guard(GLOBAL)
set(QV_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
include(QvBuildSpeed)

# qv_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS unit|integration|gui] [ENV VAR=value ...] [TIMEOUT s]
#              [RESOURCE_LOCK name])
# One GoogleTest executable registered test by test with CTest. Tests run from the
# build's bin folder so libraries and generated data files are found beside them.
function(qv_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT QV_BUILD_TESTS)
    # The target still exists (never built) so folders may refer to it without checking; without
    # tests GoogleTest is not looked up, so nothing is linked.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  if(QV_TESTS_EXCLUDE_FROM_ALL)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
    return()
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env QT_QPA_PLATFORM=offscreen ${T_ENV})
  if("gui" IN_LIST T_LABELS)
    list(APPEND env QV_GUI_TEST=1)
  endif()
  # CTest test properties cannot carry list values through test discovery, so the
  # environment is compiled into the test program and set by its main.
  string(REPLACE ";" "\\n" env_text "${env}")
  string(REPLACE "\"" "\\\"" env_text "${env_text}")
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cpp)
  file(CONFIGURE OUTPUT ${env_file}
       CONTENT "extern const char* const qv_test_environment;\nconst char* const qv_test_environment = \"${env_text}\";\n")
  _qv_test_main_target()
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:qv_test_main> ${env_file})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  if(QV_SANITIZE OR QV_TSAN)
    # Test programs are mostly GoogleTest and Qt templates: at -O1 they build about three times
    # faster under the sanitizers; the code under test keeps the build's optimisation.
    target_compile_options(${name} PRIVATE -O1)
  endif()
  list(JOIN T_LABELS "\\;" labels)
  set(extra_properties)
  if(T_RESOURCE_LOCK)
    # Tests that share a scarce resource (one OpenCL runtime per process is heavy) run one at a time.
    list(APPEND extra_properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} ${extra_properties})
endfunction()

# qv_add_benchmark(<name> SOURCES ... [LIBS ...])
function(qv_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

# qv_add_module(<name> [INTERFACE] [AUTOMOC] SOURCES ... [INCLUDES dir...] [LIBS ...] [PRIVATE_LIBS ...]
#               [TESTS test sources... [TEST_NAME name] [TEST_LIBS ...] [TEST_LABELS ...] [TEST_DEPENDS target...]])
# The usual shape of a folder: one static library whose headers are found through INCLUDES
# (default: the folder's parent, so they are included as "<folder>/<Header>.h"), and one test
# program <name>_tests linking it.
function(qv_add_module name)
  cmake_parse_arguments(M "INTERFACE;AUTOMOC" "TEST_NAME"
                        "SOURCES;INCLUDES;LIBS;PRIVATE_LIBS;TESTS;TEST_LIBS;TEST_LABELS;TEST_DEPENDS" ${ARGN})
  if(NOT M_INCLUDES)
    get_filename_component(M_INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/.. ABSOLUTE)
  endif()
  if(M_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${M_INCLUDES})
    target_link_libraries(${name} INTERFACE ${M_LIBS})
  else()
    add_library(${name} STATIC ${M_SOURCES})
    target_include_directories(${name} PUBLIC ${M_INCLUDES})
    target_link_libraries(${name} PUBLIC ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS})
    if(M_AUTOMOC)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  endif()
  if(M_TESTS)
    if(NOT M_TEST_NAME)
      set(M_TEST_NAME ${name}_tests)
    endif()
    if(NOT M_TEST_LABELS)
      set(M_TEST_LABELS unit)
    endif()
    qv_add_gtest(${M_TEST_NAME} SOURCES ${M_TESTS} LIBS ${name} ${M_TEST_LIBS} LABELS ${M_TEST_LABELS})
    if(M_TEST_DEPENDS)
      add_dependencies(${M_TEST_NAME} ${M_TEST_DEPENDS})
    endif()
  endif()
endfunction()

if(QV_BUILD_TESTS)
  include(GoogleTest)
endif()
