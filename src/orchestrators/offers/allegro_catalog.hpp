#pragma once
// Allegro catalogue products in the offer editor: the card of the product an
// offer is linked to, with the state of the seller's change proposal for it,
// and the product the seller picks laid onto the offer's stored data.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "platforms/allegro/api/client.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

// The account whose catalogue is read, and where its proposals are kept;
// the stored proposal is read on the runtime's blocking pool (without a
// runtime the card is shown without its proposal).
struct AllegroCatalogContext {
  db::Db db;
  Runtime* runtime = nullptr;
  std::int64_t account_id = 0;
};

// The card of a catalogue product as read, or as a search found it: id,
// name, first picture, EANs, category path, verification; no differences.
offer_editor::CatalogProductCard catalog_product_card(const platforms::AllegroSaleProductDto& product);
offer_editor::CatalogProductCard catalog_product_card(const platforms::AllegroBaseSaleProductResponseDto& product);
// How the product's parameters differ from the offer's (ranges are never compared).
std::vector<offer_editor::CatalogProductDifference> catalog_product_differences(
    const platforms::AllegroSaleProductOfferPatchRequestV1& data, const platforms::AllegroSaleProductDto& product);

// One proposed part of a change proposal, as the card shows it.
struct ProposalSubjectEntry {
  FormText subject;
  std::string_view resolution;  // "UNRESOLVED", "ACCEPTED" or "REJECTED"
  std::optional<std::string> reason;
};
// A missing resolution counts as "UNRESOLVED".
std::string_view allegro_resolution_type_text(const std::optional<platforms::AllegroProposalResolutionType>& type);
// The rejected entries, in order, with their reason when it is not blank.
std::vector<offer_editor::CatalogProposalReason> keep_rejected_proposal_reasons(
    const std::vector<ProposalSubjectEntry>& entries);
// The state of a proposal from the resolutions of its parts: pending while
// any part is unresolved (or there is none), else accepted, rejected or partial.
offer_editor::CatalogProposalStatus map_allegro_change_proposal_status(
    std::string proposal_id, std::string created_at, const platforms::AllegroProductChangeProposalDto& proposal,
    const platforms::AllegroSaleProductDto& product);

// The card of the offer's catalogue product, none when it has none or the
// product cannot be read. Never fails.
Task<std::optional<offer_editor::CatalogProductCard>> load_allegro_catalog_product_with_proposal(
    const AllegroCatalogContext& ctx, const platforms::AllegroApiClient& client,
    const platforms::AllegroSaleProductOfferPatchRequestV1& data);
// The card of `product` with the state of the seller's latest proposal for it.
// Never fails.
Task<offer_editor::CatalogProductCard> load_allegro_change_proposal_status(
    const AllegroCatalogContext& ctx, const platforms::AllegroApiClient& client,
    const platforms::AllegroSaleProductOfferPatchRequestV1& data, const platforms::AllegroSaleProductDto& product);

// Points the stored data at `product` (its product set and category); an
// untitled offer takes the product's name.
void apply_catalog_product_to_allegro_offer(platforms::AllegroSaleProductOfferPatchRequestV1& data,
                                            const platforms::AllegroSaleProductDto& product);
// The same for the offer of an editor row whose data is `data`, and the row's
// own title, which is the form's title field: an untitled row takes the name
// its data now has. Both the refresh of a picked product and the save use it.
void apply_catalog_product_to_allegro_row(EditorOffer& row, platforms::AllegroSaleProductOfferPatchRequestV1& data,
                                          const platforms::AllegroSaleProductDto& product);
bool offer_category_matches_product(const platforms::AllegroSaleProductOfferPatchRequestV1& data,
                                    const platforms::AllegroSaleProductDto& product);
// The product chosen in the form's "product.id" field, read from Allegro and
// laid onto the row's details.
Task<Status> apply_allegro_catalog_product_to_row(const platforms::AllegroApiClient& client, EditorOffer& row,
                                                  const offer_editor::OfferEditorSchema& schema);
std::optional<std::string> find_schema_catalog_product_id(const offer_editor::OfferEditorSchema& schema);
// The addresses of the product's pictures in its order, blank ones left out.
std::vector<std::string> catalog_product_image_urls(const platforms::AllegroSaleProductDto& product);
// The offer takes the product's pictures when it has none of its own, and
// the row's thumbnail becomes the first of them. This one works on the row's
// details as already parsed (`data`); the other parses `row.data` and writes
// it back.
void adopt_catalog_product_images(EditorOffer& row, platforms::AllegroSaleProductOfferPatchRequestV1& data,
                                  const std::vector<std::string>& image_urls);
Status adopt_catalog_product_images(EditorOffer& row, const std::vector<std::string>& image_urls);

}  // namespace vestrano::offers
