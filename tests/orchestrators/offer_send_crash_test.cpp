// The editor's send of a new offer killed, in a child process, at each step
// of its create: before the request, while the marketplace holds its reply
// (the listing made), after the reply before the offer's id was kept, and
// after the row was stored. The send is then repeated here on the same
// database, as after a restart, and the marketplace must hold exactly one
// listing that the local offer names; or the next start settles the create
// first, without creating. Also what the repeat and the start do when the
// marketplace cannot say which listing the lost create made, or when the
// offers sync stored that listing as an offer of its own first.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backup/restore_over_live.hpp"
#include "core/json/json.hpp"
#include "db/derived_state.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "db/sqlite.hpp"
#include "error_journal_lines.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/dropping_proxy.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "net/http_policy.hpp"
#include "offer_send_crash_support.hpp"
#include "orchestrators/offers/offer_create_recovery.hpp"
#include "orchestrators/offers/offer_editor_save.hpp"
#include "orchestrators/offers/offers_sync.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

extern char** environ;

namespace vestrano::offers::testing {
namespace {

using Json = nlohmann::json;

// Erli's answer to a create of a SKU that names a product already.
const std::string kConflictText = "Erli: Produkt o tym identyfikatorze już istnieje";

struct CrashCase {
  std::string platform;
  std::string step;    // where the child dies; "held": killed while the fake holds the create's reply
  int creates_in_all;  // create requests the marketplace saw, the repeat's included
};

class OfferSendCrashBase : public vestrano::testing::VendorFixture {
 protected:
  void prepare(const std::string& platform) {
    platform_ = platform;
    sign_in();
    vendor_account_ = store->add_account(7, server.add_integration(7, platform, "konto"), platform);
    db_ = *db::open_database_pool(dir_.file("vestrano.sqlite3"));
    exec("INSERT INTO vestrano_accounts (id) VALUES (7);"
         "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7');");
    exec(fmt::format("INSERT INTO accounts (id, owner_id, integration_id, platform, account) "
                     "VALUES (1, 7, 1, '{}', 'konto')",
                     platform));
    if (platform == "allegro") {
      // A new offer, kept as a draft until its send.
      Json schema = crash_offer_schema(platform, 0, 1);
      schema["offerId"] = nullptr;
      schema["status"] = "draft";
      auto draft = save(schema, SaveMode::Draft);
      ASSERT_TRUE(draft) << draft.error().full_text();
      offer_id_ = *draft;
    } else {
      exec("INSERT INTO offers (id, owner_id, account_id, title, sku, status, price_minor, quantity) "
           "VALUES (50, 7, 1, 'Kubek', 'KUB-1', 'draft', 1999, 4)");
      exec(fmt::format("INSERT INTO offer_details (offer_id, owner_id, data) VALUES (50, 7, '{}')",
                       crash_offer_details(platform).dump()));
      offer_id_ = 50;
    }
  }

  std::string origin() const {
    if (platform_ == "allegro") return allegro.origin();
    if (platform_ == "erli") return erli.origin();
    return merchant.origin();
  }

  OfferEditorSaveContext context() {
    OfferEditorSaveContext c;
    c.db = db_;
    c.runtime = &rt;
    c.clients = crash_marketplace_clients(*ctx, vendor_account_, platform_, via_.empty() ? origin() : via_, clock_, http_);
    c.allegro_offer_site = "https://allegro.example.test";
    return c;
  }
  Result<std::int64_t> save(const Json& schema, SaveMode mode, bool create_again = false) {
    auto c = context();
    c.create_again = create_again;
    auto read = json::read<offer_editor::OfferEditorSchema>(schema);
    if (!read) return fail(AppError::message(read.error().message));
    return run(save_offer_from_editor(c, 7, *read, mode, std::nullopt));
  }
  Result<std::int64_t> send_again(std::optional<std::string> chosen = std::nullopt, bool create_again = false) {
    Json schema = crash_offer_schema(platform_, offer_id_, 1);
    if (chosen) schema["externalId"] = *chosen;
    return save(schema, SaveMode::Send, create_again);
  }

