# Helpers shared by every folder's CMakeLists.txt.

find_package(GTest REQUIRED)

# Adds every folder below `root` that holds a CMakeLists.txt. Folders there
# never add their own sub-folders, so each is added exactly once.
function(qv_add_all_subdirs root)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR}/${root}
       ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${root}/${d} ${CMAKE_BINARY_DIR}/${root}/${d})
  endforeach()
endfunction()

# The headers every test program parses again and again (GoogleTest, the
# standard library and, for the window tests, Qt Widgets) are precompiled
# once for each kind of test and shared: a holder program with the tests'
# own flags builds the header, every test reuses it. GCC takes a shared
# header only when the code-generation flags and the Qt module macros match
# (a mismatch fails the build, through -Winvalid-pch), so every test is built
# as position-independent code like its holder, and every window test links
# the same Qt modules.
set(QV_TEST_PCH_STD <string> <vector> <map> <filesystem> <fstream> <sstream> <functional> <memory>)
set(QV_TEST_PCH_QT <QApplication> <QWidget> <QTimer> <QAction> <QLabel> <QLineEdit> <QPushButton>
    <QToolButton> <QComboBox> <QCheckBox> <QTreeWidget> <QImage>)

set(QV_TEST_FLAGS -O0 -g1 -fPIC)

function(qv_test_pch_holder holder gui)
  if(TARGET ${holder})
    return()
  endif()
  add_executable(${holder} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/PchHolder.cpp)
  target_compile_options(${holder} PRIVATE ${QV_TEST_FLAGS})
  target_precompile_headers(${holder} PRIVATE <gtest/gtest.h> ${QV_TEST_PCH_STD})
  if(gui)
    target_link_libraries(${holder} PRIVATE Qt6::Widgets Qt6::PrintSupport GTest::gtest)
    target_precompile_headers(${holder} PRIVATE ${QV_TEST_PCH_QT})
  else()
    target_link_libraries(${holder} PRIVATE GTest::gtest)
  endif()
endfunction()

# qv_public_headers(<target> [PREFIX <folder>] [HEADERS <h> ...]) - the
# headers <target> offers its users, linked into a folder of the build tree
# made for it alone: what links the target names them ("<folder>/<h>" with
# PREFIX, bare without) and nothing else can. Without HEADERS, every header
# of the current source folder; the others stay private to the folder (its
# own tests reach them through <target>_private).
function(qv_public_headers target)
  cmake_parse_arguments(P "" "PREFIX" "HEADERS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(dir ${root})
  if(P_PREFIX)
    set(dir ${root}/${P_PREFIX})
  endif()
  if(NOT P_HEADERS)
    file(GLOB P_HEADERS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${dir})
  foreach(h IN LISTS P_HEADERS)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${h} ${dir}/${h} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
    # The folder's private headers, for the target's own tests.
    add_library(${target}_private INTERFACE)
    target_include_directories(${target}_private INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target}_private INTERFACE ${target})
  endif()
endfunction()

