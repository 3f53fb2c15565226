// The fallback pictures of order lines: which offers the synchronisation asks
// its marketplace for, what it stores, how long a stored picture counts, and
// that a failure only leaves a line on the error output.
#include <gtest/gtest.h>

#include <mutex>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/repository/orders/fallback_images.hpp"
#include "db/sqlite.hpp"
#include "orchestrators/orders/orders_sync.hpp"
#include "orders_db_fixture.hpp"
#include "support.hpp"

namespace vestrano::orders {
namespace {

using db::testing::exec;
using db::testing::scalar;

// Gives a picture for every asked offer, or the scripted failure.
class PictureSource : public PlatformOrderSource {
 public:
  // The tests hand their batch straight to store_fallback_order_pictures, so fetching orders has
  // nothing to give here and an empty batch is enough.
  Task<Result<OrdersSyncBatch>> fetch(const OrdersSyncAccount&, const AccountContext&) override {
    co_return OrdersSyncBatch{};
  }
  // Notes the asked ids before it looks at `failure`, so a failing call still shows up in `asked`.
  // The id O-BLANK gets an empty address, which stands for a marketplace that knows the offer but
  // has no picture of it.
  Task<Result<std::map<std::string, std::string>>> fetch_offer_pictures(const OrdersSyncAccount&, const AccountContext&,
                                                                        const std::vector<std::string>& ids) override {
    std::lock_guard lock(mutex);
    asked.push_back(ids);
    if (failure) co_return fail(AppError::message(*failure));
    std::map<std::string, std::string> pictures;
    for (const auto& id : ids) pictures[id] = id == "O-BLANK" ? "" : "https://img.example.test/" + id + ".jpg";
    co_return pictures;
  }
  // Held only inside fetch_offer_pictures. The tests read `asked` without it, which works because
  // `store` returns after the coroutine has ended.
  std::mutex mutex;
  std::vector<std::vector<std::string>> asked;
  // The error text to fail with; while unset, every asked id gets an entry in the answer.
  std::optional<std::string> failure;
};

// Builds an order from pairs of offer id and picture address. nullopt is a line without a picture,
// "" a line whose address is blank; the tests use both because both must count as having none.
SyncedOrder order_with(std::string id, std::vector<std::pair<std::string, std::optional<std::string>>> items) {
  SyncedOrder order;
  order.external_id = std::move(id);
  for (auto& [offer, img] : items) {
    db::orders::SyncedOrderItem item;
    item.offer_id = offer;
    item.offer_name = "Kubek " + offer;
    item.img_url = img;
    order.items.push_back(std::move(item));
  }
  return order;
}

class FallbackPictures : public OrdersDbFixture {
 protected:
  void SetUp() override {
    // The base fixture has to run first: the next line already takes a connection from `db_`.
    OrdersDbFixture::SetUp();
    auto c = db::get_pooled_connection(db_);
    account_ = db::testing::add_account(**c, 1, 1, "allegro", "sklep");
    other_account_ = db::testing::add_account(**c, 1, 2, "erli", "butik");
    // Only O-THUMB carries a usable thumbnail. O-EMPTY-THUMB has an offer row too, but its blank
    // address must not make the picture count as known.
    exec(**c, fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, thumbnail_url, status, price_minor, "
                          "quantity) VALUES (1, {}, 'O-THUMB', 'Kubek', 'K1', 'https://img.example.test/t.jpg', 'active', 100, 1), "
                          "(1, {}, 'O-EMPTY-THUMB', 'Talerz', 'T1', '', 'active', 100, 1)",
                          account_, account_));
    // A picture of 31 days is stale; one of 29 days and one of another
    // account's offer with the same id are not asked for again or are ignored.
    exec(**c, fmt::format("INSERT INTO fallback_images_for_order VALUES "
                          "(1, {0}, 'O-OLD', 'https://img.example.test/old.jpg', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-31 days')), "
                          "(1, {0}, 'O-FRESH', 'https://img.example.test/fresh.jpg', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-29 days')), "
                          "(1, {1}, 'O-NEW', 'https://img.example.test/elsewhere.jpg', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))",
                          account_, other_account_));
  }

