# The install tests install the build's programs, icons and manual pages,
# and package them: everything the install holds is built first.
add_dependencies(${_target} qen-upgrade qen-unit-sim qen_icons qen_manual_pages)
string(JOIN "," _qen_icon_sizes ${QEN_ICON_SIZES})
target_compile_definitions(${_target} PRIVATE
  QEN_CMAKE_COMMAND="${CMAKE_COMMAND}" QEN_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}"
  QEN_PROJECT_VERSION="${PROJECT_VERSION}" QEN_ICON_SIZES="${_qen_icon_sizes}")

# Building the Debian package compresses the stripped programs and works
# out their dependencies: some seconds, so it is labelled "slow" (see
# tests/isp/extra.cmake for why the label goes in this way).
set(_qen_install_slow "Package.BuildsInspectsInstallsAndRuns")
set(_qen_install_labels ${CMAKE_CURRENT_BINARY_DIR}/${_target}_labels.cmake)
file(WRITE ${_qen_install_labels}
  "foreach(_test IN ITEMS ${_qen_install_slow})\n"
  "  list(FIND ${_target}_TESTS \${_test} _found)\n"
  "  if(_found GREATER -1)\n"
  "    set_tests_properties(\${_test} PROPERTIES LABELS slow)\n"
  "  endif()\n"
  "endforeach()\n")
cmake_language(EVAL CODE "cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY
  TEST_INCLUDE_FILES [[${_qen_install_labels}]])")
