target_link_libraries(${_target} PRIVATE qen_platform_qt)
