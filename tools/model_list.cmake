# The model file names of source/Models.def, in the order the program reads them.
#   pallwick_model_files(<path of Models.def> <variable>)
# sets <variable> to the list. A MODEL line not in the form MODEL(record, "file name") stops
# with an error, so that no model is left out unseen.
function(pallwick_model_files list out)
  file(STRINGS "${list}" lines REGEX "^MODEL")
  set(names "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^MODEL\\([A-Za-z_][A-Za-z0-9_]*, \"([^\"]+)\"\\)$")
      message(FATAL_ERROR "${list}: not a model line: ${line}")
    endif()
    list(APPEND names "${CMAKE_MATCH_1}")
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
