# turnike_module(<folder> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#
# Declares the library turnike_<folder> for src/<folder>. Its headers are reached as
# "<folder>/Header.h" through an include root that holds only this folder, so a target
# sees exactly the folders it links: a folder that is not a declared dependency is not
# on the include path, and including it fails to build.
function(turnike_module folder)
  cmake_parse_arguments(M "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include_roots/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  add_library(turnike_${folder} STATIC ${M_SOURCES})
  target_include_directories(turnike_${folder} PUBLIC ${root})
  if(M_PUBLIC_DEPS)
    target_link_libraries(turnike_${folder} PUBLIC ${M_PUBLIC_DEPS})
  endif()
  if(M_PRIVATE_DEPS)
    target_link_libraries(turnike_${folder} PRIVATE ${M_PRIVATE_DEPS})
  endif()
endfunction()

# turnike_test(<name> LABEL <label> SOURCES ... DEPS ... [TIMEOUT s] [QT_APPLICATION])
#
# QT_APPLICATION runs the tests inside a QApplication (offscreen), for widgets and event
# loops; the others use GoogleTest's own main.
function(turnike_test name)
  cmake_parse_arguments(T "QT_APPLICATION" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${TURNIKE_TEST_OPTIMIZATION})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  if(T_QT_APPLICATION)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${name} PRIVATE ${T_DEPS} Qt6::Widgets GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
