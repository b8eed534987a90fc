# Resource images of our own binaries.
#
# qv_embed_resources(<target> [RC <file.rc>] [DESCRIPTION <text>])
# compiles, with a real resource compiler, a resource script made of a
# version block (from QV_PRODUCT_VERSION, the one product version of the
# build) followed by the target's own script (string tables, message tables,
# popup texts), and embeds the resulting 32-bit .RES image in the ELF section
# ".qvres" of the target. The version service and the module-resource calls
# find it there the same way as in a foreign file.

find_program(QV_LLVM_RC NAMES llvm-rc-14 llvm-rc REQUIRED)

function(qv_embed_resources target)
  cmake_parse_arguments(R "" "RC;DESCRIPTION" "" ${ARGN})
  if(NOT R_DESCRIPTION)
    set(R_DESCRIPTION "${target}")
  endif()

  string(REPLACE "." ";" parts "${QV_PRODUCT_VERSION}")
  list(APPEND parts 0 0 0 0)
  list(SUBLIST parts 0 4 parts)
  list(JOIN parts "," QV_RC_VERSION_COMMAS)
  list(JOIN parts "." QV_RC_VERSION_DOTS)
  get_target_property(type ${target} TYPE)
  get_target_property(outname ${target} OUTPUT_NAME)
  if(NOT outname)
    set(outname ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(QV_RC_FILETYPE 1)
    set(QV_RC_FILENAME "${outname}")
  else()
    set(QV_RC_FILETYPE 2)
    set(QV_RC_FILENAME "lib${outname}.so")
  endif()
  set(QV_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(QV_RC_INTERNAL "${target}")

  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_qvres)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/QvVersion.rc.in ${base}.version.rc @ONLY)
  file(READ ${base}.version.rc script)
  set(deps ${CMAKE_SOURCE_DIR}/cmake/QvVersion.rc.in)
  if(R_RC)
    get_filename_component(rc ${R_RC} ABSOLUTE)
    file(READ ${rc} own)
    string(APPEND script "\n${own}")
    list(APPEND deps ${rc})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${deps})
  file(CONFIGURE OUTPUT ${base}.rc CONTENT "${script}")

  add_custom_command(
    OUTPUT ${base}.res
    COMMAND ${QV_LLVM_RC} /no-preprocess /FO ${base}.res -- ${base}.rc
    DEPENDS ${base}.rc
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  set(QV_RES_FILE ${base}.res)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/QvResourceBlob.c.in ${base}.c @ONLY)
  set_source_files_properties(${base}.c PROPERTIES OBJECT_DEPENDS ${base}.res SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${base}.c)
endfunction()
