# Small helpers shared by every folder's CMakeLists.
include_guard(GLOBAL)
set(QV_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
include(QvBuildSpeed)

# qv_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS unit|integration|gui] [ENV VAR=value ...] [TIMEOUT s]
#              [RESOURCE_LOCK name] [SHARDS n] [NO_UNITY])
# One GoogleTest executable, registered with CTest as one entry (<name>) or, with SHARDS, as n entries
# (<name>_1of<n>...) that each run every n-th test, so a long program spreads over the cores. A test
# process costs up to two seconds of start-up under the sanitizers: one entry per test would spend more
# on that than on many of the tests. TIMEOUT (default 900 s) bounds one entry. Tests run from the build's
# bin folder so libraries and generated data files are found beside them.
# The offscreen platform with two screens, a large one and a 1024 x 768 one to its right, for tests of
# windows that must keep within their screen: ENV (or TEST_ENV) ${QV_TWO_SCREENS_ENV}.
set(QV_TWO_SCREENS_ENV "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/support/qttestkit/two-screens.json")

function(qv_add_gtest name)
  cmake_parse_arguments(T "NO_UNITY" "TIMEOUT;RESOURCE_LOCK;SHARDS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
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
    set(T_TIMEOUT 900)
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  # The program's own entries first: the first entry of a name wins, so ENV may choose the platform.
  set(env ${T_ENV} QT_QPA_PLATFORM=offscreen)
  if("gui" IN_LIST T_LABELS)
    list(APPEND env QV_GUI_TEST=1)
  endif()
  # The environment is compiled into the test program and set by its main, so the program run by
  # hand from bin/ behaves as under CTest.
  string(REPLACE ";" "\\n" env_text "${env}")
  string(REPLACE "\"" "\\\"" env_text "${env_text}")
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cpp)
  file(CONFIGURE OUTPUT ${env_file}
       CONTENT "extern const char* const qv_test_environment;\nconst char* const qv_test_environment = \"${env_text}\";\n")
  _qv_test_main_target()
  set_property(GLOBAL APPEND PROPERTY QV_TEST_PROGRAMS ${name})
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:qv_test_main> ${env_file})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  _qv_test_build_speed(${name})
  if(T_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  endif()
  foreach(shard RANGE 1 ${T_SHARDS})
    if(T_SHARDS EQUAL 1)
      set(test ${name})
    else()
      set(test ${name}_${shard}of${T_SHARDS})
    endif()
    add_test(NAME ${test} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${test} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
    if(T_SHARDS GREATER 1)
      math(EXPR index "${shard} - 1")
      # Long programs first: CTest starts the entries of highest cost first when it has no timings yet.
      set_tests_properties(${test} PROPERTIES COST ${T_SHARDS}
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}")
    endif()
    if(T_RESOURCE_LOCK)
      # Tests that share a scarce resource (one OpenCL runtime per process is heavy) run one at a time.
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
  endforeach()
endfunction()

# Writes every test program's name, one a line, to <build>/test-programs.txt (scripts/run-tsan.sh runs
# them all), and to <build>/test-sources.txt each name with the folders it is built from: its own
# folder and those of its sources, then after a "|" the folders of the libraries of this tree it links
# directly (run-tsan.sh --changed picks the programs a change touches). Called once every folder is read.
function(qv_write_test_programs)
  get_property(programs GLOBAL PROPERTY QV_TEST_PROGRAMS)
  list(SORT programs)
  set(lines "")
  foreach(program ${programs})
    get_target_property(dir ${program} SOURCE_DIR)
    set(dirs ${dir})
    get_target_property(sources ${program} SOURCES)
    foreach(source ${sources})
      if(source MATCHES "^\\$<" OR source MATCHES "_environment\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE source)
      cmake_path(GET source PARENT_PATH source_dir)
      list(APPEND dirs ${source_dir})
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    list(APPEND dirs "|")
    get_target_property(libs ${program} LINK_LIBRARIES)
    foreach(lib ${libs})
      if(TARGET ${lib})
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported)
          get_target_property(lib_dir ${lib} SOURCE_DIR)
          list(APPEND dirs ${lib_dir})
        endif()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    list(JOIN dirs " " dirs_text)
    string(APPEND lines "${program} ${dirs_text}\n")
  endforeach()
  list(JOIN programs "\n" text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test-programs.txt CONTENT "${text}\n")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test-sources.txt CONTENT "${lines}")
endfunction()

# qv_add_benchmark(<name> SOURCES ... [LIBS ...])
function(qv_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

# qv_add_module(<name> [INTERFACE] [AUTOMOC] [NO_UNITY] SOURCES ... [INCLUDES dir...] [LIBS ...] [PRIVATE_LIBS ...]
#               [TESTS test sources... [TEST_NAME name] [TEST_LIBS ...] [TEST_LABELS ...] [TEST_DEPENDS target...]
#                [TEST_SHARDS n] [TEST_ENV VAR=value ...]])
# The usual shape of a folder: one static library whose headers are found through INCLUDES
# (default: QV_MODULE_INCLUDE_ROOT where a program sets one for all its modules, so they are included by
# their path below it; otherwise the folder's parent, "<folder>/<Header>.h"), and one test program
# <name>_tests linking it.
function(qv_add_module name)
  cmake_parse_arguments(M "INTERFACE;AUTOMOC;NO_UNITY" "TEST_NAME;TEST_SHARDS"
                        "SOURCES;INCLUDES;LIBS;PRIVATE_LIBS;TESTS;TEST_LIBS;TEST_LABELS;TEST_DEPENDS;TEST_ENV" ${ARGN})
  if(NOT M_INCLUDES AND QV_MODULE_INCLUDE_ROOT)
    set(M_INCLUDES ${QV_MODULE_INCLUDE_ROOT})
  elseif(NOT M_INCLUDES)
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
    if(M_NO_UNITY)
      # Its sources define file-local helpers of the same name: they compile one by one.
      set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    endif()
  endif()
  if(M_TESTS)
    if(NOT M_TEST_NAME)
      set(M_TEST_NAME ${name}_tests)
    endif()
    if(NOT M_TEST_LABELS)
      set(M_TEST_LABELS unit)
    endif()
    if(NOT M_TEST_SHARDS)
      set(M_TEST_SHARDS 1)
    endif()
    qv_add_gtest(${M_TEST_NAME} SOURCES ${M_TESTS} LIBS ${name} ${M_TEST_LIBS} LABELS ${M_TEST_LABELS}
                 SHARDS ${M_TEST_SHARDS} ENV ${M_TEST_ENV})
    if(M_TEST_DEPENDS)
      add_dependencies(${M_TEST_NAME} ${M_TEST_DEPENDS})
    endif()
  endif()
endfunction()

