// The offers synchronisation's account choice: its object and array forms,
// and a choice without scopes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/offer_list.hpp"

namespace vestrano::records {
namespace {

TEST(OffersSyncAccountRecord, ScopesMayBeLeftOutInBothForms) {
  using enum OfferSyncScope;
  const ShipmentChannel shop{"allegro", "sklep"};
  struct Case {
    std::string text;
    std::optional<std::vector<OfferSyncScope>> scopes;  // none: refused
  };
  // A missing "scopes" and an empty one both give an empty list, but null is refused. In the array
  // form the channel comes first and the scopes may follow; a third element is refused. The
  // channel may itself be an array. Scope names are matched exactly, so "pendingReview" is read
  // and "pending_review" is not.
  const Case cases[] = {
      {R"({"channel":{"platform":"allegro","account":"sklep"}})", std::vector<OfferSyncScope>{}},
      {R"({"channel":{"platform":"allegro","account":"sklep"},"scopes":[]})", std::vector<OfferSyncScope>{}},
      {R"({"scopes":["ended","active"],"channel":{"platform":"allegro","account":"sklep"}})",
       std::vector<OfferSyncScope>{Ended, Active}},
      {R"([{"platform":"allegro","account":"sklep"}])", std::vector<OfferSyncScope>{}},
      {R"([["allegro","sklep"],["pendingReview"]])", std::vector<OfferSyncScope>{PendingReview}},
      {R"({"channel":{"platform":"allegro","account":"sklep"},"scopes":null})", std::nullopt},
      {R"({"channel":{"platform":"allegro","account":"sklep"},"scopes":["pending_review"]})", std::nullopt},
      {R"([{"platform":"allegro","account":"sklep"},[],1])", std::nullopt},
      {R"({"scopes":[]})", std::nullopt},
      {R"([])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = json::read<OffersSyncAccount>(c.text);
    ASSERT_EQ(read.has_value(), c.scopes.has_value()) << (read ? "" : read.error().message);
    // A refused case ends here, since there is no account to compare.
    if (!read) continue;
    EXPECT_EQ(read->channel, shop);
    // The member is dereferenced, so it has to hold a list even when the key was left out.
    EXPECT_EQ(*read->scopes, *c.scopes);
  }
  auto missing = json::read<OffersSyncAccount>(R"({"scopes":[]})");
  ASSERT_FALSE(missing);
  // Searching backwards from position 0 can match only at the start, so this checks how the
  // message begins.
  EXPECT_EQ(missing.error().message.rfind("missing field `channel`", 0), 0u) << missing.error().message;
}

}  // namespace
}  // namespace vestrano::records
