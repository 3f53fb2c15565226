// One stored offer as the editor loads and saves it, on a real migrated
// database: the owner boundary, the content row, the photo references, the
// all-or-nothing save and the account look-ups.
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "db/repository/offers/offer_editor_data.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/sqlite.hpp"
#include "nested_json.hpp"
#include "support.hpp"

namespace vestrano::db::offers {
namespace {

using testing::exec;
using testing::scalar;
using testing::text_scalar;

// The raw SQL in the tests writes these owners as the literals 1 and 2, so changing a value here
// means changing those statements too.
constexpr std::int32_t kEditorOwner = 1;
constexpr std::int32_t kForeignOwner = 2;

class OfferEditorData : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the set-up, and GoogleTest then skips the test body, so no test runs
  // on an empty conn_. The owner's account goes in as "Allegro" with a capital, while the
  // round-trip test expects the channel's platform back as "allegro".
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    testing::sign_in(conn(), kForeignOwner);
    other_account_ = testing::add_account(conn(), kForeignOwner, 21, "erli", "cudzy");
    testing::sign_in(conn(), kEditorOwner);
    allegro_ = testing::add_account(conn(), kEditorOwner, 11, "Allegro", "sklep");
  }
  Connection& conn() { return **conn_; }

  // The offer has no id, so saving it creates a row; a test that wants an update sets the id
  // itself. Leaving data out means "no content row", which is different from passing an empty JSON
  // object.
  EditorOffer offer(std::optional<nlohmann::json> data = std::nullopt) const {
    EditorOffer o;
    o.account_id = allegro_;
    o.title = "Kubek";
    o.sku = "K-1";
    o.status = OfferStatus::Active;
    o.price_minor = 1999;
    o.currency = "PLN";
    o.quantity = 4;
    o.vat_rate = 23;
    o.data = std::move(data);
    return o;
  }

  // Members are destroyed in reverse order: the connection goes first, then the pool handle, and
  // the directory that holds the database file last. Keep this order when adding members.
  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::int64_t allegro_ = 0;
  std::int64_t other_account_ = 0;
};

TEST_F(OfferEditorData, SaveCreatesThenUpdatesTheSameRowAndLoadsItBack) {
  auto first = save_offer_editor_data(conn(), kEditorOwner, offer(nlohmann::json{{"name", "a"}}));
  ASSERT_TRUE(first) << first.error().full_text();
  auto changed = offer(nlohmann::json{{"name", "b"}});
  changed.id = *first;
  changed.title = "Kubek duży";
  // An explicit false, not an unset value: the column has three states (0, 1 and NULL), and the
  // comparison at the end needs the false to survive the round trip.
  changed.has_images_listed = false;
  changed.error_message = "err_x";
  auto second = save_offer_editor_data(conn(), kEditorOwner, changed);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM offer_details"), 1);

  auto loaded = load_offer_for_editor(conn(), kEditorOwner, *first);
  ASSERT_TRUE(loaded) << loaded.error().full_text();
  ASSERT_TRUE(*loaded);
  // The saved offer names only an account id; the load fills in the channel from the account row.
  // It has to be added to the expected value before the two structs are compared whole.
  changed.channel = ShipmentChannel{.platform = "allegro", .account = "sklep"};
  EXPECT_EQ(**loaded, changed);
}

