/*
 * Keeps the link between a stored offer and its marketplace listing, and takes a multi-listing
 * job's draft out of its job once that listing exists. A create first leaves an intent row;
 * keeping the marketplace id deletes that row in the same transaction, so an intent still present
 * marks a create whose outcome is unsettled. Recovery reads the open intents and then links,
 * clears or reopens them. The helpers in the unnamed namespaces open no transaction, while the
 * exported writers open one and commit as their last step, so a step that fails returns before
 * anything is committed.
 */
#include "db/repository/offers/offer_editor_listing.hpp"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "db/repository/offers/offer_editor_data.hpp"
#include "db/repository/offers/offers_jobs.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::offers {

namespace {

// Inside the caller's transaction: the offer's external id, set only while it
// has none, and its create intent settled with it.
Status link_external_id(Connection& conn, std::int64_t owner, std::int64_t offer_id, std::string_view external_id) {
  // `external_id IS NULL` lets the first id win: with "A1" stored, a call bringing "B2" changes no
  // row and "A1" stays.
  auto set = conn.execute(
      "UPDATE offers SET external_id = ?3 WHERE id = ?2 AND owner_id = ?1 AND external_id IS NULL",
      {owner, offer_id, std::string(external_id)});
  if (!set) return fail(std::move(set.error()).context(fmt::format("Nie udało się zapisać external_id oferty {}", offer_id)));
  // No changed row has two causes, an id kept earlier or no such offer of this owner. The second
  // query tells them apart, and only the missing offer is an error.
  if (*set == 0) {
    auto exists = query_optional_row(conn, "SELECT 1 FROM offers WHERE id = ?2 AND owner_id = ?1", {owner, offer_id},
                                     [](const Row& r) { return r.column_i64(0); });
    if (!exists) return fail(std::move(exists.error()));
    if (!*exists)
      return fail(AppError::fixed(fmt::format("Oferta {} nie istnieje albo należy do innego właściciela", offer_id)));
  }
  // Reached for an id kept earlier as well, so repeating the call still settles an intent left
  // open. Deleting no row counts as success.
  auto settled = conn.execute("DELETE FROM offer_create_intents WHERE offer_id = ?2 AND owner_id = ?1", {owner, offer_id});
  if (!settled) return fail(std::move(settled.error()).context(fmt::format("Zamiar utworzenia oferty {}", offer_id)));
  return {};
}

// Inside the caller's transaction, once the job draft `offer_id` has left job
// `job_id` (its row already main-list): the listing's record, the job's count
// of listed drafts, and the job closed when no draft is left. A plain insert:
// the record is the lasting trace of a listing, so a second listing of the
// same base offer on the same account is refused (and rolled back with the
// row) instead of re-pointing the first one.
Result<std::vector<std::int64_t>> record_job_listing(Connection& conn, std::int64_t owner, std::int64_t job_id,
                                                     std::int64_t template_offer_id, std::int64_t offer_id) {
  // The account is copied from the stored offer and not passed in, so the offer row must be
  // written before this runs. The same SELECT carries the owner check: another owner's offer
  // yields no row to insert.
  auto listed = conn.execute(
      "INSERT INTO job_listings (owner_id, job_id, template_offer_id, account_id, offer_id, was_listed, listed_at) "
      "SELECT o.owner_id, ?2, ?3, o.account_id, o.id, 1, strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "FROM offers o WHERE o.owner_id = ?1 AND o.id = ?4",
      {owner, job_id, template_offer_id, offer_id});
  if (!listed) return fail(std::move(listed.error()).context("Nie udało się zapisać wystawionej oferty zadania"));
  // A refused duplicate arrives above as an error; zero rows here means only that the SELECT found
  // no offer.
  if (*listed == 0)
    return fail(AppError::fixed(fmt::format("Oferta {} nie istnieje albo należy do innego właściciela", offer_id)));
  // `done` is counted again from the records instead of being raised by one, so it can't drift
  // from them. It has to follow the insert to include the new listing: two earlier records and
  // this one give 3.
  auto counted = conn.execute(
      "UPDATE multi_listing_jobs SET status = 'running', last_edit = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), "
      "done = (SELECT count(*) FROM job_listings WHERE owner_id = ?1 AND job_id = ?2 AND was_listed = 1) "
      "WHERE id = ?2 AND owner_id = ?1",
      {owner, job_id});
  if (!counted) return fail(std::move(counted.error()).context("Nie udało się zaktualizować zadania"));
  return close_job_if_complete(conn, owner, job_id);
}

// The two ids of a draft, read before the update that sets them to NULL in the row, because the
// listing's record still needs them.
struct LinkedJobDraft {
  std::int64_t job_id = 0;
  std::int64_t template_offer_id = 0;
};

// Inside the caller's transaction: a job draft that has its marketplace id
// leaves the job as the editor's listing makes it leave (a main-list offer
// whose photos are its own), and its listing is recorded. Any other row
// stays as it is.
Result<std::vector<std::int64_t>> list_job_draft_with_external_id(Connection& conn, std::int64_t owner,
                                                                  std::int64_t offer_id) {
  // A main-list offer has no job id and so matches nothing here. That is no error: the caller gets
  // an empty list and its link stands.
  auto draft = query_optional_row(
      conn,
      "SELECT job_id, template_offer_id FROM offers WHERE id = ?2 AND owner_id = ?1 AND job_id IS NOT NULL "
      "AND template_offer_id IS NOT NULL AND status IS NOT NULL AND external_id IS NOT NULL",
      {owner, offer_id}, [](const Row& r) -> Result<LinkedJobDraft> {
        auto job = r.column_i64(0);
        if (!job) return fail(std::move(job.error()));
        auto base = r.column_i64(1);
        if (!base) return fail(std::move(base.error()));
        return LinkedJobDraft{.job_id = *job, .template_offer_id = *base};
      });
  if (!draft) return fail(std::move(draft.error()).context(fmt::format("Nie udało się wczytać oferty {}", offer_id)));
  if (!*draft) return std::vector<std::int64_t>{};
  // The row leaves the job before the listing is recorded, because recording ends by closing the
  // job if no draft is left, and this one must no longer be among them.
  auto detached = conn.execute(
      "UPDATE offers SET job_id = NULL, template_offer_id = NULL, assets_ready = 1, has_images_listed = NULL "
      "WHERE id = ?2 AND owner_id = ?1",
      {owner, offer_id});
  if (!detached) return fail(std::move(detached.error()).context("Nie udało się zapisać wystawionej oferty zadania"));
  return record_job_listing(conn, owner, (*draft)->job_id, (*draft)->template_offer_id, offer_id);
}

}  // namespace

