# Build helpers shared by every folder.

include(${CMAKE_CURRENT_LIST_DIR}/OmniburnPlugin.cmake)

# Layers that hold: a target sees the headers of its own folder and the
# public headers of what it links, by their usual names ("folder/File.h"),
# and nothing else of the source tree. Each such view is a folder of the
# build tree holding links to the headers it shows.

# omniburn_header_view(out folder [AS spelling] [FILES ...]) - makes the view
# of `folder` (or of the listed FILES of it) and gives its include folder.
# With AS, the headers are included as "spelling/File.h" instead of
# "folder/File.h" (the contracts of shared/contracts are "shared/File.h").
function(omniburn_header_view out folder)
  cmake_parse_arguments(H "" "AS" "FILES" ${ARGN})
  if(NOT H_AS)
    set(H_AS ${folder})
  endif()
  string(MAKE_C_IDENTIFIER "${folder}" id)
  if(H_FILES)
    string(SHA1 digest "${H_FILES}")
    string(SUBSTRING "${digest}" 0 8 digest)
    string(APPEND id "_${digest}")
  endif()
  set(view ${CMAKE_BINARY_DIR}/include/${id})
  file(REMOVE_RECURSE ${view})
  if(H_FILES)
    file(MAKE_DIRECTORY ${view}/${H_AS})
    foreach(header IN LISTS H_FILES)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${header} ${view}/${H_AS}/${header} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${view}/${H_AS} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${H_AS} SYMBOLIC)
  endif()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# omniburn_public_headers(target folder [AS spelling] [FILES ...]) - what
# links `target` may include the headers of `folder` (or the listed FILES of it).
function(omniburn_public_headers target folder)
  omniburn_header_view(view ${folder} ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${view}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${view}>)
  endif()
endfunction()

# omniburn_module_version(target a.b.c.d)
# Compiles the module's own file version into it as OMNIBURN_FILE_VERSION,
# the text the packed-version routine reads back.
function(omniburn_module_version target version)
  target_compile_definitions(${target} PRIVATE OMNIBURN_FILE_VERSION="${version}")
endfunction()

