# The simulated receiver's front panel, on the one application object the
# window tests make (tests/window).
target_link_libraries(${_target} PRIVATE qen_sim_panel)
target_sources(${_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/QtEnvironment.cpp)
