# Where an installation puts each part, relative to the install prefix. The
# programs find the other parts from their own folder through these, so an
# installed tree can be moved (cmake --install --prefix, dpkg) as a whole.

# A folder of GNUInstallDirs as a path relative to the prefix.
function(omniburn_relative_install_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    file(RELATIVE_PATH dir "${CMAKE_INSTALL_PREFIX}" "${dir}")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

omniburn_relative_install_dir(OMNIBURN_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}")
omniburn_relative_install_dir(OMNIBURN_INSTALL_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
omniburn_relative_install_dir(OMNIBURN_INSTALL_DATAROOTDIR "${CMAKE_INSTALL_DATADIR}")
omniburn_relative_install_dir(OMNIBURN_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
omniburn_relative_install_dir(OMNIBURN_INSTALL_MANDIR "${CMAKE_INSTALL_MANDIR}")

set(OMNIBURN_INSTALL_BOARDSDIR "${OMNIBURN_INSTALL_LIBDIR}/omniburn/boards")
set(OMNIBURN_INSTALL_PLUGINSDIR "${OMNIBURN_INSTALL_LIBDIR}/omniburn/plugins")
set(OMNIBURN_INSTALL_DATADIR "${OMNIBURN_INSTALL_DATAROOTDIR}/omniburn")
set(OMNIBURN_INSTALL_SDK_INCLUDEDIR "${OMNIBURN_INSTALL_INCLUDEDIR}/omniburn")
set(OMNIBURN_INSTALL_CMAKEDIR "${OMNIBURN_INSTALL_LIBDIR}/cmake/Omniburn")

# omniburn_install_layout(target) - compiles the folders above into `target`
# as OMNIBURN_INSTALL_*_DIR texts.
function(omniburn_install_layout target)
  target_compile_definitions(${target} PRIVATE
    OMNIBURN_INSTALL_BIN_DIR="${OMNIBURN_INSTALL_BINDIR}"
    OMNIBURN_INSTALL_LIB_DIR="${OMNIBURN_INSTALL_LIBDIR}"
    OMNIBURN_INSTALL_BOARDS_DIR="${OMNIBURN_INSTALL_BOARDSDIR}"
    OMNIBURN_INSTALL_PLUGINS_DIR="${OMNIBURN_INSTALL_PLUGINSDIR}"
    OMNIBURN_INSTALL_DATA_DIR="${OMNIBURN_INSTALL_DATADIR}")
endfunction()
