# Runs modelgen into OUT_DIR and compares every model that MODEL_LIST (source/models.txt) names
# with the one in REF_DIR.
#   cmake -DMODELGEN=... -DOUT_DIR=... -DREF_DIR=... -DMODEL_LIST=... -P check_models.cmake
foreach(var MODELGEN OUT_DIR REF_DIR MODEL_LIST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_models.cmake: ${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/model_list.cmake)
pallwick_read_models("${MODEL_LIST}" records models)

file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
execute_process(COMMAND "${MODELGEN}" "${OUT_DIR}"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "modelgen failed (${rc})")
endif()

set(bad "")
foreach(m IN LISTS models)
  if(NOT EXISTS "${REF_DIR}/${m}")
    list(APPEND bad "${m} (missing from ${REF_DIR})")
  elseif(NOT EXISTS "${OUT_DIR}/${m}")
    list(APPEND bad "${m} (not written by modelgen)")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT_DIR}/${m}" "${REF_DIR}/${m}"
      RESULT_VARIABLE diff)
    if(NOT diff EQUAL 0)
      list(APPEND bad "${m} (differs)")
    endif()
  endif()
endforeach()

if(bad)
  string(REPLACE ";" "\n  " bad "${bad}")
  message(FATAL_ERROR "scene models out of date; run 'modelgen scene' and commit:\n  ${bad}")
endif()
list(LENGTH models n)
message(STATUS "all ${n} models match")
