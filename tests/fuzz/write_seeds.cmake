# Writes the fuzzers' seeds that are too big to keep in the repository: models at the reader's
# record limit of 10000 and one past it, with faces that name the last rows.
#
#   cmake -DOUT_DIR=<directory> -P write_seeds.cmake

# records(VAR KEYWORD COUNT): COUNT short records "KEYWORD n 1 2", n counting 1 to 9, then 0.
function(records var keyword count)
  set(text "")
  foreach(i RANGE 1 ${count})
    math(EXPR digit "${i} % 10")
    string(APPEND text "${keyword} ${digit} 1 2\n")
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${OUT_DIR})
foreach(n 10000 10001)
  math(EXPR previous "${n} - 1")
  records(v v ${n})
  file(WRITE ${OUT_DIR}/v-${n}.obj "${v}f ${n}//1 ${previous}//1 1//1\n")
  records(vn vn ${n})
  file(WRITE ${OUT_DIR}/vn-${n}.obj "${vn}f 1//${n} 1//${previous} 1//1\n")
endforeach()
records(v v 10000)
records(vn vn 10000)
file(WRITE ${OUT_DIR}/v-vn-10000.obj "${v}${vn}f 10000//10000 1//1 0//0\nf 10001//10001 10000/1/10000 9999\n")