# qv_add_test(<name> SOURCES ... [LIBS ...] [GUI] [TIMEOUT s])
# One GoogleTest program, registered as one CTest test. Every test gets a
# private settings store and run-time folder; GUI tests run offscreen and
# are left out of builds without widgets. With QV_GUI_TESTS off they are
# defined, so their folders' own settings still apply, but neither built
# nor run.
function(qv_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(T_GUI AND NOT QV_WITH_GUI)
    return()
  endif()
  set(skip FALSE)
  if(T_GUI AND NOT QV_GUI_TESTS)
    set(skip TRUE)
  endif()
  if(skip)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  if(T_GUI)
    target_link_libraries(${name} PRIVATE qv_gui_test_main Qt6::PrintSupport ${T_LIBS} GTest::gtest GTest::gmock)
    set(label gui)
  else()
    target_link_libraries(${name} PRIVATE qv_test_main ${T_LIBS} GTest::gtest GTest::gmock)
    set(label nongui)
  endif()
  # The test's own code is compiled unoptimised and with line tables only:
  # it halves the build of the heavy test files, failures still name their
  # lines, and the code under test keeps the build's flags.
  target_compile_options(${name} PRIVATE ${QV_TEST_FLAGS})
  if(T_GUI)
    qv_test_pch_holder(qv_test_pch_gui TRUE)
    target_precompile_headers(${name} REUSE_FROM qv_test_pch_gui)
  else()
    qv_test_pch_holder(qv_test_pch FALSE)
    target_precompile_headers(${name} REUSE_FROM qv_test_pch)
  endif()
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  if(skip)
    return()
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS ${label}
    TIMEOUT ${T_TIMEOUT}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${work}/run;XDG_CONFIG_HOME=${work}/config;QV_REGISTRY_FILE=${work}/registry.db;QV_TEST_WORK_DIR=${work};LC_ALL=C.UTF-8")
  file(MAKE_DIRECTORY ${work}/run ${work}/config)
  file(CHMOD ${work}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# qv_add_large_font_run(<test> [FILTER pattern]) - runs a GUI test program
# once more, as test <test>_large_font, with text at 120 dots per inch and
# windows unscaled, as on a desktop set to a larger font; FILTER picks the
# tests of the program that look at layouts.
function(qv_add_large_font_run name)
  cmake_parse_arguments(L "" "FILTER" "" ${ARGN})
  if(NOT TEST ${name})
    return()
  endif()
  set(args)
  if(L_FILTER)
    set(args --gtest_filter=${L_FILTER})
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_large_font.work)
  add_test(NAME ${name}_large_font COMMAND ${name} ${args} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name}_large_font PROPERTIES
    LABELS gui
    TIMEOUT 300
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=120;QT_ENABLE_HIGHDPI_SCALING=0;XDG_RUNTIME_DIR=${work}/run;XDG_CONFIG_HOME=${work}/config;QV_REGISTRY_FILE=${work}/registry.db;QV_TEST_WORK_DIR=${work};LC_ALL=C.UTF-8")
  file(MAKE_DIRECTORY ${work}/run ${work}/config)
  file(CHMOD ${work}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# qv_add_fuzzer(<name> SOURCES ... [LIBS ...]) - a libFuzzer target, built
# only in the fuzz preset (clang).
function(qv_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY QV_FUZZERS ${name})
endfunction()

# qv_add_bench(<name> SOURCES ... [LIBS ...]) - a benchmark program; never a
# test, run by scripts/bench.sh.
function(qv_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
endfunction()

# qv_add_window_library(<target> SOURCES ... [LIBS ...]) - windows of the
# add-in as a static library sealed in its folder, which the add-in links: a
# tool (qv_add_tool) or the resource editor's windows. None reads another's
# headers, and the compiler holds to it: a library links only what LIBS
# names, never another window library, and offers no header to what links it
# (the add-in's core reaches it through the entry's declarations); only its
# own tests name its headers, bare, through <target>_private. No target puts
# addin/ itself on an include path. A file of the folder could still climb
# out through "..", and the build fails when one does (or names a path below
# addin/).
function(qv_add_window_library t)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${t} STATIC ${T_SOURCES})
  set_target_properties(${t} PROPERTIES AUTOMOC ON)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${t} PUBLIC ${T_LIBS})
  add_library(${t}_private INTERFACE)
  target_include_directories(${t}_private INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${t}_private INTERFACE ${t})
  set_property(GLOBAL APPEND PROPERTY QV_WINDOW_LIBS ${t})

  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(check ${CMAKE_SOURCE_DIR}/cmake/QvToolIncludes.cmake)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${t}.includes-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_CURRENT_SOURCE_DIR} -DSTAMP=${stamp} -P ${check}
    DEPENDS ${files} ${check} VERBATIM)
  add_custom_target(${t}_includes DEPENDS ${stamp})
  add_dependencies(${t} ${t}_includes)
endfunction()

# qv_add_tool(<name> SOURCES ... [LIBS ...]) - one tool of the add-in as a
# window library of its own, quorvane_tool_<name>; no tool includes another
# tool's headers (the add-in hands one tool another's entry, AddinContext.h).
function(qv_add_tool name)
  qv_add_window_library(quorvane_tool_${name} ${ARGN})
endfunction()
