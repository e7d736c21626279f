# Run by cpack once it has written a package (CPACK_POST_BUILD_SCRIPTS). cpack gives each member
# of a .deb, an ar archive, the mode of the file it made the member from, which the umask of its
# run decides; this sets them all to 0644, as dpkg-deb writes them, so that the package is the same
# whatever the umask. An ar archive is its magic "!<arch>\n", then for each member a header of 60
# characters (the mode at 40, 8 wide; the size at 48, 10 wide) and the member's bytes, padded to
# an even length.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  set(offset 8)
  while(offset LESS size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(
      COMMAND printf "%-8s" 100644
      COMMAND dd "of=${package}" bs=1 seek=${mode_offset} conv=notrunc status=none
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
