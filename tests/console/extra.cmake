# The terminal program runs as a child process against the simulated
# receiver's pseudo-terminal program.
add_dependencies(${_target} qen-unit-sim qen-upgrade)
target_link_libraries(${_target} PRIVATE util)  # forkpty
# With the window built, a start without --console and without a display
# must say so; without it the terminal is the only front end.
if(QEN_WITH_QT)
  target_compile_definitions(${_target} PRIVATE QEN_TESTS_HAVE_WINDOW=1)
endif()
# The terminal front end's parts, tested in the process too.
target_link_libraries(${_target} PRIVATE qen_console)
