// An Erli account connected with its key, over the real transport against
// the fake vendor server and the fake Erli: Erli's error answers echo that
// very key with no word naming it (in prose, inside a JSON string, escaped
// for XML, percent-encoded, in a Basic pair, cut by the bound), and a second
// connect the vendor refuses quotes the key it refused. Nothing of either key
// reaches the journal, the error output, the sync's answer or the refused
// connect's answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base64.hpp"
#include "core/held_secrets.hpp"
#include "core/secret_mask.hpp"
#include "core/time.hpp"
#include "diagnostics/journal.hpp"
#include "fakes/credential_echo.hpp"
#include "fakes/erli_errors.hpp"
#include "fakes/erli_server.hpp"
#include "integration/fake_vendor_session.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;

// Keys with every character some escaping changes, as a key the seller
// pastes may hold them.
const std::string kKey = "K3y/Erli+\"7&<q>=9";
const std::string kRefusedKey = "Zl4/Erli+\"2&<r>=5";

using fakes::json_escaped;
using fakes::percent_encoded;
using fakes::xml_escaped;

// What of a key must never be seen: its head in every form it was sent in.
std::vector<std::string> traces_of(const std::string& key) {
  const std::string head = key.substr(0, 3);  // what a cut leaves at most, below
  return {head, json_escaped(head), percent_encoded(head), base64::encode("sklep:" + key).substr(0, 12)};
}

std::string erli_error(const std::string& message) { return fakes::erli_error_body(message); }

class HeldCredentials : public ::testing::Test {
 protected:
  HeldCredentials() {
    use_fake_vendor(env_, vendor_, 7);
    env_.set("VESTRANO_ERLI_API_URL", erli_.origin());
    vendor_.hand_out_connect_keys(true);
    // Erli takes only the key the seller connected with.
    erli_.set_token_check([](std::string_view token) { return token == kKey; });
  }
  void SetUp() override {
    app_ = std::make_unique<TestApp>();
    // The journal is the process's: its folder is the first program's of this
    // test binary, which may be gone with that program's data by now.
    std::filesystem::create_directories(journal_folder());
    save_vendor_session(*app_, vendor_, 7);
    client_ = app_->client();
  }

  Json orders_sync() {
    client_->listen("orders-sync-end");
    auto ran = client_->invoke("orders_sync");
    EXPECT_TRUE(ran.ok) << ran.value.dump();
    auto end = client_->next_event("orders-sync-end");
    client_->unlisten("orders-sync-end");
    EXPECT_TRUE(end);
    return end.value_or(Json());
  }

  static std::filesystem::path journal_folder() {
    return diagnostics::process_journal().day_file(now_utc()).parent_path();
  }
  // Every record of the journal's folder, as the files hold them.
  static std::string journal() {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(journal_folder())) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }

  static void expect_no_trace(const std::string& what, const std::string& text, const std::string& key) {
    for (const std::string& trace : traces_of(key))
      EXPECT_EQ(text.find(trace), std::string::npos) << what << " holds " << trace;
  }

  EnvOverride env_;
  fakes::FakeVendorServer vendor_;
  fakes::FakeErliServer erli_;
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
};

