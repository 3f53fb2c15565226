/*
 * Collects the credentials a request carried, writes error text that quotes each one back in many
 * encodings, and lists the substrings that give a leaked one away. echo_of_request joins the first
 * two steps: carried_credentials reads the headers and body, then echoed_in_every_form renders
 * each value found. answer_from_request puts off making the text until the request to be answered
 * is at hand. credential_traces is the counterpart of echoed_in_every_form and echoed_at_cut, so a
 * form added to either needs its trace there too, or a test would not notice it. The functions
 * share no state.
 */
#include "fakes/credential_echo.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "held_value_forms.hpp"

namespace vestrano::fakes {
namespace {

using testing::base64_lines;
using testing::html_references;
using testing::json_u_escaped;
using testing::upper_ascii;

// A value shorter than this is never a credential the program holds (it is
// as likely a word of the text), so an echo of it proves nothing.
constexpr std::size_t kShortestCredential = 8;

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Matches the listed words anywhere in the name and in any case, so "refresh_token" and
// "clientSecret" both count.
bool names_a_credential(std::string_view name) {
  const std::string n = lower(name);
  for (const char* word : {"token", "secret", "password", "verifier", "key"})
    if (n.find(word) != std::string::npos) return true;
  // "code" has to be the whole name: "code" in a login exchange counts, while "city_code" or
  // "error_code" does not.
  return n == "code" || n == "key";
}

// Keeps the order of first sight and drops repeats, so a token sent in both a header and the body
// is echoed once. A value of 7 bytes is dropped, one of 8 is kept.
void add(std::vector<std::string>& out, std::string value) {
  if (value.size() < kShortestCredential) return;
  if (std::find(out.begin(), out.end(), value) == out.end()) out.push_back(std::move(value));
}

// Strips spaces only, not tabs or line ends; a text of nothing but spaces gives an empty string.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') + 1 - first));
}

}  // namespace

// Works byte by byte, so a two-byte UTF-8 letter becomes two escapes. "a+b" gives "a%2Bb", and a
// second pass gives "a%252Bb", because the percent sign is itself escaped.
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// Each input character is looked at once, so the ampersand of an entity just written is not
// escaped again. Apostrophes stay as they are.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string json_escaped(std::string_view text) {
  // The library escapes the value as a whole JSON string and the next line cuts off the two outer
  // quotes. With its default settings dump throws on invalid UTF-8, so the text must be valid.
  const std::string quoted = nlohmann::json(std::string(text)).dump();
  return quoted.substr(1, quoted.size() - 2);
}

std::vector<std::string> carried_credentials(const FakeRequest& request) {
  std::vector<std::string> out;
  const std::string authorization = request.header("Authorization");
  if (authorization.starts_with("Bearer ")) add(out, trimmed(std::string_view(authorization).substr(7)));
  if (authorization.starts_with("Basic ")) {
    // A pair that does not decode adds nothing.
    if (auto pair = base64::decode(trimmed(std::string_view(authorization).substr(6)))) {
      const std::string text(pair->begin(), pair->end());
      // The first colon splits the pair, so a password may hold colons itself. Without a colon the
      // whole text is taken as one value.
      const auto colon = text.find(':');
      add(out, text.substr(0, colon));
      if (colon != std::string::npos) add(out, text.substr(colon + 1));
    }
  }
  const std::string cookies = request.header("Cookie");
  for (std::size_t at = 0; at < cookies.size();) {
    // The last cookie has no semicolon after it; min turns npos into the size, and stepping one
    // past that ends the loop.
    const auto end = std::min(cookies.find(';', at), cookies.size());
    const std::string_view cookie = std::string_view(cookies).substr(at, end - at);
    if (const auto equals = cookie.find('='); equals != std::string_view::npos) add(out, trimmed(cookie.substr(equals + 1)));
    at = end + 1;
  }
  // With exceptions turned off, a body that is not JSON gives a discarded value, which is no
  // object, so control falls through to the form branch. Only top-level members of a JSON object
  // are read.
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_object()) {
    for (const auto& [name, value] : body.items())
      if (value.is_string() && names_a_credential(name)) add(out, value.get<std::string>());
  } else if (request.header("Content-Type").starts_with("application/x-www-form-urlencoded")) {
    for (std::size_t at = 0; at < request.body.size();) {
      const auto end = std::min(request.body.find('&', at), request.body.size());
      const std::string_view field = std::string_view(request.body).substr(at, end - at);
      // The name is decoded before it is judged, and the split is at the first equals sign, so a
      // value ending in base64 padding stays whole.
      if (const auto equals = field.find('='); equals != std::string_view::npos && names_a_credential(form_decode(field.substr(0, equals))))
        add(out, form_decode(field.substr(equals + 1)));
      at = end + 1;
    }
  }
  return out;
}

