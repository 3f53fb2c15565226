#include "platforms/common/error_body_head.hpp"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The parser's compiled parts are built once, in the JSON value reader
// (core/json/value_text.cpp); this reader uses them from there.
#include <boost/json/basic_parser_impl.hpp>

#include "core/json/json.hpp"

namespace vestrano::platforms {
namespace {

using Json = nlohmann::json;
using boost::system::error_code;
using Text = boost::json::string_view;

// A number's text read in the C locale, as JSON writes it and as the whole
// body's reader reads it (json::parse_value_text), whatever the program's.
double c_number(const std::string& text) {
  static const locale_t c_numbers = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return ::strtod_l(text.c_str(), nullptr, c_numbers);
}

// Builds the value as far as the head goes. The integers are the parser's
// own (the messages are texts; a number only has to be of its kind); a
// number with a fraction or an exponent is read again from its text as the
// whole body's reader reads it, so that the head refuses the same numbers:
// the parser's own double may be infinite where the text's is the largest
// finite one (1.7976931348623158e308).
class HeadBuilder {
 public:
  static constexpr std::size_t max_object_size = SIZE_MAX;
  static constexpr std::size_t max_array_size = SIZE_MAX;
  static constexpr std::size_t max_key_size = SIZE_MAX;
  static constexpr std::size_t max_string_size = SIZE_MAX;

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) {
    open(Json::object());
    return true;
  }
  bool on_object_end(std::size_t, error_code&) { return close(); }
  bool on_array_begin(error_code&) {
    open(Json::array());
    return true;
  }
  bool on_array_end(std::size_t, error_code&) { return close(); }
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
    in_string_ = true;
    return true;
  }
  bool on_string(Text part, std::size_t, error_code&) {
    text_.append(part.data(), part.size());
    place() = std::move(text_);
    text_.clear();
    in_string_ = false;
    return true;
  }
  bool on_number_part(Text part, error_code&) {
    number_.append(part.data(), part.size());
    return true;
  }
  bool on_int64(std::int64_t value, Text, error_code&) {
    number_.clear();
    place() = value;
    return true;
  }
  bool on_uint64(std::uint64_t value, Text, error_code&) {
    number_.clear();
    place() = value;
    return true;
  }
  bool on_double(double, Text part, error_code& ec) {
    number_.append(part.data(), part.size());
    const double value = c_number(number_);
    number_.clear();
    // Refused as the whole body's reader refuses it: beyond a double's range.
    if (!std::isfinite(value)) {
      ec = boost::json::error::exponent_overflow;
      return false;
    }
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

  // The value read so far, with the string the head ended in.
  ErrorBodyHead take() {
    ErrorBodyHead head;
    if (in_string_) {
      Json::json_pointer at;
      for (const auto& token : path_) at /= token;
      at /= next_token();
      place() = std::move(text_);
      head.cut = std::move(at);
    }
    head.value = std::move(root_);
    return head;
  }

 private:
  // The path token of the place the next value goes.
  std::string next_token() const {
    if (open_.empty()) return {};
    const Json& parent = *open_.back();
    return parent.is_array() ? std::to_string(parent.size()) : key_;
  }
  Json& place() {
    if (open_.empty()) return root_;
    Json& parent = *open_.back();
    if (parent.is_array()) return parent.emplace_back();
    Json& member = parent[key_];
    key_.clear();
    return member;
  }
  void open(Json container) {
    // The root has no token of its own.
    if (!open_.empty()) path_.push_back(next_token());
    Json& at = place();
    at = std::move(container);
    open_.push_back(&at);
  }
  bool close() {
    open_.pop_back();
    if (!path_.empty()) path_.pop_back();  // the root's closing has none
    return true;
  }

  Json root_;
  // Each open array or object, the root's first; a pointer into a parent
  // stays valid while its child is open, as the parent takes no other member
  // until the child is done.
  std::vector<Json*> open_;
  // The token of each open container but the root, in `open_`'s order.
  std::vector<std::string> path_;
  std::string key_;
  std::string text_;
  // The text of the number being read, as the parser hands it over in parts.
  std::string number_;
  bool in_string_ = false;
};

bool white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool ErrorBodyHead::is_cut(const Json& node) const {
  if (!cut || value.is_discarded()) return false;
  if (!value.contains(*cut)) return false;
  return &value.at(*cut) == &node;
}

ErrorBodyHead read_error_body_head(std::string_view head) {
  head = head.substr(0, std::min(head.size(), kErrorBodyMessageHead));
  // As the whole body is read: a NUL byte refuses it, a byte order mark is skipped.
  if (head.find('\0') != std::string_view::npos) return {};
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  boost::json::parse_options options;
  // The one nesting bound of every reader of outside JSON.
  options.max_depth = json::kMaxNesting;
  boost::json::basic_parser<HeadBuilder> parser(options);
  error_code ec;
  const std::size_t read = parser.write_some(true, head.data(), head.size(), ec);
  if (ec) return {};
  if (parser.done()) {
    // A value that ended in the head is followed by white space alone.
    for (std::size_t i = read; i < head.size(); ++i)
      if (!white_space(head[i])) return {};
  }
  return parser.handler().take();
}

}  // namespace vestrano::platforms
