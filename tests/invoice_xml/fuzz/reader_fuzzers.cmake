# libFuzzer targets for the XML pull reader and the invoice readers (FA(3),
# FA_RR, UBL) and previews (cmake/clang_fuzz.cmake). The fuzzers share the
# objects of the folders they name: each folder is compiled once.

# vestrano_reader_fuzzer(name ENTRY file.cpp FOLDERS invoice_xml/x ... SEEDS dir
#                        MAX_LEN n [RUNS n] [CORPUS dir]): the entry file and
# every source of the named folders under src/, and a CTest run over its seeds.
function(vestrano_reader_fuzzer name)
  cmake_parse_arguments(ARG "" "ENTRY;SEEDS;MAX_LEN;RUNS;CORPUS" "FOLDERS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 30000)
  endif()
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  endif()
  vestrano_fuzz_unit(decimal core_decimal SOURCES ${PROJECT_SOURCE_DIR}/src/core/decimal.cpp)
  vestrano_fuzz_unit(utf8 core_utf8 SOURCES ${PROJECT_SOURCE_DIR}/src/core/utf8.cpp)
  # The amount reader trims Unicode white space.
  vestrano_fuzz_unit(unicode core_unicode_text SOURCES ${PROJECT_SOURCE_DIR}/src/core/unicode_text.cpp)
  vestrano_fuzz_unit(entry ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY})
  set(objects ${entry} ${decimal} ${utf8} ${unicode})
  foreach(folder IN LISTS ARG_FOLDERS)
    vestrano_fuzz_folder_unit(object ${folder})
    list(APPEND objects ${object})
  endforeach()
  vestrano_fuzzer(${name} OBJECTS ${objects} LIBS -lre2 -lutf8proc
    RUNS ${ARG_RUNS} MAX_LEN ${ARG_MAX_LEN} CORPUS ${ARG_CORPUS} SEEDS ${ARG_SEEDS})
endfunction()

if(VESTRANO_FUZZ)
  vestrano_reader_fuzzer(xml_reader_fuzz ENTRY xml_reader_fuzz.cpp
    FOLDERS invoice_xml/core
    SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds MAX_LEN 4096 RUNS 100000
    CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus)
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
