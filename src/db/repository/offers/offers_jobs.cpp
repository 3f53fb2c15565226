#include "db/repository/offers/offers_jobs.hpp"

#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/platform_names.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "db/repository/shipping/senders.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::offers {

Result<std::vector<std::int64_t>> close_job_if_complete(Connection& conn, std::int64_t owner, std::int64_t job_id) {
  auto closed = conn.execute(
      "UPDATE multi_listing_jobs SET status = 'done', last_edit = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "WHERE id = ?2 AND owner_id = ?1 AND status <> 'done' AND NOT EXISTS "
      "(SELECT 1 FROM offers o WHERE o.owner_id = ?1 AND o.job_id = ?2 AND o.status IS NOT NULL)",
      {owner, job_id}, Caching::Cached);
  if (!closed) return fail(std::move(closed.error()).context("Nie udało się zamknąć zadania"));
  if (*closed == 0) return std::vector<std::int64_t>{};
  auto bases = query_row_list(conn,
                              "SELECT id FROM offers WHERE owner_id = ?1 AND job_id = ?2 AND template_offer_id IS NULL",
                              {owner, job_id}, [](const Row& r) { return r.column_i64(0); }, Caching::Cached);
  if (!bases) return fail(std::move(bases.error()).context("Nie udało się wczytać ofert bazowych zadania"));
  return std::move(*bases);
}

Result<std::vector<records::JobSummary>> load_pending_multi_listing_jobs(Connection& conn, std::int64_t owner) {
  auto jobs = query_row_list(
      conn,
      "SELECT j.id,"
      " (SELECT count(*) FROM job_listings l WHERE l.owner_id = j.owner_id AND l.job_id = j.id),"
      " (SELECT count(*) FROM offers o WHERE o.owner_id = j.owner_id AND o.job_id = j.id AND o.status IS NOT NULL),"
      " j.last_edit"
      " FROM multi_listing_jobs AS j WHERE j.owner_id = ?1 AND j.status IN ('pending', 'running', 'error')"
      " ORDER BY j.last_edit DESC, j.id DESC",
      {owner},
      [](const Row& r) -> Result<records::JobSummary> {
        auto id = r.column_i64(0);
        if (!id) return fail(id.error());
        auto listed = r.column_i64(1);
        if (!listed) return fail(listed.error());
        auto waiting = r.column_i64(2);
        if (!waiting) return fail(waiting.error());
        auto edited = r.column_text(3);
        if (!edited) return fail(edited.error());
        return records::JobSummary{*id, *listed, *listed + *waiting, std::move(*edited)};
      });
  if (!jobs) return fail(std::move(jobs.error()).context("Nie udało się wczytać zapisanych zadań"));
  return std::move(*jobs);
}

}  // namespace vestrano::db::offers

