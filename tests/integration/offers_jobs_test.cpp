// Multi-listing jobs over the real transport, with the program pointed at the
// fake vendor server and the fake marketplaces: Allegro offers synchronised
// from the fake are copied to an Erli account; the job's galleries are
// downloaded from the fake's picture host in the background with their
// events; the drafts carry the description and the gallery's thumbnail; the
// job is listed, read and deleted with its galleries. Also an offer or an
// account named twice, the refusals of job creation and the empty drafts of
// offers_create.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "shell/dirs.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int32_t kJobsOwner = 7;

class OffersJobs : public ::testing::Test {
 protected:
  OffersJobs() {
    use_fake_vendor(env, vendor, kJobsOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_OFFER_SITE_URL", "https://allegro.example");
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_ERLI_WEB_URL", "https://erli.example");
    // The fake Allegro serves the base offers' pictures on a loopback address.
    env.set("VESTRANO_ALLOW_LOOPBACK_DOWNLOADS", "1");
    allegro.seed_demo_offers(20261218, 2);
    // The fake's pictures live on its own picture host.
    for (const auto& id : allegro.product_offer_ids()) {
      auto offer = allegro.product_offer(id);
      offer["images"] = Json::array({allegro.offer_picture_url(id + "-1.png"), allegro.offer_picture_url(id + "-2.jpg")});
      // This EAN in place of the one the demo offer carries.
      auto& parameters = offer["parameters"];
      parameters.erase(std::remove_if(parameters.begin(), parameters.end(),
                                      [](const Json& p) { return p.value("id", "") == "225693"; }),
                       parameters.end());
      parameters.push_back({{"id", "225693"}, {"values", Json::array({"5901234123457"})}});
      allegro.add_product_offer(std::move(offer));
    }
    TestApp::Options options;
    options.after_setup = [this](shell::AppHandle& app) { images = *shell::resolve_offer_images_dir(app); };
    app = std::make_unique<TestApp>(std::move(options));
    client = app->client();
    save_vendor_session(*app, vendor, kJobsOwner);
    for (const auto& [platform, account] : {std::pair{"allegro", "sklep"}, std::pair{"erli", "butik"}}) {
      const auto integration = vendor.add_integration(kJobsOwner, platform, account);
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, '{}', '{}')",
                       kJobsOwner, integration, platform, account));
    }
    for (const char* e : {"offers-job-assets-progress", "offers-job-assets-end", "offers-job-assets-error"})
      client->listen(e);
    auto synced = client->invoke(
        "offers_sync_by_accounts",
        {{"accounts", Json::array({{{"channel", {{"platform", "allegro"}, {"account", "sklep"}}},
                                    {"scopes", Json::array()}}})}});
    EXPECT_TRUE(synced.ok) << synced.value.dump();
  }

  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  std::int64_t scalar(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  }
  std::string text(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_text(0); }).value();
  }
  Json main_offer_ids() {
    Json ids = Json::array();
    auto conn = db::get_pooled_connection(pool());
    auto rows = db::query_row_list(**conn, "SELECT id FROM offers WHERE job_id IS NULL ORDER BY id", {},
                                   [](const db::Row& r) { return r.column_i64(0); });
    for (auto id : rows.value()) ids.push_back(id);
    return ids;
  }
  // The job offers_job_create makes of these params, once its pictures are
  // in; 0 when refused.
  std::int64_t made_job(Json params) {
    auto created = client->invoke("offers_job_create", {{"params", std::move(params)}});
    EXPECT_TRUE(created.ok) << created.value.dump();
    if (!created.ok) return 0;
    EXPECT_TRUE(client->next_event("offers-job-assets-end").has_value());
    return created.value.get<std::int64_t>();
  }
  // The job's base offers in order, each as its title and its drafts' channels.
  Json drafts_of(std::int64_t job) {
    Json out = Json::array();
    auto bases = client->invoke("offers_job_load", {{"jobId", job}});
    EXPECT_TRUE(bases.ok) << bases.value.dump();
    if (!bases.ok) return out;
    for (const auto& base : bases.value) {
      auto listings = client->invoke("offers_job_listings", {{"jobId", job}, {"templateOfferId", base["id"]}});
      EXPECT_TRUE(listings.ok) << listings.value.dump();
      if (!listings.ok) continue;
      Json channels = Json::array();
      for (const auto& draft : listings.value["offers"]) channels.push_back(draft["channel"]);
      out.push_back({{"title", base["title"]}, {"drafts", std::move(channels)}});
    }
    return out;
  }
  static Json job_params(Json ids, Json accounts) {
    return {{"offerIds", std::move(ids)},
            {"commonData",
             {{"title", true}, {"description", true}, {"images", true}, {"price", true}, {"quantity", false},
              {"vatRate", false}, {"ean", true}, {"sku", true}}},
            {"accounts", std::move(accounts)}};
  }

  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  EnvOverride env;
  std::filesystem::path images;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