  // Runs the send in the child process until it dies at `step`; for "held",
  // kills it once the fake holds the reply of the create it made.
  bool killed_at(const std::string& step) {
    std::shared_ptr<fakes::ReplyHold> hold;
    if (step == "held") {
      if (platform_ == "allegro") hold = allegro.hold_next_offer_create();
      if (platform_ == "erli") hold = erli.hold_next_product_create();
      if (platform_ == "inpost_merchant") hold = merchant.hold_next_offer_create();
    }
    const std::string program = VESTRANO_OFFER_SEND_CRASH_CHILD;
    std::vector<std::string> args = {program,        dir_.file("vestrano.sqlite3"), platform_, origin(),
                                     std::to_string(offer_id_), "1", step};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    if (hold) {
      const bool arrived = hold->arrived().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
      ::kill(pid, SIGKILL);
      hold->release();
      if (!arrived) return false;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // The seller's next send of the offer, after the start: it ends with one
  // listing at the marketplace, made by one create in all, that the offer names.
  void expect_the_next_send_names_one_listing() {
    auto sent = send_again();
    ASSERT_TRUE(sent) << sent.error().full_text();
    const auto after = listings();
    ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
    EXPECT_EQ(external_id(), after.front());
    EXPECT_EQ(creates(), 1);
  }

  // The marketplace ids of the listings the fake holds now.
  std::vector<std::string> listings() const {
    std::vector<std::string> ids;
    if (platform_ == "allegro") return allegro.product_offer_ids();
    if (platform_ == "erli")
      for (const auto& product : erli.products()) ids.push_back(product["externalId"]);
    if (platform_ == "inpost_merchant")
      for (const auto& envelope : merchant.offers()) ids.push_back(envelope["offer"]["id"]);
    return ids;
  }
  int creates() const {
    if (platform_ == "allegro") return allegro.count("POST /sale/product-offers");
    int posts = 0;
    for (const auto& request : platform_ == "erli" ? erli.requests() : merchant.requests())
      posts += request.method == "POST" && (platform_ == "erli" ? request.path().find("/products/") != std::string::npos &&
                                                                       !request.path().ends_with("/_search")
                                                                 : request.path().ends_with("/offers"));
    return posts;
  }

  void exec(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, sql);
  }
  std::string text(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(**c, sql);
  }
  std::int64_t number(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::scalar(**c, sql);
  }
  std::string external_id() {
    return text(fmt::format("SELECT coalesce(external_id, '-') FROM offers WHERE id = {}", offer_id_));
  }
  // The local offer as the offers list shows it: "status quantity price".
  std::string listed_locally() {
    return text(fmt::format("SELECT status || ' ' || quantity || ' ' || price_minor FROM offers WHERE id = {}", offer_id_));
  }
  // The marketplace takes the listing the killed create made live, and one
  // piece sells, before the program starts again.
  void listing_goes_live() {
    const auto held = listings();
    ASSERT_EQ(held.size(), 1u);
    if (platform_ == "allegro") {
      Json offer = allegro.product_offer(held.front());
      offer["publication"]["status"] = "ACTIVE";
      offer["stock"]["available"] = 3;
      allegro.add_product_offer(offer);
    } else {
      Json envelope = merchant.offers().front();
      envelope["offer"]["status"] = "PUBLISHED";
      envelope["offer"]["stock"]["quantity"] = 3;
      merchant.add_offer(envelope);
    }
  }
  OffersSyncEnvironment sync_environment() {
    return OffersSyncEnvironment{.db = db_,
                                 .runtime = &rt,
                                 .clients = context().clients,
                                 .allegro_offer_site = "https://allegro.example.test",
                                 .erli_shop_site = "https://erli.example.test"};
  }
  // What the next start does before any send: settles the creates a killed
  // run left open.
  void settle_at_start(const ClosedJobPhotos& photos = {}) {
    run(settle_lost_creates(sync_environment(), kCrashOwner, unix_now_ms(), photos));
  }

  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  fakes::FakeClock clock_;
  db::testing::TempDir dir_;
  db::Db db_;
  std::string platform_;
  std::string via_;  // the address the program's clients use, when not the fake's own
  std::shared_ptr<http::HttpClient> http_;  // their HTTP client, when one is kept across sends
  std::int64_t vendor_account_ = 0;
  std::int64_t offer_id_ = 0;
};

// A case's test name: its platform and step.
template <class Case>
std::string platform_and_step(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.platform + "_" + info.param.step;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

class OfferSendCrash : public OfferSendCrashBase, public ::testing::WithParamInterface<CrashCase> {
 protected:
  OfferSendCrash() { prepare(GetParam().platform); }
};

TEST_P(OfferSendCrash, TheRepeatedSendEndsWithOneListingTheOfferNames) {
  const auto& c = GetParam();
  ASSERT_TRUE(killed_at(c.step));

  // After the restart the seller sends the same offer again.
  auto repeated = send_again();
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(*repeated, offer_id_);
  const auto held = listings();
  ASSERT_EQ(held.size(), 1u) << ::testing::PrintToString(held);
  EXPECT_EQ(external_id(), held.front());
  EXPECT_EQ(creates(), c.creates_in_all);
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 1);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, OfferSendCrash,
    ::testing::Values(
        // Killed with the create recorded and nothing sent: the marketplace
        // knows of no such listing, so the repeat creates it, once.
        CrashCase{"allegro", "intent-recorded", 1}, CrashCase{"inpost_merchant", "intent-recorded", 1},
        // Killed while the marketplace held the reply of the listing it made,
        // or with the reply read and the id not kept: the repeat finds the
        // listing by what the create carried and changes it.
        CrashCase{"allegro", "held", 1}, CrashCase{"inpost_merchant", "held", 1},
        CrashCase{"allegro", "answered", 1}, CrashCase{"inpost_merchant", "answered", 1},
        // Erli names the product by the SKU it was created under: the
        // repeat reads that product and changes it.
        CrashCase{"erli", "intent-recorded", 1}, CrashCase{"erli", "held", 1}, CrashCase{"erli", "answered", 1},
        // Killed after the row was stored: the repeat is a plain change.
        CrashCase{"allegro", "stored", 1}, CrashCase{"inpost_merchant", "stored", 1},
        CrashCase{"erli", "stored", 1}),
    platform_and_step<CrashCase>);

// The start after the kill settles the create before any send: the listing
// the create made is linked, or, with nothing made, the intent is dropped,
// and nothing is created. The send that follows changes the linked listing
// or makes the one listing.
struct StartCase {
  std::string platform;
  std::string step;
  bool listed;  // the killed create made its listing
};

class OfferCreateSettledAtStart : public OfferSendCrashBase, public ::testing::WithParamInterface<StartCase> {
 protected:
  OfferCreateSettledAtStart() { prepare(GetParam().platform); }
};

TEST_P(OfferCreateSettledAtStart, TheStartLinksWhatTheKilledCreateMadeAndCreatesNothing) {
  const auto& c = GetParam();
  ASSERT_TRUE(killed_at(c.step));
  const int sent_by_the_child = creates();
  if (c.listed) listing_goes_live();

  settle_at_start();
  EXPECT_EQ(creates(), sent_by_the_child);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
  const auto held = listings();
  ASSERT_EQ(held.size(), c.listed ? 1u : 0u) << ::testing::PrintToString(held);
  EXPECT_EQ(external_id(), c.listed ? held.front() : "-");
  // The linked offer is the listing as the marketplace has it, in the same
  // row: no longer a draft; an offer nothing was made for stays one.
  EXPECT_EQ(listed_locally(), c.listed ? "active 3 1999" : "draft 4 1999");
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 1);