namespace {

// A zero-width space after the first character, a soft hyphen after the
// second.
std::string with_format_characters(std::string_view text) {
  std::string out(text);
  // The later position goes first: once the three-byte zero-width space stood at 1, position 2
  // would fall inside it. Positions count bytes, so the first two characters should be ASCII.
  if (out.size() > 2) out.insert(2, "\u00AD");
  if (out.size() > 1) out.insert(1, "\u200B");
  return out;
}

}  // namespace

std::string echoed_in_every_form(std::string_view credential) {
  const std::string value(credential);
  const std::string in_json = R"({"echo":")" + json_u_escaped(value, true) + R"("})";
  // Each dump becomes a string member of the next object, so the inner quotes gain another layer
  // of backslashes at every level.
  const std::string three_deep =
      nlohmann::json{{"c", nlohmann::json{{"b", nlohmann::json{{"a", value}}.dump()}}.dump()}}.dump();
  return "Nie przyjęto " + value + "; " + nlohmann::json{{"echo", value}}.dump() + "; <echo>" + xml_escaped(value) +
         "</echo>; ?v=" + percent_encoded(value) + "; Basic " + base64::encode("sklep:" + value) + "; NIE ROZPOZNANO " +
         upper_ascii(value) + "; " + with_format_characters(value) + "; " + R"({"echo":")" + json_u_escaped(value, false) +
         R"("}; <p>)" + html_references(value, true) + "</p>; " + three_deep + "; ?w=" +
         percent_encoded(percent_encoded(value)) + "; " + base64::encode(in_json) +
         "\r\n--b1\r\nContent-Type: application/json\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         base64_lines(in_json + std::string(80, ' ')) + "\r\n--b1--";
}

std::string echo_of_request(const FakeRequest& request) {
  std::string out;
  for (const auto& credential : carried_credentials(request)) {
    if (!out.empty()) out += " | ";
    out += echoed_in_every_form(credential);
  }
  return out;
}

std::string echoed_at_cut(std::string_view credential, std::size_t bound) {
  // With a bound of 100 there are 97 dots, and the cut keeps the credential's first three bytes.
  // The bound must be at least 3, or the unsigned subtraction wraps.
  return std::string(bound - 3, '.') + std::string(credential) + " koniec";
}

FakeResponse answer_from_request(int status, std::function<std::string(const FakeRequest&)> body) {
  FakeResponse answer;
  // The function is moved into the answer, so it lives as long as the answer does, and whatever it
  // refers to must live as long too.
  answer.from_request = [status, body = std::move(body)](const FakeRequest& request) {
    return FakeResponse::json(status, body(request));
  };
  return answer;
}

// The credential must not be empty, or its trace would be found in every text. In base64 "sklep:"
// fills exactly 8 characters, so the 12 kept there also cover the value's first three bytes. The
// trace with 16 dots matches echoed_at_cut only when its bound is 19 or more.
std::vector<std::string> credential_traces(std::string_view credential) {
  const std::string value(credential);
  std::vector<std::string> out = {value,
                                  json_escaped(value),
                                  xml_escaped(value),
                                  percent_encoded(value),
                                  base64::encode("sklep:" + value).substr(0, 12),
                                  std::string(16, '.') + value.substr(0, 3),
                                  json_u_escaped(value.substr(0, 3), false),
                                  html_references(value.substr(0, 3), true),
                                  with_format_characters(value.substr(0, 4)),
                                  percent_encoded(percent_encoded(value))};
  // A value without lower-case letters would only repeat the traces already listed.
  if (upper_ascii(value) != value) {
    out.push_back(upper_ascii(value));
    out.push_back(std::string(16, '.') + upper_ascii(value.substr(0, 3)));
  }
  return out;
}

}  // namespace vestrano::fakes
