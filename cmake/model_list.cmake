# The program's models, as source/models.txt lists them: one "record file" pair to a line, in the
# order the program reads them; empty lines and lines that start with # are skipped. Both builds
# and the model check (modelgen/check_models.cmake) read the list through this file, and nothing
# else reads it.
#
#   pallwick_read_models(<list> <records variable> <files variable>)
#     sets the two variables to the records and the file names, in order. A line that is not a
#     record's name (a C++ identifier) and a file name (letters, digits, ".", "_", "+" and "-")
#     stops with an error, so that no model is left out unseen.
#   pallwick_models(<list> <directory> <files variable>)
#     as pallwick_read_models for the file names, and writes <directory>/Models.def, a line
#     MODEL(record, "file") for each model, which the program expands with its own MODEL macro. The
#     file is rewritten only when the list has changed, and a change to the list configures again.
function(pallwick_read_models list records_out files_out)
  file(STRINGS "${list}" lines)
  set(records "")
  set(files "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]+([A-Za-z0-9._+-]+)[ \t]*$")
      message(FATAL_ERROR "${list}: not a \"record file\" line: ${line}")
    endif()
    list(APPEND records "${CMAKE_MATCH_1}")
    list(APPEND files "${CMAKE_MATCH_2}")
  endforeach()
  set(${records_out} ${records} PARENT_SCOPE)
  set(${files_out} ${files} PARENT_SCOPE)
endfunction()

function(pallwick_models list directory files_out)
  pallwick_read_models("${list}" records files)
  set(content "// Written by the build from source/models.txt: edit that list, not this file.\n")
  foreach(record file IN ZIP_LISTS records files)
    string(APPEND content "MODEL(${record}, \"${file}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT "${directory}/Models.def" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  set(${files_out} ${files} PARENT_SCOPE)
endfunction()