// Only links the id and leaves a job draft in its job. If the send ends before
// `save_job_offer_listing`, the row is left with an id, no intent and a job, which is just what
// `list_job_drafts_with_listing` looks for.
Status record_offer_external_id(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                std::string_view external_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  if (auto linked = link_external_id(conn, owner, offer_id, external_id); !linked) return linked;
  return tx->commit();
}

Result<std::vector<std::int64_t>> link_settled_create(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                                      std::string_view external_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // The link comes first because the next step picks the row only when its external id is set; it
  // sees the uncommitted update, being on the same connection. Sharing one transaction means a
  // refused listing also takes back the link and the deletion of the intent.
  if (auto linked = link_external_id(conn, owner, offer_id, external_id); !linked) return fail(std::move(linked.error()));
  auto bases = list_job_draft_with_external_id(conn, owner, offer_id);
  if (!bases) return fail(std::move(bases.error()));
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  return std::move(*bases);
}

// Only reads, outside any transaction of its own, so a row may change before it is acted on.
// `list_job_draft_with_listing` therefore takes the whole struct and compares it with the row
// again.
Result<std::vector<JobDraftWithListing>> list_job_drafts_with_listing(Connection& conn, std::int64_t owner) {
  return query_row_list(
      conn,
      "SELECT o.id, o.account_id, o.external_id FROM offers o WHERE o.owner_id = ?1 AND o.job_id IS NOT NULL "
      "AND o.template_offer_id IS NOT NULL AND o.status IS NOT NULL AND o.external_id IS NOT NULL "
      "AND NOT EXISTS (SELECT 1 FROM offer_create_intents i WHERE i.offer_id = o.id AND i.owner_id = o.owner_id) "
      "ORDER BY o.id",
      {owner}, [](const Row& r) -> Result<JobDraftWithListing> {
        auto id = r.column_i64(0);
        if (!id) return fail(std::move(id.error()));
        auto account = r.column_i64(1);
        if (!account) return fail(std::move(account.error()));
        auto external = r.column_text(2);
        if (!external) return fail(std::move(external.error()));
        return JobDraftWithListing{.offer_id = *id, .account_id = *account, .external_id = std::move(*external)};
      });
}

