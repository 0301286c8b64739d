# Under the sanitizers a campaign run costs some fifty times as much as in
# the normal build: that pass takes the first two slices of seeds, the
# normal pass all of them.
if(QEN_SANITIZE)
  target_compile_definitions(${_target} PRIVATE QEN_CAMPAIGN_SEEDS=60)
endif()
