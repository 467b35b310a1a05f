# One static library per source folder, and one GoogleTest executable from the
# folder's *_test.cc files. Sources are collected by glob so that adding a file
# to a folder needs no edit here.
#
#   dayvex_module(NAME calendar DEPS dayvex_holidaydb [LIBS ZLIB::ZLIB]
#                 [TEST_DEPS dayvex_testing] [ONE_PASS])
#
# ONE_PASS: a run goes through the folder's code once (reading the settings,
# planning, the driver) or not at all (list mode), with no loop that turns
# long. Its cost in a run is its size, the pages of program text to fault in
# and the cache and TLB misses, not its speed: the Release build compiles it
# at -O2, whose code is a quarter smaller than -O3's and runs as many
# instructions here.
function(dayvex_module)
  cmake_parse_arguments(M "ONE_PASS" "NAME" "DEPS;LIBS;TEST_DEPS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  set(lib_sources "")
  set(test_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cc$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "_fuzz\\.cc$" OR src MATCHES "_bench\\.cc$"
           OR src MATCHES "/main\\.cc$")
      # Entry points are built by their own targets.
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()
  set(lib dayvex_${M_NAME})
  if(lib_sources)
    add_library(${lib} STATIC ${lib_sources})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${lib} PUBLIC ${M_DEPS} ${M_LIBS})
    if(M_ONE_PASS)
      target_compile_options(${lib} PRIVATE $<$<CONFIG:Release>:-O2>)
    endif()
  else()
    # A folder of headers only (or one still being written).
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${lib} INTERFACE ${M_DEPS} ${M_LIBS})
  endif()
  if(BUILD_TESTING AND test_sources)
    set(test ${M_NAME}_test)
    add_executable(${test} ${test_sources})
    target_link_libraries(${test} PRIVATE ${lib} ${M_TEST_DEPS} GTest::gmock
                          GTest::gtest_main)
    target_compile_definitions(${test} PRIVATE
      DAYVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${test} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "DAYVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
