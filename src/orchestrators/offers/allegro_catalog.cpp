/*
 * Links Allegro catalogue products to offers and shows how the two compare. On the reading side a
 * product becomes a card, to which the differing parameters and the state of the latest locally
 * stored change proposal are added. On the writing side a product chosen in the editor is copied
 * into the offer's data: parameters, product link, and category and title where they need filling.
 * The typed offer data is parsed from the row, changed in memory and serialised back, so functions
 * that take the data leave storing it in the row to their caller. Failed proposal reads cost only
 * the proposal, never the card.
 */
#include "orchestrators/offers/allegro_catalog.hpp"

#include <charconv>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/error_report.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/offers/offers_categories.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_apply.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/offer_conversion.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using platforms::AllegroParameterProductOfferRequest;
using platforms::AllegroProposalResolutionType;
using platforms::AllegroSaleProductDto;
using platforms::AllegroSaleProductOfferPatchRequestV1;

// Stands between category names from the path, as in "Home › Kitchen".
constexpr std::string_view kPathSeparator = " \u203A ";

// A template because the two product types that Allegro answers with share the fields read here
// but no common base is relied on.
template <class Product>
CatalogProductCard card_of(const Product& product) {
  CatalogProductCard card{.id = product.id, .name = product.name};
  if (product.images) {
    for (const auto& image : *product.images) {
      // The first image with a non-empty address is the card's picture; later ones are not looked
      // at.
      if (image.url && !image.url->empty()) {
        card.imageUrl = *image.url;
        break;
      }
    }
  }
  if (product.parameters) {
    for (const auto& parameter : *product.parameters) {
      // All values of the EAN parameter are appended in their order, repeats included.
      if (parameter.id != platforms::kAllegroEanParameterId || !parameter.values) continue;
      for (const auto& value : *parameter.values) card.eans->push_back(value);
    }
  }
  if (product.category.path) {
    std::vector<std::string> names;
    for (const auto& entry : *product.category.path) {
      // Path entries without a name are skipped, and a path with no names at all leaves the
      // category unset instead of showing an empty text.
      if (entry.name) names.push_back(*entry.name);
    }
    auto joined = join_texts(names, kPathSeparator);
    if (!joined.empty()) card.category = std::move(joined);
  }
  // Only a publication status of Proposed marks the card; a product that gives no publication is
  // not marked.
  card.unverified = product.publication && product.publication->status == platforms::AllegroBaseProductPublicationStatus::Proposed;
  return card;
}


