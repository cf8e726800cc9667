# A proof run stopped after the curve family and resumed for both families must report the
# same counts as one whole run, and check only the chunks left.
#   cmake -DPROOF=<torva-exp-proof> -DWORK=<scratch folder> -P ResumeTest.cmake
set(progress "${WORK}/exp-proof-resume.txt")
set(sample --stride 999983 --threads 2)
file(REMOVE "${progress}")

execute_process(COMMAND "${PROOF}" ${sample} OUTPUT_VARIABLE whole RESULT_VARIABLE wholeResult)
execute_process(COMMAND "${PROOF}" ${sample} --family curve --progress "${progress}" RESULT_VARIABLE partResult)
execute_process(COMMAND "${PROOF}" ${sample} --progress "${progress}" --resume
                OUTPUT_VARIABLE resumed RESULT_VARIABLE resumedResult)

if(NOT (wholeResult EQUAL 0 AND partResult EQUAL 0 AND resumedResult EQUAL 0))
    message(FATAL_ERROR "a run failed:\n${whole}\n${resumed}")
endif()

if(NOT resumed MATCHES "resuming: 256 chunks done before, 128 to go")
    message(FATAL_ERROR "the resumed run did not skip the curve's 256 chunks:\n${resumed}")
endif()

# The counts, without the times.
foreach(run whole resumed)
    string(REGEX MATCHALL "(curve|hump |PASS|FAIL)[^\n]*" lines "${${run}}")
    string(REGEX REPLACE "; [0-9.]+ (thread-seconds|s in this run)" "" ${run}Counts "${lines}")
endforeach()

if(NOT wholeCounts MATCHES "curve.*hump.*PASS" OR NOT wholeCounts STREQUAL resumedCounts)
    message(FATAL_ERROR "counts differ:\n${wholeCounts}\n---\n${resumedCounts}")
endif()

file(REMOVE "${progress}")