  ASSERT_NO_FATAL_FAILURE(expect_the_next_send_names_one_listing());
}

INSTANTIATE_TEST_SUITE_P(
    EachPlatform, OfferCreateSettledAtStart,
    ::testing::Values(StartCase{"allegro", "held", true}, StartCase{"inpost_merchant", "held", true},
                      StartCase{"allegro", "answered", true}, StartCase{"inpost_merchant", "answered", true},
                      StartCase{"allegro", "intent-recorded", false},
                      StartCase{"inpost_merchant", "intent-recorded", false}),
    platform_and_step<StartCase>);

// A multi-listing job's draft whose create the kill left open: the start that
// links it lists it too, as the editor's send would have (the row leaves the
// job for the main list and the job keeps its record), and a draft nothing
// was made for stays in the job. The seller's next send of the row then
// changes the one listing, or makes it, and the job holds one record.
class JobDraftBase : public OfferSendCrashBase {
 protected:
  static constexpr std::int64_t kJob = 3;
  static constexpr std::int64_t kBase = 40;

  void prepare_job_draft(const std::string& platform) {
    prepare(platform);
    // The offer becomes the job's one draft, for its account, of the job's one base offer.
    exec(fmt::format("INSERT INTO multi_listing_jobs (id, owner_id, status, total) VALUES ({}, 7, 'pending', 1)", kJob));
    exec(fmt::format("INSERT INTO offers (id, owner_id, account_id, job_id, title, sku, price_minor, quantity) "
                     "VALUES ({}, 7, 1, {}, 'Kubek', 'KUB-1', 1999, 4)",
                     kBase, kJob));
    exec(fmt::format("UPDATE offers SET job_id = {}, template_offer_id = {}, assets_ready = 1 WHERE id = {}", kJob,
                     kBase, offer_id_));
  }

  // "job_id template_offer_id" of the offer, "-" for none.
  std::string membership() {
    return text(fmt::format(
        "SELECT coalesce(job_id, '-') || ' ' || coalesce(template_offer_id, '-') FROM offers WHERE id = {}", offer_id_));
  }
  // The job's records: "job base account offer was_listed has_listed_at", one a line.
  std::string records() {
    return text(
        "SELECT coalesce(group_concat(job_id || ' ' || template_offer_id || ' ' || account_id || ' ' || "
        "coalesce(offer_id, '-') || ' ' || was_listed || ' ' || (listed_at IS NOT NULL), char(10)), '') "
        "FROM (SELECT * FROM job_listings ORDER BY id)");
  }
  std::string job() {
    return text(fmt::format("SELECT status || ' ' || done || '/' || total FROM multi_listing_jobs WHERE id = {}", kJob));
  }
  bool on_offers_page() {
    auto c = db::get_pooled_connection(db_);
    records::GetOffersParams params;
    params.pageSize = 50;
    auto page = db::offers::fetch_offers_page(**c, kCrashOwner, params);
    EXPECT_TRUE(page) << page.error().full_text();
    if (!page) return false;
    return std::any_of(page->rows.begin(), page->rows.end(), [&](const auto& row) { return row.id == offer_id_; });
  }
  void expect_derived_state_recounted() {
    auto c = db::get_pooled_connection(db_);
    for (const auto& state : db::derived_state()) {
      auto differences = db::derived_state_differences(**c, state);
      ASSERT_TRUE(differences.has_value()) << state.name;
      EXPECT_TRUE(differences->empty()) << state.name << ": " << (differences->empty() ? "" : differences->front());
    }
  }
};

class JobDraftSettledAtStart : public JobDraftBase, public ::testing::WithParamInterface<StartCase> {
 protected:
  JobDraftSettledAtStart() { prepare_job_draft(GetParam().platform); }
};

TEST_P(JobDraftSettledAtStart, TheLinkedDraftLeavesItsJobAsListedAndJoinsTheMainList) {
  const auto& c = GetParam();
  ASSERT_TRUE(killed_at(c.step));
  const int sent_by_the_child = creates();
  // The job's photos, which go when the job closes.
  const auto images = std::filesystem::path(dir_.file("images"));
  std::filesystem::create_directories(images / std::to_string(kBase));
  int release_passes = 0;
  ClosedJobPhotos photos{.offer_images_dir = images, .start_release = [&](std::int64_t) { ++release_passes; }};

  settle_at_start(photos);
  EXPECT_EQ(creates(), sent_by_the_child);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
  EXPECT_EQ(std::filesystem::exists(images / std::to_string(kBase)), !c.listed);
  EXPECT_EQ(release_passes, c.listed ? 1 : 0);
  const auto held = listings();
  ASSERT_EQ(held.size(), c.listed ? 1u : 0u) << ::testing::PrintToString(held);
  const std::string one_record = fmt::format("{} {} 1 {} 1 1", kJob, kBase, offer_id_);
  if (c.listed) {
    EXPECT_EQ(external_id(), held.front());
    EXPECT_EQ(membership(), "- -");
    EXPECT_EQ(records(), one_record);
    EXPECT_EQ(job(), "done 1/1");
    EXPECT_TRUE(on_offers_page());
  } else {
    EXPECT_EQ(external_id(), "-");
    EXPECT_EQ(membership(), fmt::format("{} {}", kJob, kBase));
    EXPECT_EQ(records(), "");
    EXPECT_EQ(job(), "pending 0/1");
    EXPECT_FALSE(on_offers_page());
  }
  expect_derived_state_recounted();

  ASSERT_NO_FATAL_FAILURE(expect_the_next_send_names_one_listing());
  EXPECT_EQ(membership(), "- -");
  EXPECT_EQ(records(), one_record);
  EXPECT_EQ(job(), "done 1/1");
  EXPECT_TRUE(on_offers_page());
  expect_derived_state_recounted();
}

INSTANTIATE_TEST_SUITE_P(
    EachPlatform, JobDraftSettledAtStart,
    ::testing::Values(StartCase{"allegro", "held", true}, StartCase{"erli", "held", true},
                      StartCase{"inpost_merchant", "held", true}, StartCase{"allegro", "answered", true},
                      StartCase{"erli", "answered", true}, StartCase{"inpost_merchant", "answered", true},
                      StartCase{"allegro", "intent-recorded", false}, StartCase{"erli", "intent-recorded", false},
                      StartCase{"inpost_merchant", "intent-recorded", false}),
    platform_and_step<StartCase>);

// A job draft that names its listing with no create left to settle, and is
// still in its job: the send made the listing and kept its id, and then a
// later step of it failed (Allegro's operation named where it could not be
// followed), or the draft's send went through after a backup was taken and
// the backup was restored (the listing's id comes over onto the backup's
// draft). The start lists the draft as its send would have: it leaves the
// job for the main list with the job's record, the job closes, the listing
// is read back onto the row, and the seller's next send changes that one
// listing. A draft whose send runs in this program meanwhile is left to it.
struct DraftNamingListingCase {
  std::string platform;
  std::string attempt;  // "restored", "follow failed", "send running"
};

class JobDraftNamingItsListing : public JobDraftBase, public ::testing::WithParamInterface<DraftNamingListingCase> {
 protected:
  JobDraftNamingItsListing() { prepare_job_draft(GetParam().platform); }
};

TEST_P(JobDraftNamingItsListing, TheStartListsTheDraftAndTheNextSendChangesTheOneListing) {
  const auto& c = GetParam();
  if (c.attempt == "restored") {
    const auto copy = dir_.file("backup.sqlite3");
    backup::testing::take_backup_copy(db_, copy);
    auto sent = send_again();
    ASSERT_TRUE(sent) << sent.error().full_text();
    ASSERT_EQ(job(), "done 1/1");
    backup::testing::restore_over_live(db_, dir_.file("vestrano.sqlite3"), copy, kCrashOwner);
  } else {
    // "send running": the same failed send, and another send of the draft
    // under way in this program when the start reaches it.
    ASSERT_TRUE(c.attempt == "follow failed" || c.attempt == "send running") << c.attempt;
    ASSERT_EQ(platform_, "allegro");
    allegro.set_offer_operation_polls(1);
    allegro.set_next_operation_location("https://elsewhere.example.test/operations/1");
    ASSERT_FALSE(send_again());
  }
  // What the attempt left: the draft names the one listing and is still in its job.
  const auto held = listings();
  ASSERT_EQ(held.size(), 1u) << ::testing::PrintToString(held);
  ASSERT_EQ(external_id(), held.front());
  ASSERT_EQ(membership(), fmt::format("{} {}", kJob, kBase));
  ASSERT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);

