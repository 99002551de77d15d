# cmake -DSOURCE=<file> -DDESTINATION=<file> -P InstallIfMissing.cmake
# Puts a default file in place only where none exists: a file already at the
# destination (the product's own, or one the user edited) is never replaced.
if(NOT EXISTS "${DESTINATION}")
  get_filename_component(folder "${DESTINATION}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  set(partial "${DESTINATION}.new")
  file(COPY_FILE "${SOURCE}" "${partial}")
  # Should another file appear meanwhile, it stays and the copy is dropped.
  file(RENAME "${partial}" "${DESTINATION}" NO_REPLACE RESULT taken)
  file(REMOVE "${partial}")
endif()