# omniburn_loadable(target) - a library that others dlopen: every symbol it
# needs must resolve when it is linked, not when a user's dlopen fails.
# (Not with clang's sanitizers, whose runtime only the program carries.)
function(omniburn_loadable target)
  if(NOT (OMNIBURN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# Test programs spend their compile time in the templates of GoogleTest's
# (and Qt's) headers, not in code worth optimising: outside Debug builds
# they are compiled at -O1 with line tables only, whatever the build type
# gives the code they test. Where no compiler cache is in use (a cache keeps
# no object built on a precompiled header) those headers are precompiled
# once for all test programs, once more with Qt's widget headers for those
# that link Qt's test library.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(test_pch_default OFF)
else()
  set(test_pch_default ON)
endif()
option(OMNIBURN_TEST_PCH "precompile the headers every test program includes" ${test_pch_default})
set(OMNIBURN_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O1 -g1> -fPIC)

# A ThreadSanitizer build (make test-tsan) builds and registers only the
# tests that run threads: those labelled "threads" (below).
if(OMNIBURN_SANITIZE MATCHES "thread")
  set(OMNIBURN_THREADS_ONLY ON)
else()
  set(OMNIBURN_THREADS_ONLY OFF)
endif()

# The program whose precompiled headers a test program of `kind` (plain or
# qt) reuses; made on first use, with the flags every test program has.
function(omniburn_test_pch out kind)
  set(anchor omniburn_test_pch_${kind})
  if(NOT TARGET ${anchor})
    set(source ${CMAKE_BINARY_DIR}/tests/${anchor}.cpp)
    file(WRITE ${source} "")
    add_executable(${anchor} EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${anchor} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    set(headers <gtest/gtest.h> <gmock/gmock.h> <filesystem> <functional> <map> <memory> <string> <vector>)
    # Qt's widget headers (not its test library's, whose headers use a
    # macro Qt6::Test defines differently for every test folder).
    if(kind STREQUAL "qt")
      find_package(Qt6 REQUIRED COMPONENTS Widgets)
      target_link_libraries(${anchor} PRIVATE Qt6::Widgets)
      list(APPEND headers <QtWidgets/QtWidgets>)
    endif()
    target_compile_options(${anchor} PRIVATE ${OMNIBURN_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${anchor} PRIVATE ${headers})
  endif()
  set(${out} ${anchor} PARENT_SCOPE)
endfunction()

# omniburn_test(name SOURCES... [LIBS ...] [LABELS ...] [THREADS filter] [ENVIRONMENT ...])
# One GoogleTest executable registered with CTest, tests listed one by one.
# A program that links Qt6::Test gets the label "widgets". Tests that run threads of our code carry the label "threads", which puts
# them in the ThreadSanitizer run: LABELS threads for every test of the
# program, or THREADS with a GoogleTest filter ("Suite.*:Other.Case") for
# those it matches.
# Appends to the variable named `out` the CTest commands that give the
# tests listed in `tests` their environment and labels (lists both).
function(omniburn_test_properties out tests environment labels)
  set(text "${${out}}if(${tests})\n  set_tests_properties(\${${tests}} PROPERTIES\n")
  string(APPEND text "    ENVIRONMENT [==[${environment}]==] LABELS [==[${labels}]==])\nendif()\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(omniburn_test name)
  cmake_parse_arguments(T "" "THREADS" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  set(all_threads OFF)
  if("threads" IN_LIST T_LABELS)
    set(all_threads ON)
  endif()
  set(exclude)
  if(OMNIBURN_THREADS_ONLY AND NOT all_threads AND NOT T_THREADS)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  # Droidpipe's shared objects of every test in the build tree, not /dev/shm.
  add_executable(${name} ${exclude} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/SharedObjectsInBuildTree.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${OMNIBURN_TEST_COMPILE_OPTIONS})
  # Programs on Qt's test library test widgets: make test-fonts runs them
  # again with other fonts.
  set(pch plain)
  if("Qt6::Test" IN_LIST T_LIBS)
    list(APPEND T_LABELS widgets)
    set(pch qt)
  endif()
  if(OMNIBURN_TEST_PCH)
    omniburn_test_pch(anchor ${pch})
    target_precompile_headers(${name} REUSE_FROM ${anchor})
  endif()
  # Tests look inside what they test: the whole source tree is theirs.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    OMNIBURN_BIN_DIR="${OMNIBURN_BIN_DIR}"
    OMNIBURN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OMNIBURN_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
  if(exclude)
    return()
  endif()

  # untouched_trees: folders the tests must leave as they found them (the
  # source tree, tests/CMakeLists.txt; bin/, tests/workspace) are looked at
  # before the first test and after the last. gtest_discover_tests flattens a
  # property whose value is a list, so the labels and the environment are
  # set by a file of this folder's CTest script that runs after it has
  # listed the tests.
  set(properties_script "")
  set(discover WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests DISCOVERY_TIMEOUT 60
               PROPERTIES FIXTURES_REQUIRED untouched_trees)
  set(environment QT_QPA_PLATFORM=offscreen ${T_ENVIRONMENT})
  if(T_THREADS AND NOT all_threads)
    # Two lists of one program: the threaded tests with their label, and
    # (outside a ThreadSanitizer build) the others.
    gtest_discover_tests(${name} ${discover} TEST_FILTER "${T_THREADS}" TEST_LIST ${name}_threaded)
    set(labels ${T_LABELS} threads)
    omniburn_test_properties(properties_script ${name}_threaded "${environment}" "${labels}")
    if(NOT OMNIBURN_THREADS_ONLY)
      gtest_discover_tests(${name} ${discover} TEST_FILTER "-${T_THREADS}" TEST_LIST ${name}_others)
      omniburn_test_properties(properties_script ${name}_others "${environment}" "${T_LABELS}")
    endif()
  else()
    gtest_discover_tests(${name} ${discover} TEST_LIST ${name}_all)
    omniburn_test_properties(properties_script ${name}_all "${environment}" "${T_LABELS}")
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${file} "${properties_script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

include(GoogleTest)

# omniburn_benchmark(name SOURCES... [LIBS ...])
# A benchmark executable; `make bench` runs them all, `make test` none.
add_custom_target(run_benchmarks)
function(omniburn_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  target_compile_definitions(${name} PRIVATE OMNIBURN_BIN_DIR="${OMNIBURN_BIN_DIR}")
  add_custom_target(run_${name} COMMAND ${name} ${B_ARGS} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bench USES_TERMINAL)
  add_dependencies(run_benchmarks run_${name})
endfunction()

# omniburn_plugin(Name VERSION a.b.c.d EXPORTS file.cpp SOURCES ...)
# A program-algorithm plug-in: its algorithm as the static library
# <name>_algorithm (so tests can reach its parts) and lib<Name>.so, which
# only adds the two exports, in the workspace folder where products name it.
# Both are built with hidden visibility: the library exports its contract only.
function(omniburn_plugin name)
  cmake_parse_arguments(P "" "VERSION;EXPORTS" "SOURCES" ${ARGN})
  string(TOLOWER ${name} lower)
  add_library(${lower}_algorithm STATIC ${P_SOURCES})
  set_target_properties(${lower}_algorithm PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${lower}_algorithm PUBLIC kv_plugin_frame kv_pfread)
  omniburn_public_headers(${lower}_algorithm plugins/${lower})
  omniburn_module_version(${lower}_algorithm "${P_VERSION}")
  add_library(${name} MODULE ${P_EXPORTS})
  target_link_libraries(${name} PRIVATE ${lower}_algorithm)
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${OMNIBURN_WORKSPACE_DIR})
  omniburn_plugin_library(${name})
endfunction()

# omniburn_board_library(target) - a board library as Hublane loads it: every
# symbol resolved at link time, built with hidden visibility where its code
# allows, and exporting the board-library entry points and the contract's
# type information only (cmake/BoardLibrary.map).
function(omniburn_board_library target)
  set(exports ${CMAKE_SOURCE_DIR}/cmake/BoardLibrary.map)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${exports})
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${exports})
endfunction()

# omniburn_bin_settings(file target) - copies a settings file of the source
# folder beside the programs in bin/ whenever it changes.
function(omniburn_bin_settings file target)
  add_custom_command(
    OUTPUT ${OMNIBURN_BIN_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${OMNIBURN_BIN_DIR}/${file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file}
    COMMENT "Writing bin/${file}")
  add_custom_target(${target} ALL DEPENDS ${OMNIBURN_BIN_DIR}/${file})
endfunction()
