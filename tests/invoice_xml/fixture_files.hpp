#pragma once
// Reads a file of tests/invoice_xml/fixtures.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace vestrano::invoice_xml::testing {

inline std::string fixture_path(std::string_view name) {
  return std::string(VESTRANO_INVOICE_XML_FIXTURES) + "/" + std::string(name);
}

inline std::string read_fixture(std::string_view name) {
  std::ifstream in(fixture_path(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `text` with the first occurrence of `from` replaced by `to` (empty when
// `from` is missing, so that a stale test fails loudly).
inline std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  if (at == std::string::npos) return {};
  return text.replace(at, from.size(), to);
}

}  // namespace vestrano::invoice_xml::testing
