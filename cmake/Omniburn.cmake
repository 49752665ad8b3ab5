# Build helpers shared by every folder.

# omniburn_module_version(target a.b.c.d)
# Compiles the module's own file version into it as OMNIBURN_FILE_VERSION,
# the text the packed-version routine reads back.
function(omniburn_module_version target version)
  target_compile_definitions(${target} PRIVATE OMNIBURN_FILE_VERSION="${version}")
endfunction()

# omniburn_loadable(target) - a library that others dlopen: every symbol it
# needs must resolve when it is linked, not when a user's dlopen fails.
function(omniburn_loadable target)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# omniburn_test(name SOURCES... [LIBS ...] [LABELS ...])
# One GoogleTest executable registered with CTest, tests listed one by one.
function(omniburn_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  # Droidpipe's shared objects of every test in the build tree, not /dev/shm.
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/SharedObjectsInBuildTree.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    OMNIBURN_BIN_DIR="${OMNIBURN_BIN_DIR}"
    OMNIBURN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OMNIBURN_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}")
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
function(omniburn_plugin name)
  cmake_parse_arguments(P "" "VERSION;EXPORTS" "SOURCES" ${ARGN})
  string(TOLOWER ${name} lower)
  add_library(${lower}_algorithm STATIC ${P_SOURCES})
  target_link_libraries(${lower}_algorithm PUBLIC kv_plugin_frame kv_pfread)
  omniburn_module_version(${lower}_algorithm "${P_VERSION}")
  add_library(${name} MODULE ${P_EXPORTS})
  target_link_libraries(${name} PRIVATE ${lower}_algorithm)
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${OMNIBURN_WORKSPACE_DIR})
  omniburn_loadable(${name})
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
