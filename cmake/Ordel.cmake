# Build helpers shared by every folder.

# ordel_add_library(NAME [DEPENDS targets...])
# A static library of every .cpp and .h in the calling folder; sources include each other as "folder/File.h".
function(ordel_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# ordel_add_tests(LIBS targets... [ENVIRONMENT vars...] [TIMEOUT seconds])
# One Qt Test executable per Test*.cpp in the calling folder, each registered with CTest
# under the folder's name as label, run inside its own private D-Bus session with an unlocked
# Secret Service (scripts/test-session.sh). Tests make their own private HOME (tests/support).
function(ordel_add_tests)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  get_filename_component(label ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Test*.cpp)
  foreach(test_source IN LISTS tests)
    get_filename_component(test_name ${test_source} NAME_WE)
    set(target ${label}_${test_name})
    add_executable(${target} ${test_source})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} ordel_test_support Qt6::Test)
    # Fixtures name only the fields that matter with designated initializers; the rest keep their defaults.
    target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
    # Each test gets a D-Bus session and Secret Service of its own: tests that own well-known
    # names or listen to broadcast signals must not meet each other's.
    add_test(NAME ${label}.${test_name}
      COMMAND env -u ORDEL_IN_TEST_SESSION ${PROJECT_SOURCE_DIR}/scripts/test-session.sh $<TARGET_FILE:${target}>)
    set_tests_properties(${label}.${test_name} PROPERTIES
      LABELS ${label} TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORDEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORDEL_BINARY_DIR=${PROJECT_BINARY_DIR};${ARG_ENVIRONMENT}")
  endforeach()
endfunction()

# ordel_add_benchmark(NAME LIBS targets...)
# The benchmark executable bench_<NAME> from the calling folder's sources, built by `make bench`.
function(ordel_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS})
  target_compile_options(bench_${name} PRIVATE -Wno-missing-field-initializers)
  add_dependencies(benchmarks bench_${name})
endfunction()