TEST_F(HeldCredentials, ErliEchoingTheConnectedKeyInEveryFormIsMaskedOnEveryRoad) {
  ::testing::internal::CaptureStderr();
  auto connected = client_->invoke("connect_erli", {{"apiKey", " " + kKey + " "}});
  ASSERT_TRUE(connected.ok) << connected.value.dump();

  // One answer with each form, and two that the bound cuts inside the key:
  // the message at the answer's bound, and the body at the record's.
  const std::string forms = "Klucz " + kKey + " nie pasuje; " + Json{{"echo", kKey}}.dump() + "; <echo>" +
                            xml_escaped(kKey) + "</echo>; ?k=" + percent_encoded(kKey) + "; Basic " +
                            base64::encode("sklep:" + kKey);
  const std::string message_cut = std::string(kJournalTextLimit - 3, '.') + kKey + " koniec";
  const std::string body_prefix = erli_error("@").substr(0, erli_error("@").find('@'));
  const std::string body_cut = std::string(kJournalTextLimit - body_prefix.size() - 3, '.') + kKey + " koniec";
  erli_.script("POST /svc/shop-api/orders/_search",
               {fakes::CarrierFake::status(400, erli_error(forms)), fakes::CarrierFake::status(400, erli_error(message_cut)),
                fakes::CarrierFake::status(400, erli_error(body_cut))});

  std::vector<Json> answers;
  for (int run = 0; run < 3; ++run) answers.push_back(orders_sync());
  EXPECT_EQ(erli_.count("POST /svc/shop-api/orders/_search"), 3);

  // The seller still reads what Erli wrote around the key.
  const Json& failures = answers[0]["data"]["failures"];
  ASSERT_EQ(failures.size(), 1u) << answers[0].dump();
  EXPECT_EQ(failures[0]["message"],
            "Erli: Klucz [sekret] nie pasuje; {\"echo\":\"[sekret]\"}; <echo>[sekret]</echo>; ?k=[sekret]; Basic [sekret]");
  const std::string cut_message = answers[1]["data"]["failures"][0]["message"];
  EXPECT_EQ(cut_message, "Erli: " + std::string(kJournalTextLimit - 3, '.') + cut_marker(message_cut.size()));

  // A second account's key, refused by the vendor with the key quoted.
  vendor_.set_connect_refusal([](const std::string& platform, const Json& body) -> std::optional<std::pair<int, std::string>> {
    if (platform != "erli") return std::nullopt;
    return std::pair{400, "Erli odrzuciło klucz " + body.value("apiKey", std::string()) + " (" +
                              Json{{"apiKey", body.value("apiKey", std::string())}}.dump() + ")"};
  });
  auto refused = client_->invoke("connect_erli", {{"apiKey", kRefusedKey}});
  EXPECT_FALSE(refused.ok);
  const std::string err = ::testing::internal::GetCapturedStderr();

  for (std::size_t i = 0; i < answers.size(); ++i) expect_no_trace("sync answer " + std::to_string(i), answers[i].dump(), kKey);
  expect_no_trace("refused connect's answer", refused.value.dump(), kRefusedKey);
  EXPECT_NE(refused.value.dump().find("[sekret]"), std::string::npos) << refused.value.dump();
  const std::string records = journal();
  for (const std::string& key : {kKey, kRefusedKey}) {
    expect_no_trace("journal", records, key);
    expect_no_trace("error output", err, key);
  }
  // The sync wrote what it met, masked: the records and lines are there.
  EXPECT_NE(records.find("Klucz [sekret] nie pasuje"), std::string::npos);
  EXPECT_NE(err.find("Klucz [sekret] nie pasuje"), std::string::npos) << err;

  // Once the key is no longer the program's, it is no longer masked.
  auto list = client_->invoke("list_integrations");
  ASSERT_TRUE(list.ok) << list.value.dump();
  EXPECT_TRUE(is_held_secret(kKey));
  EXPECT_FALSE(is_held_secret(kRefusedKey));
  auto disconnected = client_->invoke("disconnect_integration",
                                      {{"integrationId", list.value[0]["id"]}, {"removeOffers", false}});
  ASSERT_TRUE(disconnected.ok) << disconnected.value.dump();
  EXPECT_FALSE(is_held_secret(kKey));
}

// A key longer than a credential can be is refused before anything is sent:
// the vendor and Erli hear nothing of it, and nothing of it is held. A key at
// the bound is sent.
TEST_F(HeldCredentials, AKeyLongerThanACredentialCanBeIsRefusedBeforeAnythingIsSent) {
  const std::size_t vendor_before = vendor_.requests().size();
  const std::string too_long(60'000, 'k');
  auto refused = client_->invoke("connect_erli", {{"apiKey", too_long}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value.get<std::string>(),
            "invalid args `apiKey` for command `connect_erli`: a credential is at most 8192 bytes, this one has 60000");
  EXPECT_EQ(vendor_.requests().size(), vendor_before);
  EXPECT_EQ(erli_.count("POST /svc/shop-api/orders/_search"), 0);
  EXPECT_FALSE(is_held_secret(too_long));
  // Past the bound by one byte, the same.
  auto past = client_->invoke("connect_erli", {{"apiKey", std::string(kTypedCredentialMaxBytes + 1, 'k')}});
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(vendor_.requests().size(), vendor_before);

  // At the bound the key travels to the vendor as typed.
  const std::string at_bound = std::string(kTypedCredentialMaxBytes - 4, 'k') + "Q7z9";
  auto sent = client_->invoke("connect_erli", {{"apiKey", at_bound}});
  const auto requests = vendor_.requests();
  ASSERT_GT(requests.size(), vendor_before) << sent.value.dump();
  bool carried = false;
  for (std::size_t i = vendor_before; i < requests.size(); ++i)
    carried |= requests[i].body.find(at_bound) != std::string::npos;
  EXPECT_TRUE(carried);
  // An argument the command does not take is not held: nothing is built
  // for it.
  const std::uint64_t builds = held_secrets_builds();
  auto listed = client_->invoke("list_connectable_platforms", {{"password", "Undeclared-Secret-4711"}});
  EXPECT_TRUE(listed.ok) << listed.value.dump();
  EXPECT_EQ(held_secrets_builds(), builds);
}

}  // namespace
}  // namespace vestrano::testing
