# Precompiled headers (VESTRANO_PCH, on by default): two small targets own
# them, one for the libraries and one for the tests, and every other target
# reuses theirs, so each is compiled once per build folder. Their compile
# options match every target's: they link the same outside libraries, and the
# sanitizer and warning options are global. ccache caches sources that use
# them when its sloppiness includes pch_defines and time_macros.
option(VESTRANO_PCH "Precompile the heavy outside headers" ON)
function(vestrano_pch_owners)
  if(NOT VESTRANO_PCH OR TARGET vestrano_pch_library)
    return()
  endif()
  # What every target that reuses the headers also gets, so that the macros
  # they were compiled with (-pthread's _REENTRANT, FMT_SHARED) match.
  add_library(vestrano_pch_usage INTERFACE)
  # The precompiled headers declare the JSON library's common class templates
  # as instantiated once, here (cmake/pch/nlohmann_instances.hpp).
  add_library(vestrano_nlohmann_instances STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/nlohmann_instances.cpp)
  target_link_libraries(vestrano_nlohmann_instances PUBLIC nlohmann_json::nlohmann_json)
  target_link_libraries(vestrano_pch_usage INTERFACE Boost::headers nlohmann_json::nlohmann_json fmt::fmt
    Threads::Threads vestrano_nlohmann_instances)
  target_compile_options(vestrano_pch_usage INTERFACE -pthread)
  add_library(vestrano_pch_library STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch.cpp)
  target_link_libraries(vestrano_pch_library PUBLIC vestrano_pch_usage)
  target_precompile_headers(vestrano_pch_library PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/library.hpp)
  if(VESTRANO_TESTS)
    add_library(vestrano_pch_tests STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch.cpp)
    target_link_libraries(vestrano_pch_tests PUBLIC vestrano_pch_library GTest::gtest GTest::gmock)
    target_precompile_headers(vestrano_pch_tests PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/tests.hpp)
  endif()
endfunction()

# vestrano_use_pch(target library|tests)
function(vestrano_use_pch target kind)
  if(VESTRANO_PCH)
    target_link_libraries(${target} PRIVATE vestrano_pch_usage)
    target_precompile_headers(${target} REUSE_FROM vestrano_pch_${kind})
  endif()
endfunction()

# vestrano_library(name SOURCES ... DEPS ...): a static library of one source folder.
function(vestrano_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  vestrano_use_pch(${name} library)
endfunction()

# vestrano_test(name SOURCES ... DEPS ...): a GoogleTest binary registered with CTest.
# Each test stays well under a minute in the sanitizer build on a busy machine
# (a size the code switches on is a parameter the test sets small); the limit
# of 120 s fails one that grows heavy where it is written.
function(vestrano_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  vestrano_use_pch(${name} tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "VESTRANO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# vestrano_bench(name SOURCES ... DEPS ...): a Google Benchmark binary (not run by CTest).
function(vestrano_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  vestrano_use_pch(${name} library)
endfunction()

# A source that names a type or namespace `json` in a namespace of ours (say
# `using nlohmann::json;`) would hide the record codec's namespace `json` from
# the sources after it in a unity batch, and from every source if it sat in a
# header. Sources call nlohmann's type `Json` instead; this check fails the
# configure, unity build or not, when the old form comes back. Called once,
# after every target exists.
function(vestrano_unity_guard)
  set(offenders)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|hpp|h)$")
          continue()
        endif()
        if(NOT IS_ABSOLUTE ${source})
          set(source ${dir}/${source})
        endif()
        if(NOT EXISTS ${source})
          continue()
        endif()
        file(STRINGS ${source} aliases
          REGEX "^(using (nlohmann::(ordered_)?json|json = [^;]+)|namespace json = [^;]+);")
        # The codec's own namespace under its short name is harmless.
        list(FILTER aliases EXCLUDE REGEX "^namespace json = vestrano::json;")
        if(aliases)
          list(APPEND offenders ${source})
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(offenders)
    list(REMOVE_DUPLICATES offenders)
    list(JOIN offenders "\n  " listed)
    message(FATAL_ERROR "These sources name a type or namespace `json`, which hides the record "
      "codec's namespace json::; call nlohmann's type `Json` (using Json = nlohmann::json;):\n  ${listed}")
  endif()
endfunction()