  const auto images = std::filesystem::path(dir_.file("images"));
  std::filesystem::create_directories(images / std::to_string(kBase));
  int release_passes = 0;
  ClosedJobPhotos photos{.offer_images_dir = images, .start_release = [&](std::int64_t) { ++release_passes; }};
  if (c.attempt == "send running") {
    const OfferSendClaim running(kCrashOwner, offer_id_);
    ASSERT_TRUE(running.held());
    settle_at_start(photos);
    EXPECT_EQ(membership(), fmt::format("{} {}", kJob, kBase));
    EXPECT_EQ(records(), "");
    EXPECT_TRUE(std::filesystem::exists(images / std::to_string(kBase)));
    EXPECT_EQ(release_passes, 0);
  }

  settle_at_start(photos);
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(membership(), "- -");
  EXPECT_EQ(records(), fmt::format("{} {} 1 {} 1 1", kJob, kBase, offer_id_));
  EXPECT_EQ(job(), "done 1/1");
  EXPECT_TRUE(on_offers_page());
  EXPECT_FALSE(std::filesystem::exists(images / std::to_string(kBase)));
  EXPECT_EQ(release_passes, 1);
  expect_derived_state_recounted();

  // A second start finds nothing left to list.
  settle_at_start(photos);
  EXPECT_EQ(records(), fmt::format("{} {} 1 {} 1 1", kJob, kBase, offer_id_));
  EXPECT_EQ(release_passes, 1);

  ASSERT_NO_FATAL_FAILURE(expect_the_next_send_names_one_listing());
  EXPECT_EQ(membership(), "- -");
  EXPECT_EQ(job(), "done 1/1");
  expect_derived_state_recounted();
}

INSTANTIATE_TEST_SUITE_P(
    EachAttempt, JobDraftNamingItsListing,
    ::testing::Values(DraftNamingListingCase{"allegro", "restored"}, DraftNamingListingCase{"erli", "restored"},
                      DraftNamingListingCase{"inpost_merchant", "restored"},
                      DraftNamingListingCase{"allegro", "follow failed"},
                      DraftNamingListingCase{"allegro", "send running"}),
    [](const ::testing::TestParamInfo<DraftNamingListingCase>& info) {
      std::string name = info.param.platform + "_" + info.param.attempt;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// A listing the start linked but cannot read back stays linked; the start
// says so on the error output and the next offers sync brings the offer in
// line. (InPost Merchant: the look-up lists the offers and reads the one
// found by its id; only the read back after it is made to fail.)
class InpostMerchantReadBack : public OfferSendCrashBase {
 protected:
  InpostMerchantReadBack() { prepare("inpost_merchant"); }
};

TEST_F(InpostMerchantReadBack, ALinkedListingThatCannotBeReadStaysLinkedForTheNextSync) {
  ASSERT_TRUE(killed_at("held"));
  listing_goes_live();
  const std::string made = listings().front();
  const std::string read_back = "GET /inpsa/v1/organizations/" + merchant.organization_id() + "/offers/" + made;
  // The look-up reads the offer by its id first; the read back after it fails.
  std::vector<fakes::FakeResponse> replies{fakes::FakeResponse::json(200, merchant.offers().front().dump())};
  replies.resize(1 + http::policies::inpost_merchant.max_retries + 1, fakes::CarrierFake::status(503));
  merchant.script(read_back, std::move(replies));
  vestrano::testing::JournalLines journal;

  settle_at_start();
  EXPECT_EQ(external_id(), made);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
  EXPECT_EQ(listed_locally(), "draft 4 1999");
  const auto lines = journal.lines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines.front().starts_with(fmt::format("offers: oferta {}: powiązana z {}", offer_id_, made)))
      << lines.front();

  // The next sync of the offer by its id.
  db::offers::OffersSyncSelection selection = db::offers::SyncByIds{{"inpost_merchant", "konto"}, {made}};
  OffersSyncReport quiet = [](const records::SyncProgress&) -> Task<void> { co_return; };
  auto synced = run(sync_offers(sync_environment(), kCrashOwner, std::move(selection), std::move(quiet)));
  ASSERT_TRUE(synced) << synced.error().full_text();
  EXPECT_EQ(synced->updated, 1u);
  EXPECT_EQ(listed_locally(), "active 3 1999");
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 1);
  EXPECT_EQ(creates(), 1);
}

// When Allegro lists more than one offer that the lost create may have made,
// nothing is created or linked silently: the seller is told, picks one (or
// asks for a new listing), and the send goes on from that choice.
class AllegroUncertainCreate : public OfferSendCrashBase {
 protected:
  AllegroUncertainCreate() { prepare("allegro"); }