// A stored offer's content is read within the readers' nesting bound: up to
// it the offer loads, past it the content is refused as unreadable, as every
// outside text is, and the load says so. (The table's own check refuses a
// text past SQLite's JSON depth of 1,000, so nothing deeper is ever stored.)
TEST_F(OfferEditorData, StoredContentNestedPastTheBoundIsRefusedAsUnreadable) {
  // The outer object is itself one level, so the helper is asked for one less: for a depth of 900
  // it gets 899, and the wrapper makes up the rest.
  auto nested = [](std::size_t depth) { return "{\"x\":" + vestrano::testing::nested_json(depth - 1) + "}"; };
  struct Case {
    std::size_t depth;
    bool loads;
  };
  for (const Case c : {Case{json::kMaxNesting, true}, Case{json::kMaxNesting + 1, false}, Case{900, false}}) {
    SCOPED_TRACE(c.depth);
    // Each round saves an offer without an id and so works on a new row; content refused in one
    // round cannot affect the next.
    auto saved = save_offer_editor_data(conn(), kEditorOwner, offer(nlohmann::json::object()));
    ASSERT_TRUE(saved) << saved.error().full_text();
    exec(conn(), fmt::format("UPDATE offer_details SET data = '{}' WHERE offer_id = {}", nested(c.depth), *saved));
    auto loaded = load_offer_for_editor(conn(), kEditorOwner, *saved);
    EXPECT_EQ(loaded.has_value(), c.loads);
    if (!loaded) {
      // The reason is looked for in full_text(), because text() on a failed load carries only the
      // general message with the offer's number.
      EXPECT_NE(loaded.error().full_text().find("Treść oferty nie jest poprawnym JSON-em"), std::string::npos);
    }
  }
}

TEST_F(OfferEditorData, AnotherOwnersOfferIsNeitherLoadedNorOverwritten) {
  exec(conn(), fmt::format("INSERT INTO offers (id, owner_id, account_id, title, sku, status, price_minor, quantity)"
                           " VALUES (500, 2, {}, 'cudza', '', 'active', 100, 1)",
                           other_account_));
  exec(conn(), "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (500, 2, '{\"x\":1}')");
  auto loaded = load_offer_for_editor(conn(), kEditorOwner, 500);
  ASSERT_TRUE(loaded);
  // A foreign offer gives a successful result holding nothing, exactly as the unknown id 12345
  // does below. The caller therefore cannot tell "not yours" from "not there"; only a save turns
  // this case into an error.
  EXPECT_FALSE(*loaded);
  EXPECT_FALSE(*load_offer_for_editor(conn(), kEditorOwner, 12345));

  auto intruder = offer(nlohmann::json::object());
  intruder.id = 500;
  auto saved = save_offer_editor_data(conn(), kEditorOwner, intruder);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), "Oferta nie istnieje albo należy do kogoś innego");
  EXPECT_EQ(text_scalar(conn(), "SELECT title FROM offers WHERE id = 500"), "cudza");
  EXPECT_EQ(text_scalar(conn(), "SELECT data FROM offer_details WHERE offer_id = 500"), "{\"x\":1}");
}

TEST_F(OfferEditorData, ContentAndPhotoReferencesFollowTheSave) {
  PhotoUploadKey key{.local_path = "/p/a.jpg", .file_size = 10, .modified_at = 5};
  ASSERT_TRUE(register_photo_upload(conn(), kEditorOwner, key, "https://img/a.jpg", "img-a"));
  // Registering the upload alone makes no reference. The photo_refs row counted below appears
  // because the saved content lists the same URL that was registered.
  auto with_photo = offer(nlohmann::json{{"images", {"https://img/a.jpg"}}});
  auto id = save_offer_editor_data(conn(), kEditorOwner, with_photo);
  ASSERT_TRUE(id);
  EXPECT_EQ(text_scalar(conn(), "SELECT data FROM offer_details"), R"({"images":["https://img/a.jpg"]})");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM photo_refs"), 1);

  // Saving the same id without data removes the content row and the photo references with it,
  // rather than leaving the old ones in place. The offer itself still loads, with data unset.
  auto without = offer();
  without.id = *id;
  ASSERT_TRUE(save_offer_editor_data(conn(), kEditorOwner, without));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM offer_details"), 0);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM photo_refs"), 0);
  auto loaded = load_offer_for_editor(conn(), kEditorOwner, *id);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_FALSE((*loaded)->data);
}

