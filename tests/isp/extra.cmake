# The end-to-end test runs the simulated receiver's pseudo-terminal program.
add_dependencies(${_target} qen-unit-sim)

# The largest library image at the true line rate takes well over a minute
# of real time: it is labelled "slow", so that a pass can leave it out
# (scripts/test --sanitize runs ctest -LE slow). Labels can only be given
# once ctest has loaded the discovered tests, so the snippet that gives
# them goes into the test include files after this program's discovery
# script, which gtest_discover_tests registers after this file is read:
# hence the deferred call, which runs at the end of this folder's list.
# ctest knows set_tests_properties, not set_property: the tests carry no
# other label to keep.
set(_qen_slow_tests "UpgradePty.LargestLibraryImageAtTheTrueLineRate")
set(_qen_labels ${CMAKE_CURRENT_BINARY_DIR}/${_target}_labels.cmake)
file(WRITE ${_qen_labels}
  "foreach(_test IN ITEMS ${_qen_slow_tests})\n"
  "  list(FIND ${_target}_TESTS \${_test} _found)\n"  # ctest reads this without policies: no IN_LIST
  "  if(_found GREATER -1)\n"
  "    set_tests_properties(\${_test} PROPERTIES LABELS slow)\n"
  "  elseif(${_target}_TESTS)\n"
  "    message(WARNING \"${_target} has no test \${_test} to label slow\")\n"
  "  endif()\n"
  "endforeach()\n")
# A deferred call reads its variables when it runs: the path goes in now.
cmake_language(EVAL CODE "cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY
  TEST_INCLUDE_FILES [[${_qen_labels}]])")
