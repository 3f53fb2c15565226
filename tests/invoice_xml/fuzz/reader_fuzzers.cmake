# libFuzzer targets for the invoice readers (FA(3), FA_RR, UBL). The readers use
# std::expected, which clang can compile against this system's libstdc++ only
# from version 16 on (with the C++20 concepts level that libstdc++ checks for).
# Off when clang 16 is missing.
find_program(VESTRANO_CLANGXX16 NAMES clang++-16)
pkg_check_modules(READER_FUZZ_RE2 QUIET re2)

# vestrano_reader_fuzzer(name ENTRY file.cpp FOLDERS invoice_xml/x ... SEEDS dir MAX_LEN n):
# the entry file and every source of the named folders under src/, built with
# clang 16, and a CTest run of it over its seeds.
function(vestrano_reader_fuzzer name)
  cmake_parse_arguments(ARG "" "ENTRY;SEEDS;MAX_LEN" "FOLDERS" ${ARGN})
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}er)
  set(sources ${PROJECT_SOURCE_DIR}/src/core/decimal.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY})
  set(headers ${PROJECT_SOURCE_DIR}/src/core/decimal.hpp)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    file(GLOB folder_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.hpp)
    list(APPEND sources ${folder_sources})
    list(APPEND headers ${folder_headers})
  endforeach()
  # One object per source, so that the build compiles them in parallel; -O0
  # because the template-heavy readers take minutes to optimise under the
  # sanitizers. The fuzzers share their objects: a source is compiled once,
  # with the headers of the first fuzzer that names its folder.
  set(flags -std=c++2b -O0 -g -DFMT_HEADER_ONLY
      -D__cpp_concepts=202002L -Wno-macro-redefined -Wno-builtin-macro-redefined
      -fno-sanitize-recover=undefined -I${PROJECT_SOURCE_DIR}/src)
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/reader_fuzz_objects)
  file(MAKE_DIRECTORY ${object_dir})
  get_property(defined GLOBAL PROPERTY VESTRANO_READER_FUZZ_OBJECTS)
  set(objects)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(REGEX REPLACE "[/.]" "_" stem ${relative})
    set(object ${object_dir}/${stem}.o)
    if(NOT object IN_LIST defined)
      add_custom_command(OUTPUT ${object}
        COMMAND ${VESTRANO_CLANGXX16} ${flags} -fsanitize=fuzzer-no-link,address,undefined -c ${source} -o ${object}
        DEPENDS ${source} ${headers}
        VERBATIM)
      list(APPEND defined ${object})
    endif()
    list(APPEND objects ${object})
  endforeach()
  set_property(GLOBAL PROPERTY VESTRANO_READER_FUZZ_OBJECTS ${defined})
  add_custom_command(OUTPUT ${bin}
    COMMAND ${VESTRANO_CLANGXX16} -fsanitize=fuzzer,address,undefined ${objects} -lre2 -o ${bin}
    DEPENDS ${objects}
    COMMENT "Linking ${name}er (clang 16)"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${bin})
  # New inputs go to the first (build) folder; the seeds stay untouched.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  add_test(NAME ${name}
    COMMAND ${bin} -runs=30000 -max_total_time=20 -seed=1 -max_len=${ARG_MAX_LEN}
            ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus ${ARG_SEEDS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
endfunction()

if(VESTRANO_FUZZ AND VESTRANO_CLANGXX16 AND READER_FUZZ_RE2_FOUND)
  vestrano_reader_fuzzer(fa3_reader_fuzz ENTRY fa3_reader_fuzz.cpp
    FOLDERS invoice_xml/core invoice_xml/fa3
    SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fa3_seeds MAX_LEN 16384)
  vestrano_reader_fuzzer(fa_rr_reader_fuzz ENTRY fa_rr_reader_fuzz.cpp
    FOLDERS invoice_xml/core invoice_xml/fa3 invoice_xml/fa_rr
    SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fa_rr_seeds MAX_LEN 16384)
  vestrano_reader_fuzzer(ubl_reader_fuzz ENTRY ubl_reader_fuzz.cpp
    FOLDERS invoice_xml/core invoice_xml/ubl
    SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/../fixtures/ubl MAX_LEN 16384)
  # The previews of whatever the three readers accept.
  vestrano_reader_fuzzer(invoice_preview_fuzz ENTRY invoice_preview_fuzz.cpp
    FOLDERS core/json invoice_xml/core invoice_xml/fa3 invoice_xml/fa_rr invoice_xml/ubl invoice_xml/preview
    SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/../fixtures/preview MAX_LEN 16384)
endif()