namespace vestrano::db::offers {
namespace {

using records::GetCreateJobParams;
using records::OfferCommonData;

// Drafts of a job are made only for the marketplaces the offer editor knows.
bool offer_platform_takes_drafts(platforms::MarketplacePlatform platform) {
  using platforms::MarketplacePlatform;
  return platform == MarketplacePlatform::Allegro || platform == MarketplacePlatform::Erli ||
         platform == MarketplacePlatform::InpostMerchant;
}

struct JobTarget {
  std::int64_t account_id = 0;
  std::string platform;
  OfferCommonData flags;
};

struct JobSourceOffer {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  std::string platform;
  std::string title;
  std::string sku;
  std::optional<std::string> thumbnail_url;
  std::int64_t price_minor = 0;
  std::string currency;
  std::int64_t quantity = 0;
  std::optional<std::int64_t> vat_rate;
  std::optional<std::string> content;
};

Result<std::vector<JobTarget>> resolve_job_target_accounts(Connection& conn, std::int64_t owner,
                                                           const GetCreateJobParams& params) {
  std::vector<JobTarget> targets;
  // Each account once, where first named: an account named twice (its
  // platform's name written another way too) would get two drafts per offer.
  std::unordered_set<std::int64_t> seen;
  for (const auto& channel : params.accounts) {
    auto id = shipping::find_platform_account_id(conn, owner, channel);
    if (!id) return fail(std::move(id.error()));
    if (!seen.insert(*id).second) continue;
    auto platform = query_one_row(conn, "SELECT platform FROM accounts WHERE id = ?1 AND owner_id = ?2", {*id, owner},
                                  [](const Row& r) { return r.column_text(0); }, Caching::Cached);
    if (!platform)
      return fail(std::move(platform.error())
                      .context(fmt::format("Nie udało się wczytać konta {} na platformie {}", channel.account,
                                           channel.platform)));
    auto code = platforms::parse_marketplace_platform(*platform);
    if (!code || !offer_platform_takes_drafts(*code)) return fail(err::code_error(err::not_available));
    targets.push_back({*id, std::move(*platform), params.commonData});
  }
  return targets;
}

// Each picked offer once, in the order first picked: an id named twice would
// make a second base offer and a second draft on every account.
std::vector<std::int64_t> first_of_each(const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> once;
  std::unordered_set<std::int64_t> seen;
  for (auto id : ids)
    if (seen.insert(id).second) once.push_back(id);
  return once;
}

Result<std::vector<JobSourceOffer>> load_job_source_offers(Connection& conn, std::int64_t owner,
                                                           const std::vector<std::int64_t>& ids) {
  std::vector<JobSourceOffer> offers;
  for (auto id : first_of_each(ids)) {
    auto offer = query_optional_row(
        conn,
        "SELECT o.account_id, a.platform, o.title, o.sku, o.thumbnail_url, o.price_minor, o.currency, o.quantity, "
        "o.vat_rate, (SELECT d.data FROM offer_details d WHERE d.offer_id = o.id) "
        "FROM offers o JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id "
        "WHERE o.owner_id = ?1 AND o.id = ?2 AND o.job_id IS NULL AND o.status IS NOT NULL",
        {owner, id},
        [id](const Row& r) -> Result<JobSourceOffer> {
          JobSourceOffer o;
          o.id = id;
          auto account = r.column_i64(0);
          if (!account) return fail(account.error());
          o.account_id = *account;
          auto platform = r.column_text(1);
          if (!platform) return fail(platform.error());
          o.platform = std::move(*platform);
          auto title = r.column_text(2);
          if (!title) return fail(title.error());
          o.title = std::move(*title);
          auto sku = r.column_text(3);
          if (!sku) return fail(sku.error());
          o.sku = std::move(*sku);
          auto thumb = r.column_optional_text(4);
          if (!thumb) return fail(thumb.error());
          o.thumbnail_url = std::move(*thumb);
          auto price = r.column_i64(5);
          if (!price) return fail(price.error());
          o.price_minor = *price;
          auto currency = r.column_text(6);
          if (!currency) return fail(currency.error());
          o.currency = std::move(*currency);
          auto quantity = r.column_i64(7);
          if (!quantity) return fail(quantity.error());
          o.quantity = *quantity;
          auto vat = r.column_optional_i64(8);
          if (!vat) return fail(vat.error());
          o.vat_rate = *vat;
          auto content = r.column_optional_text(9);
          if (!content) return fail(content.error());
          o.content = std::move(*content);
          return o;
        },
        Caching::Cached);
    if (!offer) return fail(std::move(offer.error()).context("Nie udało się wczytać oferty " + std::to_string(id)));
    if (!*offer) return fail(err::code_error(err::offers_job_offer_missing));
    offers.push_back(std::move(**offer));
  }
  return offers;
}

Status insert_details(Connection& conn, std::int64_t owner, std::int64_t offer_id, std::string_view data) {
  auto inserted = conn.execute("INSERT INTO offer_details (offer_id, owner_id, data) VALUES (?1, ?2, ?3)",
                               {offer_id, owner, data}, Caching::Cached);
  if (!inserted) return fail(std::move(inserted.error()));
  return {};
}

Result<std::int64_t> insert_job_base_offer(Connection& conn, std::int64_t owner, std::int64_t job_id,
                                           const JobSourceOffer& offer) {
  auto inserted = conn.execute(
      "INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, external_id, status, title, sku, "
      "thumbnail_url, price_minor, currency, quantity, vat_rate, assets_ready, has_images_listed) "
      "VALUES (?1, ?2, ?3, NULL, NULL, NULL, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0, NULL)",
      {owner, offer.account_id, job_id, offer.title, offer.sku, offer.thumbnail_url, offer.price_minor, offer.currency,
       offer.quantity, offer.vat_rate},
      Caching::Cached);
  if (!inserted) return fail(std::move(inserted.error()));
  const auto base_id = conn.last_insert_rowid();
  if (offer.content)
    if (auto details = insert_details(conn, owner, base_id, *offer.content); !details)
      return fail(std::move(details.error()));
  // The copy names the same stored pictures as the picked offer; without the
  // references a picture the picked offer drops later would be released while
  // the job still shows it.
  auto refs = conn.execute(
      "INSERT OR IGNORE INTO photo_refs (owner_id, offer_id, url) "
      "SELECT owner_id, ?2, url FROM photo_refs WHERE owner_id = ?1 AND offer_id = ?3",
      {owner, base_id, offer.id}, Caching::Cached);
  if (!refs) return fail(std::move(refs.error()).context("Nie udało się zapisać zdjęć oferty"));
  return base_id;
}

Result<std::optional<std::string>> build_draft_content(const JobSourceOffer& offer, const JobTarget& target,
                                                       const JobDraftDetailsBuilder& build_details) {
  std::optional<nlohmann::json> parsed;
  if (offer.content) {
    auto value = json::parse_value_text(*offer.content);
    if (value.is_discarded()) return fail(AppError::fixed("Nieprawidłowa treść oferty w bazie"));
    parsed = std::move(value);
  }
  auto built = build_details(offer.platform, parsed ? &*parsed : nullptr, target.platform, target.flags.description,
                             target.flags.ean);
  if (!built) return fail(std::move(built.error()));
  if (!*built || !(*built)->is_object() || (*built)->empty()) return std::optional<std::string>{};
  try {
    return std::optional<std::string>{(*built)->dump()};
  } catch (const nlohmann::json::exception& e) {
    return fail(AppError::json(e.what()).context("Nie udało się złożyć treści oferty"));
  }
}

Status insert_job_draft(Connection& conn, std::int64_t owner, std::int64_t job_id, std::int64_t base_id,
                        const JobSourceOffer& offer, const JobTarget& target,
                        const std::optional<std::string>& content) {
  const auto& f = target.flags;
  const std::string empty;
  const std::optional<std::string> no_text;
  const std::optional<std::int64_t> no_rate;
  const std::optional<std::int64_t> images_listed = f.images ? std::optional<std::int64_t>(0) : std::nullopt;
  auto inserted = conn.execute(
      "INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, title, sku, thumbnail_url, price_minor, "
      "currency, quantity, vat_rate, has_images_listed, external_id, status, assets_ready) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, NULL, 'draft', 0)",
      {owner, target.account_id, job_id, base_id, f.title ? offer.title : empty, f.sku ? offer.sku : empty,
       f.images ? offer.thumbnail_url : no_text, f.price ? offer.price_minor : std::int64_t{0}, offer.currency,
       f.quantity ? offer.quantity : std::int64_t{0}, f.vatRate ? offer.vat_rate : no_rate, images_listed},
      Caching::Cached);
  if (!inserted) return fail(std::move(inserted.error()));
  if (!content) return {};
  const auto draft_id = conn.last_insert_rowid();
  if (auto details = insert_details(conn, owner, draft_id, *content); !details) return details;
  // A draft names the stored pictures its own content carries, as a saved offer does.
  return refresh_offer_photo_refs(conn, owner, draft_id, *content);
}

}  // namespace

Result<std::int64_t> create_multi_listing_job(Connection& conn, std::int64_t owner, const GetCreateJobParams& params,
                                              const JobDraftDetailsBuilder& build_details) {
  if (params.offerIds.empty()) return fail(AppError::fixed("Nie wskazano ofert do skopiowania"));
  if (params.accounts.empty()) return fail(AppError::fixed("Nie wskazano kont docelowych"));
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  auto targets = resolve_job_target_accounts(conn, owner, params);
  if (!targets) return fail(std::move(targets.error()));
  auto offers = load_job_source_offers(conn, owner, params.offerIds);
  if (!offers) return fail(std::move(offers.error()));

  std::int64_t drafts = 0;
  for (const auto& offer : *offers)
    for (const auto& target : *targets)
      if (target.account_id != offer.account_id) ++drafts;
  if (drafts == 0) return fail(err::code_error(err::offers_job_nothing_to_copy));

  auto job = conn.execute("INSERT INTO multi_listing_jobs (owner_id, status, total) VALUES (?1, 'pending', ?2)",
                          {owner, drafts}, Caching::Cached);
  if (!job) return fail(std::move(job.error()).context("Nie udało się założyć zadania"));
  const auto job_id = conn.last_insert_rowid();

  for (const auto& offer : *offers) {
    auto base_id = insert_job_base_offer(conn, owner, job_id, offer);
    if (!base_id) return fail(std::move(base_id.error()));
    for (const auto& target : *targets) {
      if (target.account_id == offer.account_id) continue;
      auto content = build_draft_content(offer, target, build_details);
      if (!content) return fail(std::move(content.error()));
      if (auto draft = insert_job_draft(conn, owner, job_id, *base_id, offer, target, *content); !draft)
        return fail(std::move(draft.error()));
    }
  }
  if (auto done = tx->commit(); !done) return fail(std::move(done.error()));
  return job_id;
}

Result<std::vector<records::OfferRow>> load_job_base_offer_rows(Connection& conn, std::int64_t owner,
                                                                std::int64_t job_id) {
  return load_job_offer_rows(conn, owner, job_id, std::nullopt, {"status IS NULL"});
}

Result<records::JobListingsData> load_job_listings(Connection& conn, std::int64_t owner, std::int64_t job_id,
                                                   std::int64_t template_offer_id) {
  records::JobListingsData data;
  auto listings = query_row_list(
      conn,
      "SELECT l.id, l.offer_id, l.was_listed, l.was_deleted, l.listed_at, "
      "(SELECT json_object('platform', lower(a.platform), 'account', a.account) FROM accounts a "
      "WHERE a.id = l.account_id AND a.owner_id = l.owner_id) "
      "FROM job_listings l WHERE owner_id = ?1 AND job_id = ?2 AND template_offer_id = ?3 ORDER BY id",
      {owner, job_id, template_offer_id},
      [](const Row& r) -> Result<records::JobListingRow> {
        records::JobListingRow row;
        auto id = r.column_i64(0);
        if (!id) return fail(id.error());
        row.id = *id;
        auto offer = r.column_optional_i64(1);
        if (!offer) return fail(offer.error());
        row.offerId = *offer;
        auto listed = r.column_bool(2);
        if (!listed) return fail(listed.error());
        auto deleted = r.column_bool(3);
        if (!deleted) return fail(deleted.error());
        row.state = !*listed   ? records::JobListingState::Draft
                    : *deleted ? records::JobListingState::Deleted
                               : records::JobListingState::Listed;
        auto at = r.column_optional_text(4);
        if (!at) return fail(at.error());
        row.listedAt = std::move(*at);
        auto channel = r.column_optional_text(5);
        if (!channel) return fail(channel.error());
        auto parsed = read_stored_channel(channel->value_or(""));
        if (!parsed) return fail(std::move(parsed.error()));
        row.channel = std::move(*parsed);
        return row;
      },
      Caching::Cached);
  if (!listings) return fail(std::move(listings.error()).context("Nie udało się wczytać wierszy zadania"));
  data.listings = std::move(*listings);
  auto drafts = load_job_offer_rows(conn, owner, job_id, template_offer_id, {});
  if (!drafts) return fail(std::move(drafts.error()));
  data.offers = std::move(*drafts);
  return data;
}

Result<std::vector<std::int64_t>> delete_multi_listing_job(Connection& conn, std::int64_t owner, std::int64_t job_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("Nie udało się otworzyć transakcji usuwania zadania"));
  auto bases = query_row_list(conn,
                              "SELECT id FROM offers WHERE owner_id = ?1 AND job_id = ?2 AND template_offer_id IS NULL",
                              {owner, job_id}, [](const Row& r) { return r.column_i64(0); }, Caching::Cached);
  if (!bases) return fail(std::move(bases.error()).context("Nie udało się wczytać ofert bazowych zadania"));
  auto urls = read_photo_registry_list(conn,
                                       "SELECT DISTINCT r.url FROM photo_refs r JOIN offers o ON o.id = r.offer_id "
                                       "AND o.owner_id = r.owner_id WHERE r.owner_id = ?1 AND o.job_id = ?2",
                                       {owner, job_id});
  if (!urls) return fail(std::move(urls.error()));
  auto deleted = conn.execute("DELETE FROM multi_listing_jobs WHERE id = ?1 AND owner_id = ?2", {job_id, owner},
                              Caching::Cached);
  if (!deleted) return fail(std::move(deleted.error()).context("Nie udało się usunąć zadania"));
  if (*deleted == 0)
    return fail(AppError::fixed(fmt::format("Zadanie {} nie istnieje albo należy do innego właściciela", job_id)));
  if (auto queued = queue_photo_releases(conn, owner, *urls); !queued) return fail(std::move(queued.error()));
  if (auto done = tx->commit(); !done)
    return fail(std::move(done.error()).context("Nie udało się zatwierdzić usuwania zadania"));
  return std::move(*bases);
}

Result<bool> is_multi_listing_job_open(Connection& conn, std::int64_t owner, std::int64_t job_id) {
  auto open = query_one_row(
      conn, "SELECT EXISTS(SELECT 1 FROM multi_listing_jobs WHERE id = ?2 AND owner_id = ?1 AND status <> 'done')",
      {owner, job_id}, [](const Row& r) { return r.column_bool(0); }, Caching::Cached);
  if (!open) return fail(std::move(open.error()).context("Nie udało się sprawdzić stanu zadania"));
  return *open;
}

}  // namespace vestrano::db::offers