  std::string listed_now(const std::string& id) {
    allegro.add_product_offer({{"id", id},
                               {"name", "Kubek"},
                               {"external", {{"id", "KUB-1"}}},
                               {"sellingMode", {{"format", "BUY_NOW"}, {"price", {{"amount", "19.99"}, {"currency", "PLN"}}}}},
                               {"stock", {{"available", 4}, {"unit", "UNIT"}}},
                               {"publication", {{"status", "ACTIVE"}}},
                               {"createdAt", "2099-01-01T00:00:00.000Z"}});
    return id;
  }
};

TEST_F(AllegroUncertainCreate, TwoCandidatesAreOfferedAndTheChosenOneIsLinked) {
  ASSERT_TRUE(killed_at("held"));
  const std::string made = allegro.product_offer_ids().front();
  const std::string other = listed_now("88000000001");
  // An offer with the same SKU from long before the create is not a candidate.
  allegro.add_product_offer([&] {
    Json old = allegro.product_offer(other);
    old["id"] = "88000000002";
    old["createdAt"] = "2001-01-01T00:00:00.000Z";
    return old;
  }());

  auto refused = send_again();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            fmt::format(R"(err_offer_create_uncertain:{{"candidates":["{}","{}"]}})", made, other));
  EXPECT_EQ(external_id(), "-");
  EXPECT_EQ(allegro.count("POST /sale/product-offers"), 1);

  // An id that is no candidate is not taken.
  ASSERT_FALSE(send_again("88000000002"));
  auto linked = send_again(made);
  ASSERT_TRUE(linked) << linked.error().full_text();
  EXPECT_EQ(external_id(), made);
  EXPECT_EQ(allegro.count("POST /sale/product-offers"), 1);
}

TEST_F(AllegroUncertainCreate, TheStartKeepsACreateItCannotSettleForTheSellersChoice) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"two candidates", [&] { listed_now("88000000001"); }},
      {"a lookup that fails",
       [&] {
         allegro.script("GET /sale/offers", std::vector<fakes::FakeResponse>(
                                                50, fakes::FakeResponse::json(503, R"({"errors":[{"code":"X","message":"Przerwa"}]})")));
       }},
  };
  ASSERT_TRUE(killed_at("held"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    settle_at_start();
    EXPECT_EQ(external_id(), "-");
    EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 1);
    EXPECT_EQ(allegro.count("POST /sale/product-offers"), 1);
  }
  // The send still offers the choice.
  auto refused = send_again();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with("err_offer_create_uncertain:")) << refused.error().text();
}

TEST_F(AllegroUncertainCreate, ALookupThatFailsKeepsTheIntentUntilAllegroCanBeAskedAgain) {
  ASSERT_TRUE(killed_at("held"));
  const std::string made = allegro.product_offer_ids().front();
  // Allegro answers the next two look-ups (each with its retries) with a failure.
  allegro.script("GET /sale/offers",
                 std::vector<fakes::FakeResponse>(2 * (http::policies::allegro.max_retries + 1),
                                                  fakes::FakeResponse::json(503, R"({"errors":[{"code":"X","message":"Przerwa"}]})")));
  auto refused = send_again();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with(R"(err_offer_create_uncertain:{"candidates":[],"reason":)"))
      << refused.error().text();

  // A create again asks Allegro first; while it cannot answer, nothing is
  // created and the intent stays.
  auto still = send_again(std::nullopt, true);
  ASSERT_FALSE(still);
  EXPECT_TRUE(still.error().text().starts_with(R"(err_offer_create_uncertain:{"candidates":[],"reason":)"))
      << still.error().text();
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 1);
  EXPECT_EQ(allegro.count("POST /sale/product-offers"), 1);

  // Allegro answers again: the listing the lost create made is found and
  // linked, even though the seller asked for a new one.
  auto linked = send_again(std::nullopt, true);
  ASSERT_TRUE(linked) << linked.error().full_text();
  EXPECT_EQ(external_id(), made);
  EXPECT_EQ(allegro.product_offer_ids().size(), 1u);
  EXPECT_EQ(allegro.count("POST /sale/product-offers"), 1);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
}

TEST_F(AllegroUncertainCreate, CreateAgainAfterSeeingSeveralCandidatesMakesANewListing) {
  ASSERT_TRUE(killed_at("held"));
  listed_now("88000000001");
  ASSERT_FALSE(send_again());
  auto created = send_again(std::nullopt, true);
  ASSERT_TRUE(created) << created.error().full_text();
  EXPECT_EQ(allegro.count("POST /sale/product-offers"), 2);
  EXPECT_EQ(external_id(), allegro.product_offer_ids().back());
}

// A listing is linked only when the seller's own account reads it by its id:
// Allegro's list may name an offer that is not the seller's.
TEST_F(AllegroUncertainCreate, AListedOfferTheAccountCannotReadIsNotLinked) {
  ASSERT_TRUE(killed_at("intent-recorded"));
  Json forged = {{"id", "77000000001"},
                 {"name", "Kubek"},
                 {"external", {{"id", "KUB-1"}}}};
  allegro.script("GET /sale/offers",
                 {fakes::FakeResponse::json(200, Json{{"offers", {forged}}, {"count", 1}, {"totalCount", 1}}.dump())});
  auto sent = send_again();
  ASSERT_TRUE(sent) << sent.error().full_text();
  ASSERT_EQ(allegro.product_offer_ids().size(), 1u);
  EXPECT_EQ(external_id(), allegro.product_offer_ids().front());
  EXPECT_NE(external_id(), "77000000001");
  EXPECT_EQ(allegro.count("GET /sale/product-offers/77000000001"), 1);
  EXPECT_EQ(allegro.count("POST /sale/product-offers"), 1);
}

