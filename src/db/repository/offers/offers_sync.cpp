/*
 * Turns a choice of offers to synchronise into a list of targets, and saves synchronised offers to
 * the database. A choice by accounts or by ids maps directly to targets, while links are first
 * matched against saved offers and then, failing that, spread over the owner's connected accounts
 * on the platform. save_synced_offers writes a whole batch in one transaction and updates the
 * photo references of each offer that brings its content.
 */
#include "db/repository/offers/offers_sync.hpp"

#include <algorithm>
#include <map>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/columns.hpp"
#include "db/repository/offers/offer_links.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/repository/shipping/senders.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::offers {

namespace {

// Asked before kUpsert, whose returned id does not tell an insert from an update.
constexpr std::string_view kExists =
    "SELECT EXISTS (SELECT 1 FROM offers WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3)";

// The conflict target repeats the condition of a partial unique index, so rows without an
// external_id, such as new local drafts, never conflict. A null VAT rate or marketplace id keeps
// the saved value: 23 stays 23 when null arrives. The other listed fields are overwritten even by
// null. RETURNING gives the row's id for an insert and an update alike.
constexpr std::string_view kUpsert =
    "INSERT INTO offers (owner_id, account_id, external_id, title, sku, thumbnail_url, url, status, price_minor, "
    "currency, quantity, vat_rate, marketplace_id, error_message) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) "
    "ON CONFLICT (owner_id, account_id, external_id) WHERE external_id IS NOT NULL DO UPDATE SET "
    "title = excluded.title, sku = excluded.sku, thumbnail_url = excluded.thumbnail_url, url = excluded.url, "
    "status = excluded.status, price_minor = excluded.price_minor, currency = excluded.currency, "
    "quantity = excluded.quantity, error_message = excluded.error_message, "
    "vat_rate = COALESCE(excluded.vat_rate, offers.vat_rate), "
    "marketplace_id = COALESCE(excluded.marketplace_id, offers.marketplace_id), "
    "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
    "RETURNING id";

constexpr std::string_view kDetails =
    "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (offer_id) DO UPDATE SET data = excluded.data";

// Changes only A to Z and leaves the bytes of other UTF-8 letters alone, whatever the locale.
// SQLite's built-in lower() does the same, so codes from both sources agree.
std::string lower_ascii(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Trimmed of white space at both ends; empty and repeated texts dropped, the
// first occurrence and the order kept.
std::vector<std::string> trimmed_unique(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& text : texts) {
    auto pieces = split_unicode_whitespace(text);
    if (pieces.empty()) continue;
    // The pieces serve only to find the two ends, and inner white space stays. For "  ab cd ab "
    // the first piece is found at 2 and the last at 8, so end is 10 and the result is "ab cd ab".
    const auto start = text.find(pieces.front());
    const auto end = text.rfind(pieces.back()) + pieces.back().size();
    std::string trimmed = text.substr(start, end - start);
    if (std::find(out.begin(), out.end(), trimmed) == out.end()) out.push_back(std::move(trimmed));
  }
  return out;
}

// Only the id comes from the lookup; the platform and account name are taken from the channel,
// with the platform lowered to match what read_account_ref yields.
Result<SyncAccountRef> channel_account(Connection& conn, std::int64_t owner, const ShipmentChannel& channel) {
  auto id = shipping::find_platform_account_id(conn, owner, channel);
  if (!id) return fail(std::move(id.error()));
  return SyncAccountRef{*id, lower_ascii(channel.platform), channel.account};
}

Result<SyncAccountRef> read_account_ref(const Row& row) {
  SyncAccountRef a;
  if (auto read = read_columns(row, a.id, a.platform, a.account); !read) return fail(std::move(read.error()));
  return a;
}

struct LinkedAccount {
  SyncAccountRef account;
  std::string external_id;
};

// Works in two passes. The first ties each link to the account of a saved offer, or sets its offer
// id aside by platform; the second looks up the accounts of those platforms. The maps give a
// steady order: accounts by id, then platforms by code.
Result<std::vector<OffersSyncTarget>> resolve_links(Connection& conn, std::int64_t owner,
                                                    const std::vector<std::string>& raw_links,
                                                    records::OffersSyncSummary& summary) {
  std::map<std::int64_t, SyncAccountOffers> by_account;
  std::map<std::string, std::vector<std::string>> by_platform;
  std::uint64_t unmatched_shop_links = 0;
  // The summary may arrive with skips already counted, so the final check compares against this
  // value and not against zero.
  const auto skipped_before = summary.skipped;
  for (const auto& link : trimmed_unique(raw_links)) {
    if (auto recognised = recognise_offer_link(link)) {
      const auto platform = std::string(platforms::code(recognised->platform));
      // If several connected accounts hold the offer, the lowest account id wins, so a link leads
      // to one account only.
      auto account = query_optional_row(
          conn,
          "SELECT a.id, lower(a.platform), a.account FROM offers o "
          "JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id "
          // An Erli link carries Erli's product number, which the offer keeps
          // as its marketplace id (its external id is the seller's own);
          // every other link carries the offer's own id.
          "WHERE o.owner_id = ?1 AND lower(a.platform) = lower(?2) AND a.disconnected_at IS NULL "
          "AND CASE WHEN lower(a.platform) = 'erli' THEN o.marketplace_id = ?3 ELSE o.external_id = ?3 END "
          "ORDER BY a.id, o.id LIMIT 1",
          {owner, platform, recognised->offer_id}, read_account_ref, Caching::Cached);
      if (!account) return fail(std::move(account.error()).context("odczyt konta oferty " + recognised->offer_id));
      // Links to the same account share one target: its account data is simply assigned again and
      // the offer id added. An offer not saved yet has no known account, so its id waits in
      // by_platform.
      if (*account) {
        auto& target = by_account[(*account)->id];
        target.account = std::move(**account);
        target.from_links = true;
        target.offer_ids.push_back(recognised->offer_id);
      } else {
        by_platform[platform].push_back(recognised->offer_id);
      }
      continue;
    }
    if (!is_inpost_shop_link(link)) {
      ++summary.skipped;
      continue;
    }
    // These links give no offer id, so the saved url must equal the trimmed link exactly. The
    // external_id is required because it is what goes into the target.
    auto stored = query_optional_row(
        conn,
        "SELECT a.id, lower(a.platform), a.account, o.external_id FROM offers o "
        "JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id "
        "WHERE o.owner_id = ?1 AND lower(a.platform) = lower(?2) AND a.disconnected_at IS NULL "
        "AND o.url = ?3 AND o.external_id IS NOT NULL LIMIT 1",
        {owner, "inpost_merchant", link},
        [](const Row& row) -> Result<LinkedAccount> {
          LinkedAccount l;
          if (auto read = read_columns(row, l.account.id, l.account.platform, l.account.account, l.external_id); !read)
            return fail(std::move(read.error()));
          return l;
        },
        Caching::Cached);
    if (!stored) return fail(std::move(stored.error()).context("odczyt oferty po adresie"));
    // Counted in both numbers: skipped goes to the caller, and unmatched_shop_links chooses the
    // error code at the end.
    if (!*stored) {
      ++summary.skipped;
      ++unmatched_shop_links;
      continue;
    }
    auto& target = by_account[(*stored)->account.id];
    target.account = std::move((*stored)->account);
    target.from_links = true;
    target.offer_ids.push_back(std::move((*stored)->external_id));
  }

  std::vector<OffersSyncTarget> targets;
  for (auto& [id, target] : by_account) targets.emplace_back(std::move(target));
  for (auto& [platform, ids] : by_platform) {
    auto accounts = query_row_list(conn,
                                   "SELECT id, lower(platform), account FROM accounts WHERE owner_id = ?1 "
                                   "AND lower(platform) = lower(?2) AND disconnected_at IS NULL ORDER BY account, id",
                                   {owner, platform}, read_account_ref, Caching::Cached);
    if (!accounts) return fail(std::move(accounts.error()).context("odczyt kont platformy"));
    // With no connected account on the platform, each waiting id counts as skipped: three ids add
    // 3.
    if (accounts->empty()) {
      summary.skipped += ids.size();
      continue;
    }
    targets.emplace_back(SyncPlatformOffers{std::move(*accounts), std::move(ids), true});
  }
  // One usable target is enough to succeed, with the rest only counted as skipped. An empty list
  // of links skips nothing and returns no targets without an error. A single unmatched shop link
  // is enough to select not_available over the general code.
  if (targets.empty() && summary.skipped > skipped_before)
    return fail(err::code_error(unmatched_shop_links > 0 ? err::not_available : err::offers_sync_no_matching_link));
  return targets;
}

}  // namespace

