# cmake -DDIR=<folder> [-DSTAMP=<file>] -P QvToolIncludes.cmake
# Fails when a source or header of a window library's folder (a tool's or
# the resource editor's windows') names a header through a path below addin/
# (tools/, resources/, entry/, controls/, splash/) or "..": such a library
# names its own headers and the shared pieces' bare and never reaches
# another's (see qv_add_window_library). Touches STAMP when clean.
file(GLOB files ${DIR}/*.cpp ${DIR}/*.h)
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(l IN LISTS lines)
    if(l MATCHES "[\"<]([^\">]*)[\">]")
      set(path ${CMAKE_MATCH_1})
      if(path MATCHES "(^|/)(tools|resources|entry|controls|splash)/" OR path MATCHES "(^|/)\\.\\./")
        list(APPEND bad "${f}: ${path}")
      endif()
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "A window library names a header outside its own folder:\n  ${text}\n"
                      "It includes only its own headers and the shared pieces' (bare names).")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
