# The controls table, data/controls.tsv: a header row, then a row a control, each of three cells
# (the input, where, what it does) separated by tabs and written in Markdown, where `s` is a key.
# The page's table (web/shell.html) is made from it, and the README's is checked against it.
#
# Included, it gives pallwick_controls. Run as a script, it checks that the README's table is the
# file's (CTest's controls_table), or with -DUPDATE=ON writes it there:
#
#   cmake -P web/controls.cmake
#   cmake -DUPDATE=ON -P web/controls.cmake

# pallwick_controls(<tsv> <html> <markdown>): the table of <tsv> as HTML rows for the page (the
# header in th cells, keys in kbd) and as a Markdown table, as the README holds it.
function(pallwick_controls tsv html_out markdown_out)
  file(STRINGS ${tsv} rows ENCODING UTF-8)
  set(html "")
  set(markdown "")
  set(cell th)
  foreach(row IN LISTS rows)
    string(LENGTH "${row}" length)
    string(REPLACE "\t" "" text "${row}")
    string(LENGTH "${text}" text_length)
    math(EXPR tabs "${length} - ${text_length}")
    if(NOT tabs EQUAL 2)
      message(FATAL_ERROR "${tsv}: this row has ${tabs} tabs where three cells have 2:\n${row}")
    endif()

    string(REPLACE "\t" " | " line "${row}")
    string(APPEND markdown "| ${line} |\n")
    if(cell STREQUAL th)
      string(APPEND markdown "|---|---|---|\n")
    endif()

    string(REPLACE "&" "&amp;" line "${row}")
    string(REPLACE "<" "&lt;" line "${line}")
    string(REPLACE ">" "&gt;" line "${line}")
    string(REGEX REPLACE "`([^`]*)`" "<kbd>\\1</kbd>" line "${line}")
    string(REPLACE "\t" "</${cell}><${cell}>" line "${line}")
    string(APPEND html "<tr><${cell}>${line}</${cell}></tr>\n")
    set(cell td)
  endforeach()
  if(html STREQUAL "")
    message(FATAL_ERROR "${tsv} holds no controls")
  endif()
  set(${html_out} "${html}" PARENT_SCOPE)
  set(${markdown_out} "${markdown}" PARENT_SCOPE)
endfunction()

# --- Run as a script ---

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  pallwick_controls(${root}/data/controls.tsv html markdown)
  file(READ ${root}/README.md readme)
  # The table stands whole between blank lines.
  string(FIND "${readme}" "\n\n${markdown}\n" at)
  if(NOT at EQUAL -1)
    message(STATUS "README.md's controls table is data/controls.tsv's")
  elseif(UPDATE)
    # In place of the table that begins with the same header row, to the blank line after it.
    string(FIND "${markdown}" "\n" header_end)
    string(SUBSTRING "${markdown}" 0 ${header_end} header)
    string(FIND "${readme}" "\n\n${header}\n" start)
    if(start EQUAL -1)
      message(FATAL_ERROR "README.md has no table that begins with the row ${header}")
    endif()
    math(EXPR start "${start} + 2")
    string(SUBSTRING "${readme}" 0 ${start} before)
    string(SUBSTRING "${readme}" ${start} -1 table_and_after)
    string(FIND "${table_and_after}" "\n\n" end)
    string(SUBSTRING "${table_and_after}" ${end} -1 after)
    string(STRIP "${markdown}" table)
    file(WRITE ${root}/README.md "${before}${table}${after}")
    message(STATUS "README.md's controls table is now data/controls.tsv's")
  else()
    message("README.md's controls table is to read, as data/controls.tsv (from which the page's is made):\n"
            "${markdown}")
    message(FATAL_ERROR "README.md's controls table is not data/controls.tsv's. "
                        "Write it from the file with: cmake -DUPDATE=ON -P web/controls.cmake")
  endif()
endif()
