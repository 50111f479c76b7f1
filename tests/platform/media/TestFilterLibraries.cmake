# Filter libraries for the tests of filter-library installation: shared libraries built against
# include/vistrel/filter.h alone, one per way a dropped library can behave. The test programs
# that install them run the registration program vistrel-regsvr.
set(VISTREL_TEST_FILTER_LIBRARIES_DIR ${CMAKE_BINARY_DIR}/test-filter-libraries)
set(test_filter_library_kinds
  inverter ""
  crash "TEST_FILTER_CRASH"
  hang "TEST_FILTER_HANG"
  failing "TEST_FILTER_FAIL"
  noexport "TEST_FILTER_NO_EXPORT"
  neighbour "TEST_FILTER_NEEDS_NEIGHBOUR")
# The neighbour is found only through the loader's search path: no run path points at it.
add_library(test_filter_neighbour SHARED ${CMAKE_CURRENT_LIST_DIR}/filterlib/TestFilterNeighbour.cpp)
set_target_properties(test_filter_neighbour PROPERTIES OUTPUT_NAME testneighbour
  LIBRARY_OUTPUT_DIRECTORY ${VISTREL_TEST_FILTER_LIBRARIES_DIR})
set(test_filter_library_targets test_filter_neighbour)
while(test_filter_library_kinds)
  list(POP_FRONT test_filter_library_kinds kind definitions)
  add_library(test_filter_library_${kind} MODULE ${CMAKE_CURRENT_LIST_DIR}/filterlib/TestFilterLibrary.cpp)
  target_include_directories(test_filter_library_${kind} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  if(definitions)
    target_compile_definitions(test_filter_library_${kind} PRIVATE ${definitions})
  endif()
  set_target_properties(test_filter_library_${kind} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${kind}
    LIBRARY_OUTPUT_DIRECTORY ${VISTREL_TEST_FILTER_LIBRARIES_DIR} SKIP_BUILD_RPATH ON)
  list(APPEND test_filter_library_targets test_filter_library_${kind})
endwhile()
target_link_libraries(test_filter_library_neighbour PRIVATE test_filter_neighbour)
foreach(test_program test_platform_media test_app)
  if(TARGET ${test_program})
    add_dependencies(${test_program} ${test_filter_library_targets} vistrel-regsvr)
    target_compile_definitions(${test_program} PRIVATE
      VISTREL_TEST_FILTER_LIBRARIES_DIR="${VISTREL_TEST_FILTER_LIBRARIES_DIR}"
      VISTREL_REGSVR_EXECUTABLE="$<TARGET_FILE:vistrel-regsvr>")
  endif()
endforeach()
