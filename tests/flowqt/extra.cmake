# The window runs against the simulated receiver's pseudo-terminal program,
# on the one application object the window tests make (tests/window).
add_dependencies(${_target} qen-unit-sim)
target_sources(${_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/QtEnvironment.cpp)
