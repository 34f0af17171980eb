# Replays the committed corpus, then runs a fresh bounded fuzzing session.
file(GLOB inputs ${CORPUS}/*)
if(inputs)
  execute_process(COMMAND ${FUZZER} ${inputs} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "corpus replay failed (${rc})")
  endif()
endif()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=2048
                        -artifact_prefix=${SCRATCH}/ ${SCRATCH} ${CORPUS}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzing found a fault (${rc}); the input is under ${SCRATCH}")
endif()