TEST_F(OffersJobs, AJobCopiesAllegroOffersToErliWithTheirPictures) {
  const Json ids = main_offer_ids();
  ASSERT_EQ(ids.size(), 2u);
  // The platform name as the seller may write it.
  auto created = client->invoke("offers_job_create",
                                {{"params", job_params(ids, Json::array({{{"platform", "ERLI"}, {"account", "butik"}}}))}});
  ASSERT_TRUE(created.ok) << created.value.dump();
  ASSERT_TRUE(created.value.is_number_integer());
  const std::int64_t job = created.value.get<std::int64_t>();

  // One progress event per base offer, then the end.
  for (int i = 0; i < 2; ++i) {
    auto progress = client->next_event("offers-job-assets-progress");
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ((*progress)["data"]["jobId"], job);
    EXPECT_EQ((*progress)["data"]["total"], 2);
    EXPECT_EQ((*progress)["data"]["running"], true);
  }
  auto end = client->next_event("offers-job-assets-end");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ((*end)["data"], (Json{{"jobId", job}}));

  auto status = client->invoke("offers_job_assets_status", {{"jobId", job}});
  ASSERT_TRUE(status.ok) << status.value.dump();
  EXPECT_EQ(events_sent_so_far(*app, *client, "offers-job-assets-error"), std::vector<Json>{});
  EXPECT_EQ(status.value, (Json{{"jobId", job}, {"done", 2}, {"total", 2}, {"running", false}}));

  auto bases = client->invoke("offers_job_load", {{"jobId", job}});
  ASSERT_TRUE(bases.ok) << bases.value.dump();
  ASSERT_EQ(bases.value.size(), 2u);
  for (const auto& base : bases.value) {
    EXPECT_TRUE(base["status"].is_null());
    EXPECT_EQ(base["assetsReady"], true);
    EXPECT_EQ(base["channel"], (Json{{"platform", "allegro"}, {"account", "sklep"}}));
    const auto gallery = images / std::to_string(base["id"].get<std::int64_t>());
    EXPECT_EQ(std::filesystem::file_size(gallery / "0.png"), fakes::FakeAllegroServer::offer_picture_bytes().size());
    EXPECT_TRUE(std::filesystem::exists(gallery / "1.jpg"));

    auto listings = client->invoke("offers_job_listings", {{"jobId", job}, {"templateOfferId", base["id"]}});
    ASSERT_TRUE(listings.ok) << listings.value.dump();
    EXPECT_TRUE(listings.value["listings"].empty());
    ASSERT_EQ(listings.value["offers"].size(), 1u);
    const auto& draft = listings.value["offers"][0];
    EXPECT_EQ(draft["status"], "draft");
    EXPECT_EQ(draft["channel"], (Json{{"platform", "erli"}, {"account", "butik"}}));
    EXPECT_EQ(draft["title"], base["title"]);
    EXPECT_EQ(draft["quantity"], 0);
    EXPECT_EQ(draft["assetsReady"], true);
    EXPECT_EQ(draft["hasImagesListed"], false);
    EXPECT_EQ(draft["thumbnailUrl"], (gallery / "0.png").string());
    // The draft's details are Erli's: the description and the EAN code.
    const auto details = Json::parse(text(fmt::format("SELECT data FROM offer_details WHERE offer_id = {}",
                                                      draft["id"].get<std::int64_t>())));
    EXPECT_TRUE(details.contains("description"));
    EXPECT_EQ(details["ean"], "5901234123457");
  }

  auto pending = client->invoke("offers_load_pending_jobs");
  ASSERT_TRUE(pending.ok);
  ASSERT_EQ(pending.value.size(), 1u);
  EXPECT_EQ(pending.value[0]["jobId"], job);
  EXPECT_EQ(pending.value[0]["total"], 2);

  // A second fetch finds nothing left and ends at once.
  auto again = client->invoke("offers_job_fetch_assets", {{"jobId", job}});
  ASSERT_TRUE(again.ok) << again.value.dump();
  EXPECT_TRUE(again.value.is_null());
  ASSERT_TRUE(client->next_event("offers-job-assets-end").has_value());

  // Deleting the job takes its offers and galleries; the synchronised offers stay.
  auto deleted = client->invoke("offers_job_delete", {{"jobId", job}});
  ASSERT_TRUE(deleted.ok) << deleted.value.dump();
  EXPECT_EQ(scalar("SELECT count(*) FROM offers WHERE job_id IS NOT NULL"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM offers"), 2);
  for (const auto& base : bases.value)
    EXPECT_FALSE(std::filesystem::exists(images / std::to_string(base["id"].get<std::int64_t>())));
  auto twice = client->invoke("offers_job_delete", {{"jobId", job}});
  EXPECT_FALSE(twice.ok);
  EXPECT_EQ(twice.value, "err_local_database");
  auto gone = client->invoke("offers_job_load", {{"jobId", job}});
  ASSERT_TRUE(gone.ok);
  EXPECT_TRUE(gone.value.empty());
}

// The command takes each picked offer once, in the order first named: an id
// named again makes no second base offer and no second draft on an account.
TEST_F(OffersJobs, AnOfferNamedTwiceIsCopiedOncePerAccount) {
  const Json ids = main_offer_ids();
  ASSERT_EQ(ids.size(), 2u);
  const Json butik = {{"platform", "erli"}, {"account", "butik"}};
  const auto job = made_job(job_params(Json::array({ids[1], ids[0], ids[1], ids[1]}), Json::array({butik})));
  ASSERT_NE(job, 0);
  EXPECT_EQ(scalar(fmt::format("SELECT total FROM multi_listing_jobs WHERE id = {}", job)), 2);
  EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM offers WHERE job_id = {} AND status = 'draft'", job)), 2);
  // The base offers in the order their offers were first named.
  const auto named = [&](const Json& id) {
    return text(fmt::format("SELECT title FROM offers WHERE id = {}", id.get<std::int64_t>()));
  };
  ASSERT_NE(named(ids[0]), named(ids[1]));
  EXPECT_EQ(drafts_of(job), Json::array({{{"title", named(ids[1])}, {"drafts", Json::array({butik})}},
                                         {{"title", named(ids[0])}, {"drafts", Json::array({butik})}}}));
}

// An account named more than once, its platform's name written another way
// too, is one target: each offer gets one draft on it.
TEST_F(OffersJobs, AnAccountNamedTwiceGetsOneDraftPerOffer) {
  const Json ids = main_offer_ids();
  ASSERT_EQ(ids.size(), 2u);
  const Json butik = {{"platform", "erli"}, {"account", "butik"}};
  const Json butik_again = {{"platform", "ERLI"}, {"account", "butik"}};
  const auto job = made_job(job_params(ids, Json::array({butik, butik_again, butik})));
  ASSERT_NE(job, 0);
  EXPECT_EQ(scalar(fmt::format("SELECT total FROM multi_listing_jobs WHERE id = {}", job)), 2);
  EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM offers WHERE job_id = {} AND status = 'draft'", job)), 2);
  const Json drafts = drafts_of(job);
  ASSERT_EQ(drafts.size(), 2u);
  for (const auto& base : drafts) EXPECT_EQ(base["drafts"], Json::array({butik})) << base.dump();
}

TEST_F(OffersJobs, JobCreationRefusals) {
  const Json ids = main_offer_ids();
  const Json erli_target = Json::array({{{"platform", "erli"}, {"account", "butik"}}});
  struct Case {
    Json params;
    const char* answer;
  };
  exec("INSERT INTO accounts (owner_id, integration_id, platform, account, disconnected_at) "
       "VALUES (7, 900, 'erli', 'stary', '2026-01-01T00:00:00.000Z'), (7, 901, 'shoper', 'sklep', NULL)");
  const Case cases[] = {
      {job_params(Json::array(), erli_target), "err_local_database"},
      {job_params(ids, Json::array()), "err_local_database"},
      {job_params(ids, Json::array({{{"platform", "erli"}, {"account", "stary"}}})), "err_integration_unknown_account"},
      {job_params(ids, Json::array({{{"platform", "erli"}, {"account", "BUTIK"}}})), "err_integration_unknown_account"},
      {job_params(ids, Json::array({{{"platform", "shoper"}, {"account", "sklep"}}})), "err_not_available"},
      {job_params(ids, Json::array({{{"platform", "allegro"}, {"account", "sklep"}}})), "err_offers_job_nothing_to_copy"},
      {job_params(Json::array({999999}), erli_target), "err_offers_job_offer_missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto answer = client->invoke("offers_job_create", {{"params", c.params}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, std::string(c.answer));
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM multi_listing_jobs"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM offers WHERE job_id IS NOT NULL"), 0);
}

TEST_F(OffersJobs, OffersCreateMakesAnEmptyDraftOnAConnectedAccount) {
  auto erli_draft = client->invoke("offers_create", {{"account", {{"platform", "Erli"}, {"account", "butik"}}}});
  ASSERT_TRUE(erli_draft.ok) << erli_draft.value.dump();
  const auto id = erli_draft.value.get<std::int64_t>();
  EXPECT_EQ(text(fmt::format("SELECT data FROM offer_details WHERE offer_id = {}", id)),
            R"({"dispatchTime":{"period":1},"images":[],"status":"inactive","taxRate":"TAX_23"})");
  EXPECT_EQ(text(fmt::format("SELECT status || '|' || price_minor || currency || '|' || quantity || '|' || "
                             "coalesce(vat_rate, '-') || '|' || assets_ready || '|' || title || sku FROM offers "
                             "WHERE id = {}",
                             id)),
            "draft|0PLN|0|23|1|");
  auto second = client->invoke("offers_create", {{"account", {{"platform", "erli"}, {"account", "butik"}}}});
  ASSERT_TRUE(second.ok) << second.value.dump();
  EXPECT_NE(second.value.get<std::int64_t>(), id);

  auto allegro_draft = client->invoke("offers_create", {{"account", {{"platform", "allegro"}, {"account", "sklep"}}}});
  ASSERT_TRUE(allegro_draft.ok) << allegro_draft.value.dump();
  EXPECT_EQ(scalar(fmt::format("SELECT vat_rate IS NULL FROM offers WHERE id = {}", allegro_draft.value.get<std::int64_t>())), 1);

  exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, 901, 'shoper', 'sklep')");
  const auto before = scalar("SELECT count(*) FROM offers");
  auto refused = client->invoke("offers_create", {{"account", {{"platform", "shoper"}, {"account", "sklep"}}}});
  EXPECT_EQ(refused.value, "err_not_available");
  auto unknown = client->invoke("offers_create", {{"account", {{"platform", "erli"}, {"account", "Butik"}}}});
  EXPECT_EQ(unknown.value, "err_integration_unknown_account");
  EXPECT_EQ(scalar("SELECT count(*) FROM offers"), before);
}

// Two Allegro accounts of one name: the new offer goes to the account the
// seller picked, named as the page names it (its integration beside its
// name); the name alone takes neither.
TEST_F(OffersJobs, OffersCreateOnOneOfTwoAccountsOfOneNameMakesTheDraftOnThatAccount) {
  const auto second = vendor.add_integration(kJobsOwner, "allegro", "sklep");
  exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, 'allegro', "
                   "'sklep')",
                   kJobsOwner, second));
  const auto first = scalar("SELECT integration_id FROM accounts WHERE platform = 'allegro' ORDER BY id LIMIT 1");
  ASSERT_NE(first, second);
  for (const auto integration : {second, first}) {
    SCOPED_TRACE(integration);
    auto draft = client->invoke(
        "offers_create",
        {{"account", {{"platform", "allegro"}, {"account", "sklep"}, {"integrationId", integration}}}});
    ASSERT_TRUE(draft.ok) << draft.value.dump();
    EXPECT_EQ(scalar(fmt::format("SELECT a.integration_id FROM offers o JOIN accounts a ON a.id = o.account_id "
                                 "WHERE o.id = {}",
                                 draft.value.get<std::int64_t>())),
              integration);
  }
  const auto before = scalar("SELECT count(*) FROM offers");
  auto by_name = client->invoke("offers_create", {{"account", {{"platform", "allegro"}, {"account", "sklep"}}}});
  EXPECT_EQ(by_name.value, "err_integration_account_ambiguous");
  EXPECT_EQ(scalar("SELECT count(*) FROM offers"), before);
}

}  // namespace
}  // namespace vestrano::testing
