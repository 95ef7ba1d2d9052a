# Build time: the linker, the test programs' shared main and precompiled Qt headers. CI builds the
# whole tree with sanitizers on two cores and no compiler cache; none of these changes what is
# compiled into the programs.
include_guard(GLOBAL)
include(CheckLinkerFlag)

# lld links the sanitizer builds' test programs in about half the time ld.bfd takes. Only with g++: the
# clang fuzz targets linked by lld crash in the loader before main.
check_linker_flag(CXX "-fuse-ld=lld" QV_HAVE_LLD)
set(qv_lld_default OFF)
if(QV_HAVE_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(qv_lld_default ON)
endif()
option(QV_USE_LLD "Link with lld where the toolchain has it (g++ builds)" ${qv_lld_default})
if(QV_USE_LLD AND QV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled Qt headers pay off with g++ for the Qt libraries at -O2; the test programs read their
# headers once per unity batch instead.
# Off by default: a compiler cache cannot reuse results that depend on a precompiled header, clang-tidy
# reads clang's compile database without building the headers, and the net gain on a whole build is small.
option(QV_PCH "Precompiled Qt headers for the Qt libraries (g++ without a compiler cache)" OFF)

# Unity build: each target's sources compile in batches of eight, so a batch reads the Qt, GoogleTest
# and standard headers once; a changed file recompiles its batch. Off for clang-tidy's database, which
# must name every source. Two files of one target cannot then define a helper of the same name at file
# scope, and g++ sees a file's anonymous-namespace types as foreign to the batch and would warn about
# every fixture and member that uses one.
option(QV_UNITY "Compile each target's sources in batches (unity build)" ON)
if(QV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# Under the sanitizers a test program's own code is built at -O0: it is mostly GoogleTest and Qt
# templates, which build a third faster than at -O1 and far faster than at the build's -O2; the code
# under test keeps the build's optimisation, so the tests run about as fast.
set(QV_TEST_OPT -O0 CACHE STRING "Optimisation of the test programs' own code under the sanitizers")

# The test programs' own optimisation under the sanitizers (see qv_add_gtest).
function(_qv_test_build_speed name)
  if(QV_SANITIZE OR QV_TSAN)
    target_compile_options(${name} PRIVATE ${QV_TEST_OPT})
  endif()
endfunction()

# The test programs' main, compiled once for all of them (see qv_add_gtest).
function(_qv_test_main_target)
  if(TARGET qv_test_main)
    return()
  endif()
  add_library(qv_test_main OBJECT ${QV_SOURCE_ROOT}/cmake/TestMain.cpp)
  target_link_libraries(qv_test_main PRIVATE GTest::gtest GTest::gmock)
  if(QV_SANITIZE OR QV_TSAN)
    target_compile_options(qv_test_main PRIVATE ${QV_TEST_OPT})
  endif()
endfunction()

# The targets <roots> link, directly or through the libraries they link (and the object libraries
# whose objects they take), <roots> included; imported targets are listed but not walked.
function(_qv_link_closure roots out)
  set(pending ${roots})
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<(LINK_ONLY|TARGET_OBJECTS):(.*)>$" "\\2" item "${item}")
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    set(properties INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND properties LINK_LIBRARIES SOURCES)
    endif()
    foreach(property IN LISTS properties)
      # An unset property reads "...-NOTFOUND", which would end the loop as a false value.
      get_target_property(values ${item} ${property})
      if(values)
        list(APPEND pending ${values})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# True when <target> links Qt Widgets, directly or through the libraries it links.
function(_qv_links_qt_widgets target out)
  _qv_link_closure(${target} linked)
  list(FILTER linked INCLUDE REGEX "^Qt6?::Widgets$")
  if(linked)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(_qv_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _qv_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# qv_precompile_qt_headers(): called once every folder has been added. Every library built from
# C++ with Qt Widgets shares one precompiled header. A precompiled header is only valid for the
# exact flags it was made with (g++ even crashes on some mismatches), so targets with compile
# options of their own (the tests' own optimisation, extra sanitizer checks) keep compiling their headers.
function(qv_precompile_qt_headers)
  if(NOT QV_PCH)
    return()
  endif()
  add_library(qv_qt_pch OBJECT ${QV_SOURCE_ROOT}/cmake/pch/QtPch.cpp)
  target_link_libraries(qv_qt_pch PRIVATE Qt6::Widgets)
  target_precompile_headers(qv_qt_pch PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${QV_SOURCE_ROOT}/cmake/pch/QtPch.h>)
  get_target_property(pch_options qv_qt_pch COMPILE_OPTIONS)
  _qv_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    if(t STREQUAL "qv_qt_pch")
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      continue()
    endif()
    get_target_property(options ${t} COMPILE_OPTIONS)
    get_target_property(own_pch ${t} PRECOMPILE_HEADERS)
    if(NOT "${options}" STREQUAL "${pch_options}" OR own_pch)
      continue()
    endif()
    _qv_links_qt_widgets(${t} uses_qt)
    if(uses_qt)
      set_property(TARGET ${t} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM qv_qt_pch)
      add_dependencies(${t} qv_qt_pch)
    endif()
  endforeach()
endfunction()

# qv_shared_libraries_apart(): called once every folder has been added. The shared libraries export an
# exact list of names; a batch inlines differently and leaves out-of-line copies of standard templates,
# which the standard library's default visibility would export. They, and every library of ours built
# into them, compile file by file.
function(qv_shared_libraries_apart)
  _qv_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(shared)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      list(APPEND shared ${t})
    endif()
  endforeach()
  _qv_link_closure("${shared}" linked)
  foreach(t IN LISTS linked)
    get_target_property(imported ${t} IMPORTED)
    get_target_property(type ${t} TYPE)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()
