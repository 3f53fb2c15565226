#pragma once
// What the offer editor's send keeps besides the offer itself: the
// marketplace's id of an offer being created, kept the moment the
// marketplace names it, and a multi-listing job's draft that now exists on
// its marketplace. Plain functions over the caller's connection; every
// statement is bound to the owner.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "records/offer_records.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// A create about to be sent to the marketplace, kept until the marketplace's
// id of the new offer is known: what the create carried that the
// marketplace keeps and lists, so that a later send can look for the offer.
struct OfferCreateIntent {
  std::int64_t offer_id = 0;
  std::int64_t account_id = 0;
  std::optional<std::string> reference;  // the key the marketplace keeps with the offer
  std::string name;
  std::optional<std::string> category_id;
  std::int64_t started_at_ms = 0;  // Unix milliseconds, before the request left
};

// Own transaction, committed before the create's request leaves; a newer
// intent of the same offer replaces the older one.
Status record_offer_create_intent(Connection& conn, std::int64_t owner, const OfferCreateIntent& intent);
// The offer's open intent, if any.
Result<std::optional<OfferCreateIntent>> load_offer_create_intent(Connection& conn, std::int64_t owner,
                                                                  std::int64_t offer_id);
// The owner's open intents recorded before `started_before_ms` (Unix
// milliseconds), by offer id: the creates a start-up settles, leaving alone
// any create this run has begun since.
Result<std::vector<OfferCreateIntent>> list_offer_create_intents(Connection& conn, std::int64_t owner,
                                                                 std::int64_t started_before_ms);
// Own transaction: the offer's intent recorded at `started_at_ms` is settled
// (nothing was created, or the seller chose to create again); a newer one,
// of a send that began meanwhile, stays.
Status clear_offer_create_intent(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                 std::int64_t started_at_ms);
// Own transaction: clears the offer's external id while it is still
// `external_id`: a create the marketplace kept nothing of.
Status forget_offer_external_id(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                std::string_view external_id);
// Own transaction: undoes a link the recovery made to `external_id` when the
// listing proved not to be there: the offer's external id is cleared (only
// while it still names that listing) and the intent it settled is open
// again, so that the next send asks the marketplace once more.
Status unlink_offer_external_id(Connection& conn, std::int64_t owner, const OfferCreateIntent& intent,
                                std::string_view external_id);
// Whether another offer of the owner on this account already names this
// marketplace id: such a listing is not the one a lost create made.
Result<bool> external_id_linked_elsewhere(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                          std::int64_t offer_id, std::string_view external_id);
// The other offer of the owner on this account that names this marketplace
// id (the lowest id when several do), if any.
Result<std::optional<std::int64_t>> offer_naming_external_id(Connection& conn, std::int64_t owner,
                                                              std::int64_t account_id, std::int64_t offer_id,
                                                              std::string_view external_id);

// Own transaction: the offer's external id, set only while it has none (an
// id kept earlier is never replaced), and its create intent settled with it.
// Another owner's or a missing offer fails with "Oferta <id> nie istnieje
// albo należy do innego właściciela".
Status record_offer_external_id(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                std::string_view external_id);
// Own transaction: the link a start-up's settling makes, with no send left to
// finish it: the external id as `record_offer_external_id` keeps it and, when
// the offer is a multi-listing job's draft, its listing as the editor's send
// records it (`save_job_offer_listing`) without rewriting the row: the row
// leaves the job (no job id or template offer id, assets ready, its images no
// longer marked), the record goes into `job_listings`, the job's listed drafts
// are counted and the job closed when none is left. Gives the job's base
// offer ids when this closed it, else nothing (an offer of the main list
// included). A failure keeps nothing, the link included: the intent stays for
// the next start or send to ask the marketplace again.
Result<std::vector<std::int64_t>> link_settled_create(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                                      std::string_view external_id);

// A multi-listing job's draft that names its listing but is still in its
// job: the send that made the listing kept its id and then ended before it
// listed the draft (killed, or a later step failed), or a restore brought
// the listing's id over onto the backup's draft.
struct JobDraftWithListing {
  std::int64_t offer_id = 0;
  std::int64_t account_id = 0;
  std::string external_id;
};
// The owner's such drafts, by offer id; a draft whose create is still
// recorded is left to that create's settling.
Result<std::vector<JobDraftWithListing>> list_job_drafts_with_listing(Connection& conn, std::int64_t owner);
// Own transaction: the draft leaves its job as `link_settled_create` lists
// one, when it is still a job draft that names `external_id`, and gives the
// job's base offer ids when this closed it (else an empty list); none, with
// nothing changed, for a row that is no such draft any more.
Result<std::optional<std::vector<std::int64_t>>> list_job_draft_with_listing(Connection& conn, std::int64_t owner,
                                                                             const JobDraftWithListing& draft);

// Own transaction: writes `offer` (its job id and template offer id already
// cleared) as the editor's save does, records the listing in `job_listings`
// (a second listing of the same base offer on the same account fails with
// "Nie udało się zapisać wystawionej oferty zadania" and writes nothing), counts the job's listed drafts and, when no draft is left, closes the job.
// Gives the job's base offer ids when this listing closed it, else nothing.
Result<std::vector<std::int64_t>> save_job_offer_listing(Connection& conn, std::int64_t owner,
                                                         const EditorOffer& offer, std::int64_t job_id,
                                                         std::int64_t template_offer_id);

}  // namespace vestrano::db::offers
