// Reading the client's messages: what is answered with the call's id, and how.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "nested_json.hpp"
#include "shell/messages.hpp"

namespace vestrano::shell {
namespace {

// A text whose strings hold half a character (a surrogate escape without its
// other half) is JSON by its grammar: it is refused with its id, and the
// refusal names the argument when the half lies in one.
TEST(ClientMessages, HalfACharacterIsRefusedWithTheIdNamingTheArgumentThatHoldsIt) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> id;  // none: answered without an id
    std::string error_start;
  };
  const std::string lone_high = R"(\ud83d)";
  const std::string lone_low = R"(\ude00)";
  const std::vector<Case> cases{
      {"a high half in a name",
       R"({"t":"invoke","id":7,"cmd":"update_profile","args":{"surname":"Kowalska","name":"Anna )" + lone_high + R"("}})",
       "7", "invalid args `name` for command `update_profile`: "},
      {"a low half in a search", R"({"t":"invoke","id":"q8","cmd":"get_orders","args":{"search":")" + lone_low + R"(x"}})",
       R"("q8")", "invalid args `search` for command `get_orders`: "},
      {"the halves the wrong way round",
       R"({"t":"invoke","id":9,"cmd":"x","args":{"a":")" + lone_low + lone_high + R"("}})", "9",
       "invalid args `a` for command `x`: "},
      {"two high halves before a whole pair",
       R"({"t":"invoke","id":10,"cmd":"x","args":{"a":")" + lone_high + R"(\ud83d\ude00"}})", "10",
       "invalid args `a` for command `x`: "},
      {"deep in an argument's record",
       R"({"args":{"ok":"tak","product":{"names":["Kubek",{"pl":")" + lone_high + R"("}]}},"cmd":"x","id":11,"t":"invoke"})",
       "11", "invalid args `product` for command `x`: "},
      {"spaced out", "{ \"t\" : \"invoke\" ,\n \"id\" : 12 , \"cmd\" : \"x\" , \"args\" : { \"a\" : 1 , \"b\" : [ \"" + lone_high +
                         "\" ] } }",
       "12", "invalid args `b` for command `x`: "},
      {"in the command's name", R"({"t":"invoke","id":13,"cmd":"get_)" + lone_high + R"("})", "13", "invalid message: "},
      {"in a listen's event", R"({"t":"listen","id":14,"event":"orders-)" + lone_high + R"("})", "14",
       "invalid message: "},
      {"in an unknown key", R"({"t":"invoke","id":15,"cmd":"x","note":")" + lone_high + R"("})", "15",
       "invalid message: "},
      {"in an argument's key", R"({"t":"invoke","id":16,"cmd":"x","args":{")" + lone_high + R"(":1}})", "16",
       "invalid message: "},
      {"beside a duplicate key", R"({"t":"invoke","id":17,"cmd":"x","args":{"a":")" + lone_high + R"("},"cmd":"y"})", "17",
       "invalid message: "},
      {"in the id itself", R"({"t":"invoke","id":"a)" + lone_high + R"(","cmd":"x"})", std::nullopt, "invalid message: "},
      {"a broken text beside it", R"({"t":"invoke","id":18,"cmd":"x","args":{"a":")" + lone_high + R"("})",
       std::nullopt, "invalid message: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = read_client_message(c.text);
    const auto* invalid = std::get_if<InvalidMessage>(&message);
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->id, c.id);
    EXPECT_TRUE(invalid->error.starts_with(c.error_start)) << invalid->error;
    EXPECT_NE(invalid->error.find("hex escape"), std::string::npos) << invalid->error;
  }
}

// What only looks like half a character is read as it stands.
TEST(ClientMessages, WholePairsAndEscapedBackslashesAreReadAsTheyStand) {
  struct Case {
    const char* name;
    std::string text;
    std::string value;
  };
  const std::vector<Case> cases{
      {"a whole pair", R"({"t":"invoke","id":1,"cmd":"x","args":{"a":"Kubek \ud83d\ude00"}})", "Kubek \xF0\x9F\x98\x80"},
      {"an escaped backslash before u", R"({"t":"invoke","id":1,"cmd":"x","args":{"a":"C:\\ud83d"}})", "C:\\ud83d"},
      {"a replacement character as sent", R"({"t":"invoke","id":1,"cmd":"x","args":{"a":"\ufffd"}})", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = read_client_message(c.text);
    const auto* invoke = std::get_if<InvokeMessage>(&message);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke->args.at("a"), c.value);
  }
}

// A message is read within the nesting bound of all outside JSON: its
// arguments nested to the bound are read as sent; one level past it, and far
// past it (100,000 levels), it is refused with its id, which the text still
// gives when it is JSON, and without one when it is not. Half a character
// beside a nesting far past the bound is refused the same way.
TEST(ClientMessages, AMessageIsReadUpToTheNestingBoundAndRefusedWithItsIdPastIt) {
  using vestrano::testing::nested_json;
  // The message is one level and its arguments another: "a" nests the rest.
  const auto invoke = [](const std::string& a) { return R"({"t":"invoke","id":5,"cmd":"x","args":{"a":)" + a + "}}"; };
  for (const bool objects : {false, true}) {
    SCOPED_TRACE(objects ? "objects" : "arrays");
    const std::string at_bound = nested_json(json::kMaxNesting - 2, objects);
    auto read = read_client_message(invoke(at_bound));
    const auto* message = std::get_if<InvokeMessage>(&read);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->args.at("a"), nlohmann::json::parse(at_bound));
    struct Case {
      const char* name;
      std::string text;
      std::optional<std::string> id;
      std::string error_start;
    };
    const std::string too_deep = "invalid message: recursion limit exceeded at line 1 column ";
    const std::vector<Case> past{
        {"one past", invoke(nested_json(json::kMaxNesting - 1, objects)), "5", too_deep},
        {"far past", invoke(nested_json(100'000, objects)), "5", too_deep},
        {"far past, left open", invoke(nested_json(100'000, objects, false)), std::nullopt, too_deep},
        {"far past, half a character beside",
         R"({"t":"invoke","id":6,"cmd":"x","args":{"b":"\ud83d","a":)" + nested_json(100'000, objects) + "}}", "6",
         "invalid message: unexpected end of hex escape"},
    };
    for (const auto& c : past) {
      SCOPED_TRACE(c.name);
      auto refused = read_client_message(c.text);
      const auto* invalid = std::get_if<InvalidMessage>(&refused);
      ASSERT_NE(invalid, nullptr);
      EXPECT_EQ(invalid->id, c.id);
      EXPECT_TRUE(invalid->error.starts_with(c.error_start)) << invalid->error;
    }
  }
}

}  // namespace
}  // namespace vestrano::shell
