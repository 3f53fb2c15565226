# A libFuzzer target for the FA(3) reader (and the writer on what it reads).
# The FA(3) code uses std::expected, which clang can compile against this
# system's libstdc++ only from version 16 on (with the C++20 concepts level
# that libstdc++ checks for). Off when clang 16 is missing.
find_program(VESTRANO_CLANGXX16 NAMES clang++-16)
pkg_check_modules(FA3_FUZZ_RE2 QUIET re2)
if(VESTRANO_FUZZ AND VESTRANO_CLANGXX16 AND FA3_FUZZ_RE2_FOUND)
  set(fa3_fuzz_bin ${CMAKE_CURRENT_BINARY_DIR}/fa3_reader_fuzzer)
  file(GLOB fa3_fuzz_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/invoice_xml/core/*.cpp
    ${PROJECT_SOURCE_DIR}/src/invoice_xml/fa3/*.cpp)
  list(APPEND fa3_fuzz_sources
    ${PROJECT_SOURCE_DIR}/src/core/decimal.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/fa3_reader_fuzz.cpp)
  file(GLOB fa3_fuzz_headers CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/invoice_xml/core/*.hpp
    ${PROJECT_SOURCE_DIR}/src/invoice_xml/fa3/*.hpp)
  # One object per source, so that the build compiles them in parallel; -O0
  # because the template-heavy readers take minutes to optimise under the
  # sanitizers.
  set(fa3_fuzz_flags -std=c++2b -O0 -g -DFMT_HEADER_ONLY
      -D__cpp_concepts=202002L -Wno-macro-redefined -Wno-builtin-macro-redefined
      -fno-sanitize-recover=undefined -I${PROJECT_SOURCE_DIR}/src)
  set(fa3_fuzz_objects)
  foreach(source IN LISTS fa3_fuzz_sources)
    get_filename_component(stem ${source} NAME_WE)
    get_filename_component(folder ${source} DIRECTORY)
    get_filename_component(folder ${folder} NAME)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/fa3_fuzz_objects/${folder}_${stem}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${VESTRANO_CLANGXX16} ${fa3_fuzz_flags} -fsanitize=fuzzer-no-link,address,undefined
              -c ${source} -o ${object}
      DEPENDS ${source} ${fa3_fuzz_headers} ${PROJECT_SOURCE_DIR}/src/core/decimal.hpp
      VERBATIM)
    list(APPEND fa3_fuzz_objects ${object})
  endforeach()
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fa3_fuzz_objects)
  add_custom_command(OUTPUT ${fa3_fuzz_bin}
    COMMAND ${VESTRANO_CLANGXX16} -fsanitize=fuzzer,address,undefined ${fa3_fuzz_objects} -lre2 -o ${fa3_fuzz_bin}
    DEPENDS ${fa3_fuzz_objects}
    COMMENT "Linking the FA(3) reader fuzzer (clang 16)"
    VERBATIM)
  add_custom_target(fa3_reader_fuzz ALL DEPENDS ${fa3_fuzz_bin})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fa3_corpus)
  add_test(NAME fa3_reader_fuzz
    COMMAND ${fa3_fuzz_bin} -runs=30000 -max_total_time=20 -seed=1 -max_len=16384
            ${CMAKE_CURRENT_BINARY_DIR}/fa3_corpus ${CMAKE_CURRENT_SOURCE_DIR}/fa3_seeds)
  set_tests_properties(fa3_reader_fuzz PROPERTIES TIMEOUT 120)
endif()
