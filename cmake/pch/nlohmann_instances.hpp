// The JSON library's class templates that nearly every source uses, declared
// as instantiated elsewhere (nlohmann_instances.cpp): sources call the one
// compiled copy of their members instead of compiling them again. Member
// templates (typed get, construction from other types) are still compiled
// where they are used.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#define VESTRANO_NLOHMANN_INSTANCES(ext)                                                                  \
  ext template class nlohmann::basic_json<>;                                                              \
  ext template class nlohmann::basic_json<nlohmann::ordered_map>;                                         \
  ext template class nlohmann::detail::iter_impl<const nlohmann::json>;                                   \
  ext template class nlohmann::detail::serializer<nlohmann::json>;                                        \
  ext template class nlohmann::detail::serializer<nlohmann::ordered_json>;                                \
  ext template class nlohmann::detail::output_string_adapter<char, std::string>;                          \
  ext template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;                               \
  ext template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;                      \
  ext template class nlohmann::detail::lexer<nlohmann::json,                                              \
                                             nlohmann::detail::iterator_input_adapter<const char*>>;      \
  ext template class nlohmann::detail::lexer<                                                             \
      nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;             \
  ext template class nlohmann::detail::parser<nlohmann::json,                                             \
                                              nlohmann::detail::iterator_input_adapter<const char*>>;     \
  ext template class nlohmann::detail::parser<                                                            \
      nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>

VESTRANO_NLOHMANN_INSTANCES(extern);
