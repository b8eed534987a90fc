# cmake -DDIR=<tool folder> [-DSTAMP=<file>] -P QvToolIncludes.cmake
# Fails when a source or header of the tool folder names a header through a
# tools/ path or "..": a tool reaches its own headers by their bare names and
# never reaches another tool's (see qv_add_tool). Touches STAMP when clean.
file(GLOB files ${DIR}/*.cpp ${DIR}/*.h)
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(l IN LISTS lines)
    if(l MATCHES "[\"<]([^\">]*)[\">]")
      set(path ${CMAKE_MATCH_1})
      if(path MATCHES "(^|/)tools/" OR path MATCHES "(^|/)\\.\\./")
        list(APPEND bad "${f}: ${path}")
      endif()
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "A tool names a header outside its own folder:\n  ${text}\n"
                      "Tools include only their own headers (bare names) and the shared pieces'.")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