// A link whose change answers 404 is undone and reported; the intent is open
// again, so the next send asks Allegro once more.
TEST_F(AllegroUncertainCreate, ALinkWhoseChangeAnswers404IsDroppedAndReported) {
  ASSERT_TRUE(killed_at("held"));
  const std::string made = allegro.product_offer_ids().front();
  const std::string read = "GET /sale/product-offers/" + made;
  // The look-up reads the offer as it is; the change's own read finds nothing.
  allegro.script(read, {fakes::FakeResponse::json(200, allegro.product_offer(made).dump()),
                        fakes::FakeResponse::json(404, R"({"errors":[{"code":"NotFoundException","message":"Brak"}]})")});
  vestrano::testing::JournalLines journal;
  auto refused = send_again();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with(R"(err_offer_create_uncertain:{"candidates":[],"missing":")" + made))
      << refused.error().text();
  EXPECT_EQ(external_id(), "-");
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 1);
  // The client's own line for the 404, then the undone link.
  const auto lines = journal.lines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), fmt::format("offers: oferta {}: powiązanie z {} cofnięte, zmiana odpowiedziała 404", offer_id_, made));

  auto linked = send_again();
  ASSERT_TRUE(linked) << linked.error().full_text();
  EXPECT_EQ(external_id(), made);
  EXPECT_EQ(allegro.count("POST /sale/product-offers"), 1);
}

// InPost Merchant keeps no offer of a create whose command fails: the id
// kept when the create was answered goes too, and the next send creates.
class InpostMerchantFailedCreate : public OfferSendCrashBase {
 protected:
  InpostMerchantFailedCreate() { prepare("inpost_merchant"); }
};

TEST_F(InpostMerchantFailedCreate, TheNewOfferIdIsNotKeptAndTheNextSendCreates) {
  merchant.set_create_commands({"PENDING", "FAILURE"}, Json::array({{{"fieldName", "product.ean"}, {"message", "zły EAN"}}}));
  auto refused = send_again();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), R"(err_inpost_merchant_command_failed:{"messages":"product.ean: zły EAN"})");
  EXPECT_TRUE(listings().empty());
  EXPECT_EQ(external_id(), "-");
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);

  merchant.set_create_commands({"SUCCESS"});
  auto sent = send_again();
  ASSERT_TRUE(sent) << sent.error().full_text();
  const auto held = listings();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(external_id(), held.front());
  EXPECT_EQ(creates(), 2);
}

// Erli: a create cut off after its request, then sent again with a corrected
// SKU, changes the product made under the first SKU instead of making another.
class ErliLostCreate : public OfferSendCrashBase {
 protected:
  ErliLostCreate() { prepare("erli"); }
};

TEST_F(ErliLostCreate, ARepeatWithACorrectedSkuEndsWithOneProduct) {
  ASSERT_TRUE(killed_at("held"));
  ASSERT_EQ(listings().size(), 1u);
  EXPECT_EQ(text("SELECT reference FROM offer_create_intents"), "KUB-1");

  Json schema = crash_offer_schema("erli", offer_id_, 1);
  schema["sku"] = "KUB-1-POPRAWIONY";
  auto repeated = save(schema, SaveMode::Send);
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  const auto held = listings();
  ASSERT_EQ(held.size(), 1u) << ::testing::PrintToString(held);
  EXPECT_EQ(external_id(), held.front());
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
}

// Erli refuses a create whose SKU already names a product (409). The product
// is taken over only when this send began with a create of the offer that an
// earlier send recorded: its answer lost, and the product visible only after
// this send's look-up found none. A product no recorded create made (the
// seller removed its offer from the list, which leaves Erli as it was) is not
// the seller's choice: the send fails with Erli's answer and changes nothing.
struct ConflictCase {
  std::string name;
  bool recorded_create;  // an earlier send recorded a create of the offer
  friend void PrintTo(const ConflictCase& c, std::ostream* os) { *os << c.name; }
};

class ErliConflictingProduct : public OfferSendCrashBase, public ::testing::WithParamInterface<ConflictCase> {
 protected:
  ErliConflictingProduct() { prepare("erli"); }
  int patches() const {
    int count = 0;
    for (const auto& request : erli.requests()) count += request.method == "PATCH";
    return count;
  }
};

TEST_P(ErliConflictingProduct, OnlyAProductARecordedCreateMayHaveMadeIsTakenOver) {
  if (GetParam().recorded_create) {
    // The earlier create made the product; Erli does not show it yet when
    // this send asks before it creates.
    ASSERT_TRUE(killed_at("held"));
    erli.script("GET /svc/shop-api/products/KUB-1",
                {fakes::FakeResponse::json(404, R"([{"errorCode":404,"errorMessage":"Nie znaleziono produktu"}])")});
  } else {
    Json product = fakes::FakeErliServer::product("KUB-1", 901234, "Stary kubek", {"https://img.example.test/s.jpg"});
    product["price"] = 4999;
    product["archived"] = true;
    erli.add_product(product);
  }
  const auto before = erli.products();
  ASSERT_EQ(before.size(), 1u);

  if (GetParam().recorded_create) {
    auto sent = send_again();
    ASSERT_TRUE(sent) << sent.error().full_text();
    ASSERT_EQ(listings(), std::vector<std::string>{"KUB-1"});
    EXPECT_EQ(external_id(), "KUB-1");
    EXPECT_EQ(creates(), 2);
    EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
    return;
  }
  // Pressed twice: the refused create leaves no intent behind, so the second
  // press does not find the product and take it as the create's.
  for (const char* press : {"first", "second"}) {
    SCOPED_TRACE(press);
    auto refused = send_again();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), kConflictText);
    EXPECT_EQ(patches(), 0);
    EXPECT_EQ(erli.products(), before);
    EXPECT_EQ(external_id(), "-");
    EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ErliConflictingProduct,
                         ::testing::Values(ConflictCase{"ProductNoCreateMade", false},
                                           ConflictCase{"RecordedCreateLookedUpTooEarly", true}),
                         [](const auto& info) { return info.param.name; });

