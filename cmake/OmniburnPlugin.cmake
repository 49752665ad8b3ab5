# SPDX-License-Identifier: Apache-2.0
# Building a program-algorithm plug-in library, in this tree and against the
# installed SDK alike.

# omniburn_plugin_library(target) - makes a MODULE library a plug-in as the
# host loads it: lib<Name>.so, every symbol resolved when it is linked (not
# when a user's dlopen fails), nothing exported beyond the contract (its two
# C entry points and the type information of the contract's interfaces), and
# kept mapped after the host frees it (-z nodelete): its Qt classes register
# with Qt's process-wide tables, and unmapping them (and the Qt it brought
# into a host without Qt) would leave those tables pointing at nothing.
function(omniburn_plugin_library target)
  # The linker's list of what a plug-in exports, beside this file.
  set(exports ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/OmniburnPlugin.map)
  set_target_properties(${target} PROPERTIES
    PREFIX "lib"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports})
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,nodelete -Wl,--version-script=${exports})
endfunction()

# omniburn_add_plugin(Name VERSION a.b.c.d SOURCES ...) - a plug-in on the
# installed SDK: lib<Name>.so with its file version compiled in as
# OMNIBURN_FILE_VERSION (the frame reports it packed).
function(omniburn_add_plugin name)
  cmake_parse_arguments(P "" "VERSION" "SOURCES" ${ARGN})
  if(NOT P_VERSION)
    set(P_VERSION "1.0.0.0")
  endif()
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE Omniburn::PluginSDK)
  target_compile_definitions(${name} PRIVATE OMNIBURN_FILE_VERSION="${P_VERSION}")
  omniburn_plugin_library(${name})
endfunction()
