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

# omniburn_test(name SOURCES... [LIBS ...] [LABELS ...])
# One GoogleTest executable registered with CTest, tests listed one by one.
function(omniburn_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  # Droidpipe's shared objects of every test in the build tree, not /dev/shm.
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/SharedObjectsInBuildTree.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Tests look inside what they test: the whole source tree is theirs.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    OMNIBURN_BIN_DIR="${OMNIBURN_BIN_DIR}"
    OMNIBURN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OMNIBURN_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
  # untouched_trees: folders the tests must leave as they found them are
  # looked at before the first test and after the last (tests/workspace).
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}" FIXTURES_REQUIRED untouched_trees)
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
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