// Allegro behind a network that loses the answer to the create: the listing
// was made and the kept-alive connection the create went out on closed before
// any byte of its answer came back. The create went out once; the repeated
// send finds that listing and names it.
class AllegroCreateWithALostAnswer : public OfferSendCrashBase {
 protected:
  AllegroCreateWithALostAnswer() {
    prepare("allegro");
    via_ = proxy.origin();
    http_ = http::make_curl_client({});
  }
  fakes::DroppingProxy proxy{allegro.origin()};
};

TEST_F(AllegroCreateWithALostAnswer, TheCreateArrivesOnceAndTheRepeatLinksTheOneListing) {
  // The program has read from Allegro before, so a connection is kept open.
  http::HttpRequest read;
  read.url = proxy.origin() + "/sale/offers";
  auto warm = run(http_->send(read));
  ASSERT_TRUE(warm) << warm.error().message;
  proxy.drop_next_answer("POST /sale/product-offers");
  auto lost = send_again();
  ASSERT_FALSE(lost);
  EXPECT_EQ(proxy.dropped(), 1);
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(listings().size(), 1u);
  EXPECT_EQ(external_id(), "-");

  auto repeated = send_again();
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  const auto held = listings();
  ASSERT_EQ(held.size(), 1u) << ::testing::PrintToString(held);
  EXPECT_EQ(external_id(), held.front());
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
}

// A create whose answer did not come although it reached the marketplace
// (the connection cut after the request, or the answer held past the HTTP
// client's time limit) is told as uncertain, with the way to check; it is
// never told as nothing happened. The check ("Sprawdź ponownie") asks the
// marketplace and links the one listing.
void expect_told_uncertain(const Result<std::int64_t>& sent) {
  ASSERT_FALSE(sent);
  const std::string code = "err_offer_create_uncertain:";
  const auto text = sent.error().text();
  ASSERT_TRUE(text.starts_with(code)) << sent.error().full_text();
  const auto detail = Json::parse(text.substr(code.size()));
  EXPECT_EQ(detail["unanswered"], true);
  EXPECT_EQ(detail["candidates"], Json::array());
  EXPECT_EQ(detail["reason"], "err_server_no_answer");
}

// The marketplace's own address behind a proxy that can cut the create's answer.
class CutAnswerBase : public OfferSendCrashBase {
 protected:
  void prepare_behind_proxy(const std::string& platform) {
    prepare(platform);
    proxy = std::make_unique<fakes::DroppingProxy>(origin());
    via_ = proxy->origin();
  }
  std::string create_path() const {
    if (platform_ == "allegro") return "POST /sale/product-offers";
    if (platform_ == "erli") return "POST /svc/shop-api/products/KUB-1";
    return "POST /inpsa/v1/organizations/" + merchant.organization_id() + "/offers";
  }
  std::unique_ptr<fakes::DroppingProxy> proxy;
};

class UnansweredCreate : public CutAnswerBase, public ::testing::WithParamInterface<std::string> {
 protected:
  UnansweredCreate() { prepare_behind_proxy(GetParam()); }
};

TEST_P(UnansweredCreate, ACutAnswerIsToldUncertainAndTheCheckLinksTheOneListing) {
  proxy->drop_next_answer(create_path());
  expect_told_uncertain(send_again());
  EXPECT_EQ(proxy->dropped(), 1);
  EXPECT_EQ(creates(), 1);
  ASSERT_EQ(listings().size(), 1u);

  auto checked = send_again();
  ASSERT_TRUE(checked) << checked.error().full_text();
  EXPECT_EQ(external_id(), listings().front());
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
}

INSTANTIATE_TEST_SUITE_P(Marketplaces, UnansweredCreate, ::testing::Values("allegro", "erli", "inpost_merchant"));

// The start's settling reaches an offer while the seller's send of it runs:
// the send has recorded its create and its request has not left yet. Judged
// by the start then, the marketplace shows nothing, the record goes, and the
// send's answer, lost, leaves the check nothing to ask about: it creates
// again. The start leaves that create to its send.
class StartBesideARunningSend : public CutAnswerBase, public ::testing::WithParamInterface<std::string> {
 protected:
  StartBesideARunningSend() { prepare_behind_proxy(GetParam()); }
};

TEST_P(StartBesideARunningSend, TheStartLeavesTheSendsCreateAndTheCheckLinksTheOneListing) {
  proxy->drop_next_answer(create_path());
  auto c = context();
  int starts = 0;
  c.on_step = [&](std::string_view step) {
    if (step != "intent-recorded" || starts++ > 0) return;
    // A start that lists the create recorded just now, settled to its end
    // before the request goes.
    const std::int64_t after = unix_now_ms() + 1000;
    std::async(std::launch::async, [&] { run(settle_lost_creates(sync_environment(), kCrashOwner, after)); }).wait();
  };
  auto read = json::read<offer_editor::OfferEditorSchema>(crash_offer_schema(platform_, offer_id_, 1));
  ASSERT_TRUE(read);
  expect_told_uncertain(run(save_offer_from_editor(c, 7, *read, SaveMode::Send, std::nullopt)));
  ASSERT_EQ(starts, 1);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 1);
  ASSERT_EQ(listings().size(), 1u);

  auto checked = send_again();
  ASSERT_TRUE(checked) << checked.error().full_text();
  EXPECT_EQ(external_id(), listings().front());
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(listings().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Marketplaces, StartBesideARunningSend, ::testing::Values("allegro", "erli", "inpost_merchant"));

// Erli slow: its answer to the create held past the client's 20-second
// limit. A second send of the offer meanwhile (another tab, a press again)
// is refused while the first runs, and sends nothing.
class ErliSlowCreate : public OfferSendCrashBase {
 protected:
  ErliSlowCreate() { prepare("erli"); }
};