// Only the choice by links changes `summary`. In a choice by accounts, the first account that
// cannot be resolved fails the whole call.
Result<std::vector<OffersSyncTarget>> resolve_offers_sync_selection(Connection& conn, std::int64_t owner,
                                                                    const OffersSyncSelection& selection,
                                                                    records::OffersSyncSummary& summary) {
  if (const auto* by_accounts = std::get_if<SyncByAccounts>(&selection)) {
    std::vector<OffersSyncTarget> targets;
    for (const auto& chosen : by_accounts->accounts) {
      auto account = channel_account(conn, owner, chosen.channel);
      if (!account) return fail(std::move(account.error()));
      targets.emplace_back(SyncAccountScopes{std::move(*account), chosen.scopes});
    }
    return targets;
  }
  if (const auto* by_ids = std::get_if<SyncByIds>(&selection)) {
    auto ids = trimmed_unique(by_ids->offer_ids);
    // Checked after trimming, so a list holding only blank ids is refused before any account
    // lookup.
    if (ids.empty()) return fail(err::code_error(err::offers_sync_ids_required));
    auto account = channel_account(conn, owner, by_ids->channel);
    if (!account) return fail(std::move(account.error()));
    return std::vector<OffersSyncTarget>{SyncAccountOffers{std::move(*account), std::move(ids)}};
  }
  // std::get throws if the selection holds another type, so a new kind of selection needs its own
  // branch above.
  return resolve_links(conn, owner, std::get<SyncByLinks>(selection).links, summary);
}

