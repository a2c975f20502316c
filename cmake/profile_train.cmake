# The training run of the instrumented terminal (see profile_guided.cmake):
# fresh counts every time, and a build that goes on when the run fails.
#   cmake -DBENCH=terminal_bench -DDATA=dir -DSTAMP=file -P profile_train.cmake
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
execute_process(COMMAND ${BENCH} --train 5 RESULT_VARIABLE result)
file(GLOB counts ${DATA}/*.gcda)
if(NOT result EQUAL 0 OR NOT counts)
  message(WARNING "profile: the training run failed (${result}): "
    "the terminal is built without its profile")
endif()
file(TOUCH ${STAMP})
