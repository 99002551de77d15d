# Writes the default site tree (the root "FTP Sites") unless a tree file exists.
if(NOT EXISTS "${TARGET}")
  file(WRITE "${TARGET}" "FTP Sites\r\n")
endif()
