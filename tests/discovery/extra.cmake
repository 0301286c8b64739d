# The pseudo-terminal test runs the simulated receiver program.
if(TARGET qen-unit-sim)
  add_dependencies(${_target} qen-unit-sim)
endif()