// The two empty outcomes differ: no value means the row is no longer that draft, while an empty
// list means it was listed and the job stays open. Callers must test the optional before the list.
Result<std::optional<std::vector<std::int64_t>>> list_job_draft_with_listing(Connection& conn, std::int64_t owner,
                                                                             const JobDraftWithListing& draft) {
  // An immediate transaction takes SQLite's write lock at its start, so no other connection can
  // change the row between the check below and the update that follows it.
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // Account and external id must both still match what was read earlier. If the draft was read
  // with "A1" and the row now names "B2", nothing matches and the row is left alone.
  auto still = query_optional_row(
      conn,
      "SELECT 1 FROM offers WHERE id = ?2 AND owner_id = ?1 AND account_id = ?3 AND external_id = ?4 "
      "AND job_id IS NOT NULL AND template_offer_id IS NOT NULL AND status IS NOT NULL",
      {owner, draft.offer_id, draft.account_id, draft.external_id}, [](const Row& r) { return r.column_i64(0); });
  if (!still) return fail(std::move(still.error()).context(fmt::format("Nie udało się wczytać oferty {}", draft.offer_id)));
  // Returns without a commit, since so far the transaction has only read.
  if (!*still) return std::optional<std::vector<std::int64_t>>();
  auto bases = list_job_draft_with_external_id(conn, owner, draft.offer_id);
  if (!bases) return fail(std::move(bases.error()));
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  return std::optional<std::vector<std::int64_t>>(std::move(*bases));
}

Status record_offer_create_intent(Connection& conn, std::int64_t owner, const OfferCreateIntent& intent) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // Selecting from `offers` makes the insert depend on the owner having that offer. The WHERE
  // clause also matters to the syntax: without one, SQLite's parser may take the ON of ON CONFLICT
  // for a join condition.
  auto kept = conn.execute(
      "INSERT INTO offer_create_intents (offer_id, owner_id, account_id, reference, name, category_id, started_at) "
      "SELECT id, owner_id, ?3, ?4, ?5, ?6, ?7 FROM offers WHERE id = ?2 AND owner_id = ?1 "
      "ON CONFLICT (offer_id) DO UPDATE SET account_id = excluded.account_id, reference = excluded.reference, "
      "name = excluded.name, category_id = excluded.category_id, started_at = excluded.started_at",
      {owner, intent.offer_id, intent.account_id, intent.reference, intent.name, intent.category_id,
       intent.started_at_ms});
  if (!kept) return fail(std::move(kept.error()).context(fmt::format("Zamiar utworzenia oferty {}", intent.offer_id)));
  // Replacing an older intent counts as a changed row too, so zero can only mean that the SELECT
  // found no offer.
  if (*kept == 0)
    return fail(AppError::fixed(fmt::format("Oferta {} nie istnieje albo należy do innego właściciela", intent.offer_id)));
  return tx->commit();
}

namespace {

// The column order is tied to the indexes 0 to 5 in `read_create_intent`; change both together.
// The trailing space separates the text from the WHERE clause appended to it.
constexpr std::string_view kIntentColumns =
    "SELECT offer_id, account_id, reference, name, category_id, started_at FROM offer_create_intents ";

// Row reader shared by the single and the list query. `reference` and `category_id` may be NULL
// and then stay empty; a failure in any column fails the whole row, so no half-filled intent is
// returned.
Result<OfferCreateIntent> read_create_intent(const Row& r) {
  OfferCreateIntent intent;
  auto id = r.column_i64(0);
  auto account = r.column_i64(1);
  auto reference = r.column_optional_text(2);
  auto name = r.column_text(3);
  auto category = r.column_optional_text(4);
  auto started = r.column_i64(5);
  if (!id) return fail(std::move(id.error()));
  if (!account) return fail(std::move(account.error()));
  if (!reference) return fail(std::move(reference.error()));
  if (!name) return fail(std::move(name.error()));
  if (!category) return fail(std::move(category.error()));
  if (!started) return fail(std::move(started.error()));
  intent.offer_id = *id;
  intent.account_id = *account;
  intent.reference = std::move(*reference);
  intent.name = std::move(*name);
  intent.category_id = std::move(*category);
  intent.started_at_ms = *started;
  return intent;
}

}  // namespace

Result<std::optional<OfferCreateIntent>> load_offer_create_intent(Connection& conn, std::int64_t owner,
                                                                  std::int64_t offer_id) {
  return query_optional_row(conn, std::string(kIntentColumns) + "WHERE offer_id = ?2 AND owner_id = ?1",
                            {owner, offer_id}, read_create_intent);
}

Result<std::vector<OfferCreateIntent>> list_offer_create_intents(Connection& conn, std::int64_t owner,
                                                                 std::int64_t started_before_ms) {
  // The bound is strict: with a limit of 1000, an intent started at 999 is listed and one started
  // at 1000 is not.
  return query_row_list(conn, std::string(kIntentColumns) + "WHERE owner_id = ?1 AND started_at < ?2 ORDER BY offer_id",
                        {owner, started_before_ms}, read_create_intent);
}

