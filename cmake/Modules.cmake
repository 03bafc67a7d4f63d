# Each engine module is one static library built from every .cpp in its folder
# tree; files ending in _test.cpp form its GoogleTest binary and files ending
# in _fuzz.cpp are libFuzzer targets. New files need no CMake edits.

function(pendra_module name dir)
  cmake_parse_arguments(M "" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(lib_sources "")
  set(test_sources "")
  set(fuzz_sources "")
  foreach(f IN LISTS all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${f})
    elseif(f MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzz_sources ${f})
    elseif(f MATCHES "/testing/")
      list(APPEND test_support ${f})
    else()
      list(APPEND lib_sources ${f})
    endif()
  endforeach()
  add_library(${name} STATIC ${lib_sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${M_LIBS})

  if(PENDRA_TESTS AND test_sources)
    add_executable(${name}_tests ${test_sources} ${test_support})
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      PENDRA_CORPUS_DIR="${PENDRA_CORPUS_DIR}"
      PENDRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()

  if(PENDRA_FUZZ)
    foreach(f IN LISTS fuzz_sources)
      get_filename_component(target ${f} NAME_WE)
      add_executable(${target} ${f})
      target_link_libraries(${target} PRIVATE ${name})
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    endforeach()
  elseif(PENDRA_SANITIZE AND fuzz_sources)
    # Replays the saved fuzz inputs with a small driver in place of libFuzzer.
    foreach(f IN LISTS fuzz_sources)
      get_filename_component(target ${f} NAME_WE)
      get_filename_component(fdir ${f} DIRECTORY)
      add_executable(${target}_replay ${f} "${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp")
      target_link_libraries(${target}_replay PRIVATE ${name})
      string(REGEX REPLACE "_fuzz$" "" short ${target})
      add_test(NAME fuzz_replay.${short}
               COMMAND ${target}_replay "${fdir}/fuzz_inputs/${short}")
    endforeach()
  endif()
endfunction()
