# The end-to-end tests start the pseudo-terminal program.
add_dependencies(${_target} qen-unit-sim)