TEST_F(ErliSlowCreate, AnAnswerHeldPastTheTimeLimitIsToldUncertainAndASecondSendWaitsForIt) {
  auto hold = erli.hold_next_product_create();
  auto first = std::async(std::launch::async, [&] { return send_again(); });
  ASSERT_EQ(hold->arrived().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto second = send_again();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "err_offer_write_pending");
  const bool ended = first.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  hold->release();
  ASSERT_TRUE(ended);
  expect_told_uncertain(first.get());
  EXPECT_EQ(creates(), 1);
}

// The seller checks a create whose answer was cut with the offers sync
// ("Synchronizuj"): the sync stores the listing the create made as an offer
// of its own, and the draft still names nothing. That listing is the lost
// create's, so nothing may read it as "nothing was made": the check keeps the
// intent and answers uncertain, naming the local offer that holds the
// listing; the start leaves the create open; only the seller's "create
// again" makes another listing.
struct SyncedBeforeCheckCase {
  std::string platform;
  std::string then;  // "send", "start then send" or "create again"
  int creates_in_all;
  std::size_t listings;
  friend void PrintTo(const SyncedBeforeCheckCase& c, std::ostream* out) { *out << c.platform << ", then " << c.then; }
};

class LostCreateSyncedBeforeItsCheck : public CutAnswerBase, public ::testing::WithParamInterface<SyncedBeforeCheckCase> {
 protected:
  LostCreateSyncedBeforeItsCheck() { prepare_behind_proxy(GetParam().platform); }
};

TEST_P(LostCreateSyncedBeforeItsCheck, TheListingTheSyncStoredIsNeverReadAsNothingMade) {
  const auto& c = GetParam();
  proxy->drop_next_answer(create_path());
  expect_told_uncertain(send_again());
  ASSERT_EQ(listings().size(), 1u);
  const std::string made = listings().front();

  db::offers::OffersSyncSelection selection =
      db::offers::SyncByAccounts{{records::OffersSyncAccount{.channel = {c.platform, "konto"}}}};
  OffersSyncReport quiet = [](const records::SyncProgress&) -> Task<void> { co_return; };
  auto synced = run(sync_offers(sync_environment(), kCrashOwner, std::move(selection), std::move(quiet)));
  ASSERT_TRUE(synced) << synced.error().full_text();
  const std::int64_t synced_row =
      number(fmt::format("SELECT coalesce(max(id), 0) FROM offers WHERE external_id = '{}'", made));
  ASSERT_NE(synced_row, 0);
  ASSERT_NE(synced_row, offer_id_);

  if (c.then == "start then send") {
    settle_at_start();
    EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 1);
    EXPECT_EQ(external_id(), "-");
  }
  auto sent = send_again(std::nullopt, c.then == "create again");
  EXPECT_EQ(creates(), c.creates_in_all);
  EXPECT_EQ(listings().size(), c.listings) << ::testing::PrintToString(listings());
  if (c.then == "create again") {
    // The seller asked for a new listing knowingly. Erli names a product by
    // its SKU, so there the second create meets the first product, which
    // another offer of the list holds, and is refused; elsewhere a second
    // listing is made and named.
    if (c.platform == "erli") {
      EXPECT_FALSE(sent);
      EXPECT_EQ(external_id(), "-");
      return;
    }
    ASSERT_TRUE(sent) << sent.error().full_text();
    EXPECT_NE(external_id(), made);
    EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
    return;
  }
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(),
            fmt::format(R"(err_offer_create_uncertain:{{"candidates":[],"inList":[{{"externalId":"{}","offerId":{}}}]}})",
                        made, synced_row));
  EXPECT_EQ(external_id(), "-");
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 1);
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 2);
}

std::vector<SyncedBeforeCheckCase> synced_before_check_cases() {
  std::vector<SyncedBeforeCheckCase> cases;
  for (const std::string platform : {"allegro", "erli", "inpost_merchant"}) {
    cases.push_back({platform, "send", 1, 1});
    cases.push_back({platform, "start then send", 1, 1});
    cases.push_back({platform, "create again", 2, platform == "erli" ? 1u : 2u});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EachMarketplace, LostCreateSyncedBeforeItsCheck, ::testing::ValuesIn(synced_before_check_cases()),
                         [](const ::testing::TestParamInfo<SyncedBeforeCheckCase>& info) {
                           std::string name = info.param.platform + "_" + info.param.then;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// An offer's create made after the backup was taken, its answer lost (the
// program killed while the marketplace held the reply) or come (the listing's
// id kept), and then the backup restored: the restored offer is the draft
// the backup holds, with no listing. The live record of the create, or the
// listing's id, comes over onto it, so that the seller's next send asks the
// marketplace first or changes that listing: one listing, made by one
// create, and no record left open.
class OfferCreateAfterBackup : public OfferSendCrashBase, public ::testing::WithParamInterface<CrashCase> {
 protected:
  OfferCreateAfterBackup() { prepare(GetParam().platform); }
  void restore(const std::string& copy) {
    backup::testing::restore_over_live(db_, dir_.file("vestrano.sqlite3"), copy, kCrashOwner);
  }
};

TEST_P(OfferCreateAfterBackup, TheNextSendMakesNoSecondListing) {
  const auto& c = GetParam();
  const auto copy = dir_.file("backup.sqlite3");
  exec(fmt::format("VACUUM INTO '{}'", copy));
  ASSERT_TRUE(killed_at(c.step));
  ASSERT_EQ(creates(), 1);
  restore(copy);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), c.step == "held" ? 1 : 0);
  expect_the_next_send_names_one_listing();
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 1);
  EXPECT_EQ(number("SELECT count(*) FROM offer_create_intents"), 0);
  // A second send changes the one listing.
  expect_the_next_send_names_one_listing();
}

INSTANTIATE_TEST_SUITE_P(Restored, OfferCreateAfterBackup,
                         ::testing::Values(CrashCase{"allegro", "held", 1}, CrashCase{"allegro", "stored", 1},
                                           CrashCase{"erli", "held", 1}, CrashCase{"erli", "stored", 1},
                                           CrashCase{"inpost_merchant", "held", 1},
                                           CrashCase{"inpost_merchant", "stored", 1}),
                         platform_and_step<CrashCase>);

}  // namespace
}  // namespace vestrano::offers::testing
