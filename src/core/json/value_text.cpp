// Outside JSON text read into a plain value by Boost.JSON's streaming parser.
//
// nlohmann's own reader keeps every byte it reads twice over (the token and
// the text for its error message), one push at a time: a peer's error body of
// a megabyte cost more than everything the program then does with it. This
// parser hands strings over in runs, so a long string costs about a copy. The
// value is the one nlohmann::json::parse(text, nullptr, false) gives: the
// same types for numbers, the last of repeated keys, a leading byte order mark
// skipped, and every text nlohmann refuses refused. Unlike nlohmann's, this
// parser recurses per level: a text nested deeper than kMaxNesting, which the
// record reader refuses too, is refused before it can reach the stack's end.
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include <boost/json/basic_parser_impl.hpp>
// The few compiled parts of Boost.JSON the parser needs, built here rather
// than linked: Debian ships the library's headers only.
#include <boost/json/detail/impl/default_resource.ipp>
#include <boost/json/detail/impl/shared_resource.ipp>
#include <boost/json/detail/impl/except.ipp>
#include <boost/json/detail/impl/stack.ipp>
#include <boost/json/impl/error.ipp>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/json/value_text.hpp"

namespace vestrano::json {
namespace {

using Json = nlohmann::json;
using boost::system::error_code;
using Text = boost::json::string_view;

// Numbers read in the C locale, as JSON writes them, whatever the program's.
double c_number(const std::string& text) {
  static const locale_t c_numbers = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return ::strtod_l(text.c_str(), nullptr, c_numbers);
}

// nlohmann refuses a number beyond a double's range.
bool in_range(double value, error_code& ec) {
  if (std::isfinite(value)) return true;
  ec = boost::json::error::exponent_overflow;
  return false;
}

// As nlohmann reads: no bound on a container's or a string's size.
struct NoLimits {
  static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();
};

// A number's text as the parser hands it over, in parts, to either handler.
class NumberText : public NoLimits {
 public:
  bool on_number_part(Text part, error_code&) {
    number_.append(part.data(), part.size());
    return true;
  }

 protected:
  // The whole text of the number that ends with `part`, and the next one
  // started afresh.
  std::string take_number(Text part) {
    number_.append(part.data(), part.size());
    std::string whole = std::move(number_);
    number_.clear();
    return whole;
  }
  // The parser's own double may differ in the last bit; the text is read
  // again as nlohmann reads it, which refuses a number beyond a double's range.
  bool read_double(Text part, double& value, error_code& ec) {
    value = c_number(take_number(part));
    return in_range(value, ec);
  }

 private:
  std::string number_;
};

// Builds the value as the parser reads it, each open array or object on a
// stack. A pointer into a parent stays valid while its child is open: the
// parent takes no other member until the child is done.
class ValueBuilder : public NumberText {
 public:

  Json take() { return std::move(root_); }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) {
    open(Json::object());
    return true;
  }
  bool on_object_end(std::size_t, error_code&) {
    open_.pop_back();
    return true;
  }
  bool on_array_begin(error_code&) {
    open(Json::array());
    return true;
  }
  bool on_array_end(std::size_t, error_code&) {
    open_.pop_back();
    return true;
  }
  bool on_key_part(Text part, std::size_t, error_code&) {
    key_.append(part.data(), part.size());
    return true;
  }
  bool on_key(Text part, std::size_t, error_code&) {
    key_.append(part.data(), part.size());
    return true;
  }
  bool on_string_part(Text part, std::size_t, error_code&) {
    text_.append(part.data(), part.size());
    return true;
  }
  bool on_string(Text part, std::size_t, error_code&) {
    text_.append(part.data(), part.size());
    place() = std::move(text_);
    text_.clear();
    return true;
  }
  // As nlohmann types them: a number with a sign is signed, one without is
  // unsigned; beyond 64 bits, or with a fraction or exponent, a double.
  bool on_int64(std::int64_t value, Text part, error_code&) {
    if (take_number(part).starts_with('-'))
      place() = value;
    else
      place() = static_cast<std::uint64_t>(value);
    return true;
  }
  bool on_uint64(std::uint64_t value, Text part, error_code&) {
    take_number(part);
    place() = value;
    return true;
  }
  bool on_double(double, Text part, error_code& ec) {
    double value = 0;
    if (!read_double(part, value, ec)) return false;
    place() = value;
    return true;
  }
  bool on_bool(bool value, error_code&) {
    place() = value;
    return true;
  }
  bool on_null(error_code&) {
    place() = nullptr;
    return true;
  }
  bool on_comment_part(Text, error_code&) { return true; }
  bool on_comment(Text, error_code&) { return true; }

 private:
  // Where the next value goes: the document, the end of the open array, or
  // the open object's member of the key just read (a repeated key's value
  // replaced).
  Json& place() {
    if (open_.empty()) return root_;
    Json& parent = *open_.back();
    if (parent.is_array()) return parent.emplace_back();
    Json& member = parent[key_];
    key_.clear();
    return member;
  }
  void open(Json container) {
    Json& at = place();
    at = std::move(container);
    open_.push_back(&at);
  }

  Json root_;
  std::vector<Json*> open_;
  std::string key_;
  std::string text_;
};

// Reads the text and keeps nothing: the same refusals as ValueBuilder.
class TextChecker : public NumberText {
 public:
  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) { return true; }
  bool on_object_end(std::size_t, error_code&) { return true; }
  bool on_array_begin(error_code&) { return true; }
  bool on_array_end(std::size_t, error_code&) { return true; }
  bool on_key_part(Text, std::size_t, error_code&) { return true; }
  bool on_key(Text, std::size_t, error_code&) { return true; }
  bool on_string_part(Text, std::size_t, error_code&) { return true; }
  bool on_string(Text, std::size_t, error_code&) { return true; }
  bool on_int64(std::int64_t, Text part, error_code&) {
    take_number(part);
    return true;
  }
  bool on_uint64(std::uint64_t, Text part, error_code&) {
    take_number(part);
    return true;
  }
  bool on_double(double, Text part, error_code& ec) {
    double value = 0;
    return read_double(part, value, ec);
  }
  bool on_bool(bool, error_code&) { return true; }
  bool on_null(error_code&) { return true; }
  bool on_comment_part(Text, error_code&) { return true; }
  bool on_comment(Text, error_code&) { return true; }
};

bool json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Runs `parser` over the whole text: false where it refuses it, or where
// anything but white space follows the value.
template <class Handler>
bool read_whole(boost::json::basic_parser<Handler>& parser, std::string_view text) {
  error_code ec;
  const std::size_t read = parser.write_some(false, text.data(), text.size(), ec);
  if (ec || !parser.done()) return false;
  for (std::size_t i = read; i < text.size(); ++i)
    if (!json_white_space(text[i])) return false;
  return true;
}

boost::json::parse_options bounded_depth() {
  boost::json::parse_options options;
  options.max_depth = kMaxNesting;
  return options;
}

// The text the parser reads: none where a NUL byte makes it refused; a
// leading byte order mark skipped.
std::optional<std::string_view> readable(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace

Json parse_value_text(std::string_view text) {
  const auto whole = readable(text);
  if (!whole) return Json(Json::value_t::discarded);
  boost::json::basic_parser<ValueBuilder> parser(bounded_depth());
  if (!read_whole(parser, *whole)) return Json(Json::value_t::discarded);
  return parser.handler().take();
}

bool is_json_text(std::string_view text) {
  const auto whole = readable(text);
  if (!whole) return false;
  boost::json::basic_parser<TextChecker> parser(bounded_depth());
  return read_whole(parser, *whole);
}

}  // namespace vestrano::json
