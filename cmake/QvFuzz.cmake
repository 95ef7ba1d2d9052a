# Fuzz targets. Each is a source file defining LLVMFuzzerTestOneInput plus a seed corpus in the tree.
# With QV_BUILD_FUZZ (clang only) the whole tree gets coverage instrumentation and each target becomes a
# libFuzzer program (all of them: target qv_fuzz_targets; `make fuzz` runs them). In every test build,
# with any compiler, <name>_replay runs each seed through the same entry as an ordinary test.
include_guard(GLOBAL)

option(QV_BUILD_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(QV_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_BUILD_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -g1)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(qv_fuzz_targets)
endif()

# qv_add_fuzz_target(<name> SOURCES ... [LIBS ...] CORPUS <folder>)
function(qv_add_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
  if(QV_BUILD_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(qv_fuzz_targets ${name})
    # The runner (scripts/run-fuzz.sh) finds each program and its seeds through this file.
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/${name}.target CONTENT "$<TARGET_FILE:${name}>\n${corpus}\n")
  endif()
  if(QV_BUILD_TESTS)
    qv_add_gtest(${name}_replay SOURCES ${F_SOURCES} ${QV_SOURCE_ROOT}/cmake/FuzzReplayTest.cpp LIBS ${F_LIBS}
                 LABELS unit NO_UNITY)
    target_compile_definitions(${name}_replay PRIVATE QV_FUZZ_CORPUS="${corpus}" QV_FUZZ_SUITE=${name})
  endif()
endfunction()