  // Runs the picture step for the first account and waits until it is done, so a test can look at
  // the source, the table and the captured lines right after. The account record and the context
  // must name the same account id.
  void store(PictureSource& source, const OrdersSyncBatch& batch) {
    OrdersSyncAccount account;
    account.platform = "allegro";
    account.account = "sklep";
    account.id = account_;
    AccountContext context{db_, account_, 1, &runtime_};
    block_on(runtime_.io(), store_fallback_order_pictures(source, account, context, batch));
  }
  std::int64_t account_ = 0, other_account_ = 0;
};

TEST_F(FallbackPictures, AsksOnceForEachOfferWithoutAKnownPictureAndStoresWhatCame) {
  PictureSource source;
  OrdersSyncBatch batch;
  // O-IMG has its own picture and O-THUMB is covered by its offer's thumbnail, so of this order
  // only O-NEW is left to ask for.
  batch.orders.push_back(order_with("A1", {{"O-NEW", std::nullopt}, {"O-IMG", "https://img.example.test/own.jpg"}, {"O-THUMB", ""}}));
  // O-NEW comes a second time, and the line with an empty offer id has nothing to ask by.
  batch.orders.push_back(order_with("A2", {{"O-NEW", ""}, {"O-OLD", std::nullopt}, {"O-FRESH", std::nullopt},
                                           {"", std::nullopt}, {"O-EMPTY-THUMB", std::nullopt}, {"O-BLANK", std::nullopt}}));
  store(source, batch);

  ASSERT_EQ(source.asked.size(), 1u);
  // Nine lines come down to four ids: the repeated O-NEW, O-IMG, O-THUMB, O-FRESH and the empty id
  // drop out. The ids are expected sorted and in a single request.
  EXPECT_EQ(source.asked[0], (std::vector<std::string>{"O-BLANK", "O-EMPTY-THUMB", "O-NEW", "O-OLD"}));
  // The account condition matters: the other account has its own O-NEW row, which would otherwise
  // match as well.
  const auto where = fmt::format("FROM fallback_images_for_order WHERE owner_id = 1 AND account_id = {} ", account_);
  EXPECT_EQ(text("SELECT image_url " + where + "AND offer_id = 'O-NEW'"), "https://img.example.test/O-NEW.jpg");
  // The stale picture is replaced and counts as fresh again; an empty address is never stored.
  EXPECT_EQ(text("SELECT image_url " + where + "AND offer_id = 'O-OLD'"), "https://img.example.test/O-OLD.jpg");
  // Both times have the same fixed-width text form, so comparing them as text compares them as
  // times. The old row was 31 days back, so 1 here proves that fetched_at was rewritten along with
  // the address.
  EXPECT_EQ(count("SELECT fetched_at >= strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 minutes') " + where + "AND offer_id = 'O-OLD'"), 1);
  EXPECT_EQ(count("SELECT count(*) " + where + "AND offer_id = 'O-BLANK'"), 0);
  EXPECT_EQ(text("SELECT image_url " + where + "AND offer_id = 'O-FRESH'"), "https://img.example.test/fresh.jpg");
  EXPECT_TRUE(lines_.take().empty());

  // Nothing was stored for O-BLANK, so it stays unknown and is asked for again on the next run,
  // while the other three are now found in the table.
  store(source, batch);  // everything is known now but the blank one
  ASSERT_EQ(source.asked.size(), 2u);
  EXPECT_EQ(source.asked[1], (std::vector<std::string>{"O-BLANK"}));
}

// Neither line is a candidate: one has a picture, the other no offer id. The source must then not
// be called at all, not even with an empty list.
TEST_F(FallbackPictures, LinesThatAllHavePicturesAskNothing) {
  PictureSource source;
  OrdersSyncBatch batch;
  batch.orders.push_back(order_with("A1", {{"O-NEW", "https://img.example.test/own.jpg"}, {"", std::nullopt}}));
  store(source, batch);
  EXPECT_TRUE(source.asked.empty());
}

TEST_F(FallbackPictures, AFailedFetchIsOnlyWrittenAndAMarketplaceWithoutPicturesIsSilent) {
  OrdersSyncBatch batch;
  batch.orders.push_back(order_with("A1", {{"O-NEW", std::nullopt}}));
  struct Case {
    std::string failure;
    std::vector<std::string> lines;
  };
  // The two errors part ways here: err::server_unavailable gives one line naming the account,
  // err::not_available gives none. Neither reaches the caller as a failure.
  for (const auto& c : std::vector<Case>{
           {std::string(err::server_unavailable),
            {fmt::format("[orders-sync] konto {}: pobranie zdjęć pozycji: err_server_unavailable", account_)}},
           {std::string(err::not_available), {}},
       }) {
    SCOPED_TRACE(c.failure);
    PictureSource source;
    source.failure = c.failure;
    store(source, batch);
    // Taking the lines also has to empty the capture, or the second case would see the line of the
    // first.
    EXPECT_EQ(lines_.take(), c.lines);
  }
  EXPECT_EQ(count("SELECT count(*) FROM fallback_images_for_order WHERE offer_id = 'O-NEW'"), 1);  // the other account's only
}

TEST_F(FallbackPictures, TheSaveWritesNothingForAnotherOwnersAccountWhoSeesNothingKnown) {
  auto c = db::get_pooled_connection(db_);
  // Owner 2 exists, so the missing row below comes from the account belonging to owner 1 and not
  // from an unknown owner.
  exec(**c, "INSERT INTO vestrano_accounts (id) VALUES (2)");
  auto saved = db::orders::save_fallback_order_images(**c, 2, account_, {{"O-X", "https://img.example.test/x.jpg"}});
  // A foreign account is no error for the save: it reports success and leaves the table as it was.
  ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
  EXPECT_EQ(scalar(**c, "SELECT count(*) FROM fallback_images_for_order WHERE offer_id = 'O-X'"), 0);
  // The connection goes back to the pool, so the save must close its transaction on this path too.
  EXPECT_FALSE((**c).in_transaction());

  // Owner 1 would have both ids known, O-FRESH by a stored picture and O-THUMB by its thumbnail,
  // so an empty answer can only come from the owner check.
  auto known = db::orders::check_order_item_image_known(**c, 2, account_, {"O-FRESH", "O-THUMB"});
  ASSERT_TRUE(known.has_value());
  EXPECT_TRUE(known->empty());  // another owner sees none of them
}

}  // namespace
}  // namespace vestrano::orders
