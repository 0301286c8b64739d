# The end-to-end test runs the simulated receiver's pseudo-terminal program.
add_dependencies(${_target} qen-unit-sim)