TEST_F(OfferEditorData, RowsTheTableRefusesLeaveNothingBehind) {
  auto original = offer(nlohmann::json{{"name", "a"}});
  auto id = save_offer_editor_data(conn(), kEditorOwner, original);
  ASSERT_TRUE(id);
  struct Case {
    std::string name;
    std::function<void(EditorOffer&)> change;
  };
  // Each change breaks one rule of an otherwise valid offer, so a refusal can only come from that
  // rule. The rounds share one stored offer, which works because a refused save leaves it as it
  // was.
  const std::vector<Case> cases = {
      {"VAT rate 7", [](EditorOffer& o) { o.vat_rate = 7; }},
      {"template without job", [](EditorOffer& o) { o.template_offer_id = 1; }},
      {"negative quantity", [](EditorOffer& o) { o.quantity = -1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused offer also carries new content. If the content were written and not rolled back
    // with the offer row, the check on data below would find "changed" instead of "a".
    auto bad = offer(nlohmann::json{{"name", "changed"}});
    bad.id = *id;
    c.change(bad);
    auto saved = save_offer_editor_data(conn(), kEditorOwner, bad);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), "Nie udało się zapisać oferty");
    // The failed save must also close its own transaction; one left open on this connection would
    // carry over into the statements that follow.
    EXPECT_FALSE(conn().in_transaction());
    EXPECT_EQ(text_scalar(conn(), "SELECT data FROM offer_details"), R"({"name":"a"})");
    EXPECT_EQ(scalar(conn(), "SELECT quantity FROM offers"), 4);
  }
}

TEST_F(OfferEditorData, UnreadableStoredContentFailsTheLoad) {
  // Saved without data, so there is no content row yet and the INSERT below can add the broken
  // one.
  auto id = save_offer_editor_data(conn(), kEditorOwner, offer());
  ASSERT_TRUE(id);
  // The table's check would refuse text that is not JSON, so it is switched off for this one
  // insert and back on straight after.
  exec(conn(), "PRAGMA ignore_check_constraints = ON");
  exec(conn(), fmt::format("INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({}, 1, 'nie json')", *id));
  exec(conn(), "PRAGMA ignore_check_constraints = OFF");
  auto loaded = load_offer_for_editor(conn(), kEditorOwner, *id);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text(), fmt::format("Nie udało się wczytać oferty {}", *id));
}

TEST_F(OfferEditorData, AccountPlatformAndDraftsWaitingForImages) {
  // A disconnected account still resolves to its platform, whereas another owner's account is
  // reported as not existing.
  exec(conn(), fmt::format("UPDATE accounts SET disconnected_at = '2026-01-01T00:00:00.000Z' WHERE id = {}", allegro_));
  auto platform = get_account_platform(conn(), kEditorOwner, allegro_);
  ASSERT_TRUE(platform);
  EXPECT_EQ(*platform, platforms::MarketplacePlatform::Allegro);
  auto missing = get_account_platform(conn(), kEditorOwner, other_account_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), fmt::format("Konto {} nie istnieje", other_account_));

  exec(conn(), "INSERT INTO multi_listing_jobs (id, owner_id, status) VALUES (9, 1, 'pending')");
  exec(conn(), fmt::format("INSERT INTO offers (id, owner_id, account_id, job_id, title, sku, price_minor, quantity)"
                           " VALUES (70, 1, {}, 9, 'baza', '', 100, 1)",
                           allegro_));
  // Only an explicit 0 counts as waiting: drafts 71 and 74 do, 72 is already listed and 73 holds
  // NULL, which gives 2. The base offer 70 has no template and is not counted either.
  for (const auto& [id, listed] : std::vector<std::pair<int, std::string>>{{71, "0"}, {72, "1"}, {73, "NULL"}, {74, "0"}}) {
    exec(conn(), fmt::format("INSERT INTO offers (id, owner_id, account_id, job_id, template_offer_id, title, sku,"
                             " status, price_minor, quantity, has_images_listed)"
                             " VALUES ({}, 1, {}, 9, 70, 'szkic', '', 'draft', 100, 1, {})",
                             id, allegro_, listed));
  }
  auto waiting = count_drafts_awaiting_images(conn(), kEditorOwner, 70);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(*waiting, 2);
  EXPECT_EQ(*count_drafts_awaiting_images(conn(), kForeignOwner, 70), 0);
}

}  // namespace
}  // namespace vestrano::db::offers