// The batch is saved whole or not at all: any error returns before the commit, and the counts are
// handed out only after it.
Result<SavedOffersCounts> save_synced_offers(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                             const std::vector<SyncedOffer>& batch) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja synchronizacji ofert"));
  SavedOffersCounts counts;
  for (const auto& offer : batch) {
    // Sees rows written earlier in this transaction, so an external_id that occurs twice in a new
    // batch counts once as added and once as updated.
    auto existed = query_one_row(conn, kExists, {owner, account_id, offer.external_id},
                                 [](const Row& r) { return r.column_bool(0); }, Caching::Cached);
    if (!existed) return fail(std::move(existed.error()).context("sprawdzenie oferty"));
    const std::string status(json::enum_text(offer.status));
    auto id = query_one_row(conn, kUpsert,
                            {owner, account_id, offer.external_id, offer.title, offer.sku, offer.thumbnail_url,
                             offer.url, status, offer.price_minor, offer.currency, offer.quantity, offer.vat_rate,
                             offer.marketplace_id, offer.error_message},
                            [](const Row& r) { return r.column_i64(0); }, Caching::Cached);
    if (!id) return fail(std::move(id.error()).context("zapis oferty " + offer.external_id));
    // An offer without details keeps its saved content and photo references.
    if (offer.details) {
      auto stored = conn.execute(kDetails, {*id, owner, *offer.details}, Caching::Cached);
      if (!stored) return fail(std::move(stored.error()).context("zapis treści oferty " + offer.external_id));
      // Runs inside this transaction, as the function requires, so content, references and queued
      // photo releases are committed together.
      if (auto refs = refresh_offer_photo_refs(conn, owner, *id, *offer.details); !refs)
        return fail(std::move(refs.error()));
    }
    ++(*existed ? counts.updated : counts.added);
  }
  if (auto done = tx->commit(); !done) return fail(std::move(done.error()).context("zatwierdzenie synchronizacji ofert"));
  return counts;
}

}  // namespace vestrano::db::offers
