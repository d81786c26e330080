# Runs the module-order check where it must fail, and passes when it fails for
# exactly the expected reasons: `cmake -DCHECK=... -DSOURCE_ROOT=... -DLAYER=...
# -DORDER=a;b;c -DEXPECTED=line|line -P expect_violations.cmake`, the lines it must
# report, in order, joined by "|".
execute_process(COMMAND ${CHECK} ${SOURCE_ROOT} ${LAYER} ${ORDER}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed ${LAYER}, which has includes going up:\n${output}")
endif()
if(NOT result EQUAL 1)
  message(FATAL_ERROR "the check could not run (status ${result}):\n${output}${errors}")
endif()
string(STRIP "${output}" output)
string(REPLACE "\n" "|" reported "${output}")
if(NOT "${reported}" STREQUAL "${EXPECTED}")
  message(FATAL_ERROR "the check reported\n  ${reported}\nwhere it should report\n  ${EXPECTED}")
endif()
message(STATUS "the check failed as it should:\n${output}")