// Drops blank values, so a missing list and a list of blanks compare as the same empty list.
std::vector<std::string> trimmed_values(const std::optional<std::vector<std::string>>& values) {
  std::vector<std::string> out;
  if (!values) return out;
  for (const auto& value : *values) {
    auto trimmed = platforms::trim_unicode(value);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

// Reads a number only when the whole text is one: "5 cm" and "1,5" give none. std::from_chars
// refuses a leading plus, so one is removed first, but not before a minus, which keeps "+-5" from
// being read as -5.
std::optional<double> read_number(std::string_view text) {
  if (text.starts_with('+') && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Equal texts match at once; otherwise both must be numbers of the same value, so "10" matches
// "10.0" while "Red" and "red" differ.
bool same_value(const std::string& offer, const std::string& catalog) {
  if (offer == catalog) return true;
  auto a = read_number(offer);
  auto b = read_number(catalog);
  return a && b && *a == *b;
}

// Value ids decide alone when the offer has them, and must then be the same list in the same
// order. Otherwise trimmed texts are compared pair by pair, so an offer's " 10 " equals the
// catalogue's "10.0", while the same values in another order count as different.
bool same_values(const AllegroParameterProductOfferRequest& offer, const platforms::AllegroProductParameterDto& product) {
  if (offer.valuesIds) return product.valuesIds && *product.valuesIds == *offer.valuesIds;
  auto mine = trimmed_values(offer.values);
  auto theirs = trimmed_values(product.values);
  // An offer parameter without any text matches only a catalogue parameter that has neither texts
  // nor ids.
  if (mine.empty()) return theirs.empty() && (!product.valuesIds || product.valuesIds->empty());
  if (mine.size() != theirs.size()) return false;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    if (!same_value(mine[i], theirs[i])) return false;
  }
  return true;
}

std::string joined(const std::optional<std::vector<std::string>>& values) {
  return values ? join_texts(*values, ", ") : std::string();
}

FormText key_with_params(std::string_view key, std::map<std::string, std::string> params) {
  return FormTextKey{.key = std::string(key), .params = std::move(params)};
}

// Works for any proposal part with a resolution type and a reason; a part not yet resolved gets
// the text "UNRESOLVED".
template <class Part>
ProposalSubjectEntry subject_entry(FormText label, const Part& part) {
  return ProposalSubjectEntry{.subject = std::move(label),
                              .resolution = allegro_resolution_type_text(part.resolutionType),
                              .reason = part.reason};
}

// Falls back to the id when the product lacks the parameter or its name, and to an empty text when
// there is no id either.
std::string product_parameter_name(const AllegroSaleProductDto& product, const std::optional<std::string>& id) {
  if (id && product.parameters) {
    for (const auto& parameter : *product.parameters) {
      if (parameter.id == *id) {
        if (parameter.name) return *parameter.name;
        break;
      }
    }
  }
  return id.value_or("");
}

// Opens a pooled connection and queries on the calling thread, so coroutines must run it through
// the blocking pool, as load_allegro_change_proposal_status does.
Result<std::optional<db::offers::CatalogChangeProposal>> read_latest_proposal(const AllegroCatalogContext& ctx,
                                                                              std::string product_id) {
  auto read = [db = ctx.db, account = ctx.account_id,
               product = std::move(product_id)]() -> Result<std::optional<db::offers::CatalogChangeProposal>> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return db::offers::load_latest_catalog_change_proposal(**conn, account, product);
  };
  return read();
}

}  // namespace

CatalogProductCard catalog_product_card(const AllegroSaleProductDto& product) { return card_of(product); }
CatalogProductCard catalog_product_card(const platforms::AllegroBaseSaleProductResponseDto& product) {
  return card_of(product);
}

// Walks the product's parameters, so one that only the offer has is not reported, nor is one the
// offer leaves out. Range parameters are skipped.
std::vector<CatalogProductDifference> catalog_product_differences(const AllegroSaleProductOfferPatchRequestV1& data,
                                                                  const AllegroSaleProductDto& product) {
  std::vector<CatalogProductDifference> differences;
  if (!product.parameters) return differences;
  for (const auto& parameter : *product.parameters) {
    if (parameter.rangeValue) continue;
    const auto* offer = find_allegro_offer_parameter(data, parameter.id);
    if (offer == nullptr || same_values(*offer, parameter)) continue;
    CatalogProductDifference difference;
    difference.parameterId = parameter.id;
    difference.name = parameter.name.value_or(parameter.id);
    // The texts shown are not always those compared: labels come before values, and ids are the
    // last resort. A parameter matched by ids can therefore show the catalogue's label beside the
    // offer's bare id.
    difference.catalog = parameter.valuesLabels ? joined(parameter.valuesLabels)
                         : parameter.values     ? joined(parameter.values)
                                                : joined(parameter.valuesIds);
    difference.offer = offer->values ? joined(offer->values) : joined(offer->valuesIds);
    differences.push_back(std::move(difference));
  }
  return differences;
}

// An absent type counts as unresolved. The status mapping and the reason filter compare these
// exact texts, so a change here must be made there too.
std::string_view allegro_resolution_type_text(const std::optional<AllegroProposalResolutionType>& type) {
  switch (type.value_or(AllegroProposalResolutionType::Unresolved)) {
    case AllegroProposalResolutionType::Accepted:
      return "ACCEPTED";
    case AllegroProposalResolutionType::Rejected:
      return "REJECTED";
    case AllegroProposalResolutionType::Unresolved:
      break;
  }
  return "UNRESOLVED";
}

std::vector<CatalogProposalReason> keep_rejected_proposal_reasons(const std::vector<ProposalSubjectEntry>& entries) {
  std::vector<CatalogProposalReason> reasons;
  for (const auto& entry : entries) {
    if (entry.resolution != "REJECTED") continue;
    CatalogProposalReason reason{.subject = entry.subject, .reason = {}};
    // A blank reason is left unset, but the entry stays, so the seller still learns which subject
    // was refused.
    if (entry.reason && !platforms::trim_unicode(*entry.reason).empty()) reason.reason = *entry.reason;
    reasons.push_back(std::move(reason));
  }
  return reasons;
}

// Flattens the proposal into one entry per name, category, image and parameter value, then derives
// one state from all of them. Accepted plus rejected gives Partial; add one unresolved entry and
// it is Pending. Only when nothing is unresolved or rejected is it Accepted.
CatalogProposalStatus map_allegro_change_proposal_status(std::string proposal_id, std::string created_at,
                                                         const platforms::AllegroProductChangeProposalDto& proposal,
                                                         const AllegroSaleProductDto& product) {
  std::vector<ProposalSubjectEntry> entries;
  if (proposal.name) entries.push_back(subject_entry(key_text("offerEditor.catalog.proposalSubject.name"), *proposal.name));
  if (proposal.category)
    entries.push_back(subject_entry(key_text("offerEditor.catalog.proposalSubject.category"), *proposal.category));
  if (proposal.images) {
    for (const auto& image : *proposal.images)
      entries.push_back(subject_entry(key_text("offerEditor.catalog.proposalSubject.image"), image));
  }
  if (proposal.parameters) {
    for (const auto& parameter : *proposal.parameters) {
      if (!parameter.values) continue;
      const auto name = product_parameter_name(product, parameter.id);
      // Each value is judged separately, so a parameter with one accepted and one rejected value
      // makes the proposal Partial by itself. A value without a proposed text is labelled by the
      // parameter's name alone.
      for (const auto& value : *parameter.values) {
        FormText label = value.proposal ? key_with_params("offerEditor.catalog.proposalSubject.parameterValue",
                                                          {{"name", name}, {"value", *value.proposal}})
                                        : raw_text(name);
        entries.push_back(subject_entry(std::move(label), value));
      }
    }
  }

  auto any = [&](std::string_view resolution) {
    return std::ranges::any_of(entries, [&](const ProposalSubjectEntry& e) { return e.resolution == resolution; });
  };
  CatalogProposalStatus status{.id = std::move(proposal_id), .createdAt = std::move(created_at)};
  // The empty case is tested first; without it a proposal that lists nothing would fall through to
  // Accepted.
  if (entries.empty() || any("UNRESOLVED")) status.state = CatalogProposalState::Pending;
  else if (any("REJECTED")) status.state = any("ACCEPTED") ? CatalogProposalState::Partial : CatalogProposalState::Rejected;
  else status.state = CatalogProposalState::Accepted;
  *status.reasons = keep_rejected_proposal_reasons(entries);
  return status;
}

// None means either that the offer has no linked product or that the product could not be read;
// only the second is logged.
Task<std::optional<CatalogProductCard>> load_allegro_catalog_product_with_proposal(
    const AllegroCatalogContext& ctx, const platforms::AllegroApiClient& client,
    const AllegroSaleProductOfferPatchRequestV1& data) {
  auto product_id = find_offer_catalog_product_id(data);
  if (!product_id) co_return std::nullopt;
  auto reading = platforms::get_allegro_product(client, *product_id);
  auto product = co_await std::move(reading);
  if (!product) {
    report_error_line("allegro", "produkt " + *product_id + " z katalogu: " + product.error().text());
    co_return std::nullopt;
  }
  auto loading = load_allegro_change_proposal_status(ctx, client, data, *product);
  co_return co_await std::move(loading);
}

Task<CatalogProductCard> load_allegro_change_proposal_status(const AllegroCatalogContext& ctx,
                                                             const platforms::AllegroApiClient& client,
                                                             const AllegroSaleProductOfferPatchRequestV1& data,
                                                             const AllegroSaleProductDto& product) {
  auto card = catalog_product_card(product);
  *card.differences = catalog_product_differences(data, product);

  // A proposal that cannot be read locally is simply not shown.
  std::optional<db::offers::CatalogChangeProposal> stored;
  // Without a runtime there is nowhere to run the blocking query, so the card goes out with its
  // differences only.
  if (ctx.runtime != nullptr) {
    // The closure owns copies of the context and the product id, so the work on the other thread
    // does not depend on this coroutine's references.
    auto read = [ctx, id = product.id]() { return read_latest_proposal(ctx, id); };
    auto latest = co_await run_blocking(ctx.runtime->blocking(), std::move(read));
    if (latest && *latest) stored = std::move(**latest);
  }
  if (!stored) co_return card;

  auto asking = platforms::get_allegro_product_change_proposal(client, stored->proposal_id);
  auto proposal = co_await std::move(asking);
  if (!proposal) {
    report_error_line("allegro", "zgłoszenie " + stored->proposal_id + " do katalogu: " + proposal.error().text());
    co_return card;
  }
  card.proposal = map_allegro_change_proposal_status(stored->proposal_id, stored->created_at, *proposal, product);
  co_return card;
}

// Changes the offer in memory only. The parameter list is built first because it serves twice: to
// remove the offer's own entries and then as the linked product's parameters.
void apply_catalog_product_to_allegro_offer(AllegroSaleProductOfferPatchRequestV1& data,
                                            const AllegroSaleProductDto& product) {
  std::vector<AllegroParameterProductOfferRequest> parameters;
  if (product.parameters) {
    for (const auto& parameter : *product.parameters) {
      AllegroParameterProductOfferRequest offer_parameter;
      offer_parameter.id = parameter.id;
      offer_parameter.name = parameter.name;
      offer_parameter.rangeValue = parameter.rangeValue;
      offer_parameter.values = parameter.values;
      offer_parameter.valuesIds = parameter.valuesIds;
      parameters.push_back(std::move(offer_parameter));
    }
  }
  if (data.parameters) {
    // A parameter the product now states is removed from the offer's own list, so it isn't given
    // in two places. Own parameters without an id can't be matched and stay.
    std::erase_if(*data.parameters, [&](const AllegroParameterProductOfferRequest& own) {
      return std::ranges::any_of(parameters, [&](const auto& p) { return own.id && p.id == own.id; });
    });
  }
  // The first element must exist before the product is put into it. A new one gets quantity 1; an
  // existing one keeps its quantity, since only its product is replaced, and further elements are
  // untouched.
  if (!data.productSet || data.productSet->empty()) {
    platforms::AllegroSaleProductOfferPatchRequestV1AllOfProductSet element;
    element.quantity = platforms::AllegroProductSetElementQuantityQuantity{.value = 1};
    data.productSet = std::vector{std::move(element)};
  }
  platforms::AllegroProductOffer linked;
  linked.id = product.id;
  linked.parameters = std::move(parameters);
  data.productSet->front().product = std::move(linked);

  // A category the product accepts is kept, even if it is not the product's main one. For a
  // product of category 10 with 12 as similar, an offer in 12 stays there and an offer in 99 moves
  // to 10.
  if (product.category.id && !offer_category_matches_product(data, product))
    data.category = nlohmann::json{{"id", *product.category.id}};
  // An offer without a title takes the product's name; a title of the
  // seller's own stays.
  const bool untitled = !data.name || platforms::trim_unicode(*data.name).empty();
  if (untitled && !platforms::trim_unicode(product.name).empty()) data.name = product.name;
}

void apply_catalog_product_to_allegro_row(EditorOffer& row, AllegroSaleProductOfferPatchRequestV1& data,
                                          const AllegroSaleProductDto& product) {
  apply_catalog_product_to_allegro_offer(data, product);
  // Comes after the data is filled, so a blank row title can take the product's name just written
  // there, or the title the data already had.
  if (platforms::trim_unicode(row.title).empty() && data.name) row.title = *data.name;
}

// An offer with no stored id matches nothing, which lets the caller above fill in the product's
// category. A product without a main category can still match through its similar ones.
bool offer_category_matches_product(const AllegroSaleProductOfferPatchRequestV1& data,
                                    const AllegroSaleProductDto& product) {
  auto stored = get_offer_data_id(data);
  if (!stored) return false;
  if (product.category.id == *stored) return true;
  if (!product.category.similar) return false;
  return std::ranges::any_of(*product.category.similar, [&](const auto& similar) { return similar.id == *stored; });
}

// Gives the first non-empty value among the "product.id" fields; one with another kind of control
// or no value is passed over and the search goes on.
std::optional<std::string> find_schema_catalog_product_id(const OfferEditorSchema& schema) {
  for (const auto& section : schema.sections) {
    for (const auto& field : section.fields) {
      if (field.path != "product.id") continue;
      const auto* control = std::get_if<CatalogProductControl>(&field.control);
      if (control != nullptr && control->value && !control->value->empty()) return *control->value;
    }
  }
  return std::nullopt;
}

// Succeeds without touching the row when the schema names no product or the row is already linked
// to it. A failed parse or product read is returned before the row is changed.
Task<Status> apply_allegro_catalog_product_to_row(const platforms::AllegroApiClient& client, EditorOffer& row,
                                                  const OfferEditorSchema& schema) {
  auto product_id = find_schema_catalog_product_id(schema);
  if (!product_id) co_return Status{};
  auto data = parse_stored_allegro_offer_details(row);
  if (!data) co_return fail(std::move(data.error()));

  // Already linked to this product with its parameters: nothing to read.
  if (find_offer_catalog_product_id(*data) == *product_id && data->productSet) {
    // A link alone is not enough: with the right id but no parameters in any element, the product
    // is read again to supply them.
    const bool has_parameters = std::ranges::any_of(*data->productSet, [](const auto& element) {
      return element.product && element.product->parameters && !element.product->parameters->empty();
    });
    if (has_parameters) co_return Status{};
  }

  auto reading = platforms::get_allegro_product(client, *product_id);
  auto product = co_await std::move(reading);
  if (!product) co_return fail(platforms::allegro_error_into_failure(product.error()));
  apply_catalog_product_to_allegro_row(row, *data, *product);
  // The row's stored data changes only here, so without this step the link and parameters would be
  // lost with the local copy.
  row.data = json::to_value(*data);
  co_return Status{};
}

// Keeps the product's order, which matters because the first address becomes the thumbnail. Blank
// addresses are left out; the others are passed on untrimmed.
std::vector<std::string> catalog_product_image_urls(const AllegroSaleProductDto& product) {
  std::vector<std::string> urls;
  if (!product.images) return urls;
  for (const auto& image : *product.images)
    if (image.url && !platforms::trim_unicode(*image.url).empty()) urls.push_back(*image.url);
  return urls;
}

void adopt_catalog_product_images(EditorOffer& row, AllegroSaleProductOfferPatchRequestV1& data,
                                  const std::vector<std::string>& image_urls) {
  // Pictures the offer already has are never replaced. The check for an empty list also guards the
  // front() below.
  if ((data.images && !data.images->empty()) || image_urls.empty()) return;
  data.images = image_urls;
  row.thumbnail_url = image_urls.front();
}

// For callers that hold only the row: parses its data, applies the overload above and stores the
// result, also when no image was adopted. Data that can't be parsed leaves the row as it was.
Status adopt_catalog_product_images(EditorOffer& row, const std::vector<std::string>& image_urls) {
  auto data = parse_stored_allegro_offer_details(row);
  if (!data) return fail(std::move(data.error()));
  adopt_catalog_product_images(row, *data, image_urls);
  row.data = json::to_value(*data);
  return {};
}

}  // namespace vestrano::offers
