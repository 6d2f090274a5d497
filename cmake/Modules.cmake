# SPDX-License-Identifier: GPL-3.0-or-later
# Each folder of src/ is one static library named morvaine-<folder>, built from
# every .cpp in it; tests/<folder> becomes the test executable of that library.
function(morvaine_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(srcs)
    add_library(morvaine-${name} STATIC ${srcs})
    target_include_directories(morvaine-${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(morvaine-${name} PUBLIC ${M_DEPS})
  else()
    add_library(morvaine-${name} INTERFACE)
    target_include_directories(morvaine-${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(morvaine-${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

function(morvaine_tests name)
  cmake_parse_arguments(M "" "" "DEPS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(morvaine-${name}-tests ${srcs})
  target_include_directories(morvaine-${name}-tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(morvaine-${name}-tests PRIVATE morvaine-${name} ${M_DEPS} GTest::gtest_main)
  # One variable: the test discovery cannot pass a list on. ENV replaces the
  # test data folder's, for suites that need none.
  set(env "MORVAINE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
  if(M_ENV)
    set(env "${M_ENV}")
  endif()
  gtest_discover_tests(morvaine-${name}-tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endfunction()