// `started_at_ms` serves as the intent's version. If the caller read one started at 1000 and a new
// send has since replaced it with 2000, the delete matches nothing, the newer intent stays and the
// call still succeeds.
Status clear_offer_create_intent(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                 std::int64_t started_at_ms) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  auto cleared = conn.execute("DELETE FROM offer_create_intents WHERE offer_id = ?2 AND owner_id = ?1 AND started_at = ?3",
                              {owner, offer_id, started_at_ms});
  if (!cleared) return fail(std::move(cleared.error()).context(fmt::format("Zamiar utworzenia oferty {}", offer_id)));
  return tx->commit();
}

// Compares and clears in one statement, so an id that has changed meanwhile survives. No match is
// a success, which makes a repeated call harmless. No intent is reopened here, unlike in
// `unlink_offer_external_id`.
Status forget_offer_external_id(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                std::string_view external_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  auto cleared = conn.execute("UPDATE offers SET external_id = NULL WHERE id = ?2 AND owner_id = ?1 AND external_id = ?3",
                              {owner, offer_id, std::string(external_id)});
  if (!cleared) return fail(std::move(cleared.error()).context(fmt::format("Nie udało się usunąć external_id oferty {}", offer_id)));
  return tx->commit();
}

Status unlink_offer_external_id(Connection& conn, std::int64_t owner, const OfferCreateIntent& intent,
                                std::string_view external_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  auto unlinked = conn.execute("UPDATE offers SET external_id = NULL WHERE id = ?2 AND owner_id = ?1 AND external_id = ?3",
                               {owner, intent.offer_id, std::string(external_id)});
  if (!unlinked)
    return fail(std::move(unlinked.error()).context(fmt::format("Nie udało się odłączyć oferty {}", intent.offer_id)));
  // The offer no longer names this listing, so there is no link to undo. Going on would open an
  // intent for an offer that may already carry another id.
  if (*unlinked == 0) return tx->commit();
  // DO NOTHING, where `record_offer_create_intent` overwrites: an intent already present stays as
  // it is, and the one passed in only fills a gap. It goes back with its original start time, so
  // `clear_offer_create_intent` still matches it by that value.
  auto kept = conn.execute(
      "INSERT INTO offer_create_intents (offer_id, owner_id, account_id, reference, name, category_id, started_at) "
      "SELECT id, owner_id, ?3, ?4, ?5, ?6, ?7 FROM offers WHERE id = ?2 AND owner_id = ?1 "
      "ON CONFLICT (offer_id) DO NOTHING",
      {owner, intent.offer_id, intent.account_id, intent.reference, intent.name, intent.category_id,
       intent.started_at_ms});
  if (!kept) return fail(std::move(kept.error()).context(fmt::format("Zamiar utworzenia oferty {}", intent.offer_id)));
  return tx->commit();
}

Result<std::optional<std::int64_t>> offer_naming_external_id(Connection& conn, std::int64_t owner,
                                                              std::int64_t account_id, std::int64_t offer_id,
                                                              std::string_view external_id) {
  // `id <> ?3` leaves out the offer being asked about, which may itself carry the id. The ordering
  // makes the answer repeatable: if offers 12 and 7 both match, 7 is given.
  return query_optional_row(conn,
                            "SELECT id FROM offers WHERE owner_id = ?1 AND account_id = ?2 AND id <> ?3 "
                            "AND external_id = ?4 ORDER BY id LIMIT 1",
                            {owner, account_id, offer_id, external_id}, [](const Row& r) { return r.column_i64(0); });
}

Result<bool> external_id_linked_elsewhere(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                          std::int64_t offer_id, std::string_view external_id) {
  auto found = offer_naming_external_id(conn, owner, account_id, offer_id, external_id);
  if (!found) return fail(std::move(found.error()));
  return found->has_value();
}

Result<std::vector<std::int64_t>> save_job_offer_listing(Connection& conn, std::int64_t owner,
                                                         const EditorOffer& offer, std::int64_t job_id,
                                                         std::int64_t template_offer_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // Uses the variant that works inside the caller's transaction; `save_offer_editor_data` begins
  // its own, and SQLite does not nest BEGIN. The write comes first because it gives a new row its
  // id and stores the account that the listing's record copies.
  auto id = write_offer_editor_row(conn, owner, offer);
  if (!id) return fail(std::move(id.error()));
  auto bases = record_job_listing(conn, owner, job_id, template_offer_id, *id);
  if (!bases) return fail(std::move(bases.error()));
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  return std::move(*bases);
}

}  // namespace vestrano::db::offers
