/*
 * Converts a product offer read from Allegro into the stored offer and into request bodies.
 * apply_allegro_product_offer fills the list columns in turn and ends by storing the change form
 * as JSON; allegro_product_offer_change_form builds that form and hands parameters and product-set
 * elements to the smaller converters. diff_allegro_patch_bodies compares two bodies of the same
 * type and keeps what differs. The change proposal starts from a catalogue product and looks up
 * picked parameters in such a body. No state is kept between calls.
 */
#include "platforms/allegro/offer_conversion.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/decimal.hpp"
#include "core/error_codes.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::platforms {
namespace {

// A member of the reply's shape read in the request's shape through its JSON
// value; none when it does not fit.
template <class To, class From>
std::optional<To> through_value(const From& from) {
  // Unknown keys are skipped on reading, so members that To lacks fall away, while a required
  // member of To that is absent makes the whole conversion give none. The read error is dropped:
  // the caller sees an empty member and no message.
  auto read = json::read<To>(json::to_value(from));
  if (!read) return std::nullopt;
  return std::move(*read);
}

template <class T>
std::optional<T> tri_value(const json::Tri<T>& tri) {
  // Missing and null both end up as an empty optional, so a null in the reply is left out of the
  // request instead of being sent back.
  if (!tri.has_value()) return std::nullopt;
  return tri.value();
}

// Only rangeValue and valuesIds need tri_value: the reply keeps null apart for them, the request
// form cannot. The other three have the same type on both sides.
AllegroParameterProductOfferRequest parameter_to_request(const AllegroParameterProductOfferResponse& read) {
  AllegroParameterProductOfferRequest out;
  out.id = read.id;
  out.name = read.name;
  out.rangeValue = tri_value(read.rangeValue);
  out.values = read.values;
  out.valuesIds = tri_value(read.valuesIds);
  return out;
}

std::vector<AllegroParameterProductOfferRequest> parameters_to_request(
    const std::vector<AllegroParameterProductOfferResponse>& read) {
  std::vector<AllegroParameterProductOfferRequest> out;
  out.reserve(read.size());
  for (const auto& parameter : read) out.push_back(parameter_to_request(parameter));
  return out;
}

// An ended offer is sold out when its stock ended it, or when nothing says
// what ended it and no stock is left.
db::OfferStatus status_of_ended(const AllegroSaleProductOfferPublicationResponse& publication, std::int64_t quantity) {
  // A stated cause decides alone: an offer ended by User with quantity 0 is Ended, not SoldOut.
  // The quantity counts just when endedBy has no value.
  if (publication.endedBy.has_value())
    return publication.endedBy.value() == AllegroOfferEndedBy::EmptyStock ? db::OfferStatus::SoldOut : db::OfferStatus::Ended;
  return quantity == 0 ? db::OfferStatus::SoldOut : db::OfferStatus::Ended;
}

}  // namespace

AllegroSaleProductOfferPatchRequestV1AllOfProductSet allegro_product_set_element_to_request(
    const AllegroSaleProductOfferResponseV1AllOfProductSet& element) {
  AllegroSaleProductOfferPatchRequestV1AllOfProductSet out;
  if (element.product) {
    AllegroProductOffer product;
    if (element.product->id.has_value()) product.id = element.product->id.value();
    if (element.product->parameters) product.parameters = parameters_to_request(*element.product->parameters);
    out.product = std::move(product);
  }
  out.quantity = element.quantity;
  if (element.responsiblePerson.has_value()) {
    out.responsiblePerson =
        through_value<AllegroProductSetElementResponsiblePersonRequestResponsiblePerson>(element.responsiblePerson.value());
    // The name is cleared after the conversion so that the person goes out without it; the reply
    // record holds nothing but an id.
    if (out.responsiblePerson) out.responsiblePerson->name.reset();
  }
  // Without an id the producer is left out altogether. The empty braces are the record's `type`,
  // which stays empty because the union writes the tag "ID" itself.
  if (element.responsibleProducer.has_value() && element.responsibleProducer.value().id) {
    out.responsibleProducer = AllegroProductSetElementResponsibleProducerRequest(
        AllegroProductSetElementResponsibleProducerIdRequest{{}, element.responsibleProducer.value().id});
  }
  // The read form "NO_SAFETY_INFORMATION" has no request form: it gives none.
  if (element.safetyInformation.has_value())
    out.safetyInformation = through_value<AllegroProductSetElementSafetyInformationRequestSafetyInformation>(
        element.safetyInformation.value());
  out.deposits = element.deposits;
  out.marketedBeforeGPSRObligation = element.marketedBeforeGPSRObligation;
  out.composition = allegro_request_composition(element.composition);
  return out;
}

// The sign is printed apart from the digits, because -5 / 100 is 0 and would lose it: -5 gives
// "-", 0 and 05, so "-0.05".
std::string allegro_amount_text_of(std::int64_t minor) {
  const bool negative = minor < 0;
  // Negating after the cast to unsigned is defined for the lowest int64 value too, whose magnitude
  // 9223372036854775808 does not fit in int64.
  const auto magnitude = negative ? -static_cast<std::uint64_t>(minor) : static_cast<std::uint64_t>(minor);
  return fmt::format("{}{}.{:02}", negative ? "-" : "", magnitude / 100, magnitude % 100);
}

// Compares top-level members and keeps a changed one whole. With name "A" and language "pl" in the
// base, and "B" and "pl" in the edited body, the result holds name alone. The loop runs over the
// edited body, so a member found just in the base adds nothing.
Result<std::optional<AllegroSaleProductOfferPatchRequestV1>> diff_allegro_patch_bodies(
    const AllegroSaleProductOfferPatchRequestV1& base, const AllegroSaleProductOfferPatchRequestV1& edited) {
  const nlohmann::json before = json::to_value(base);
  const nlohmann::json after = json::to_value(edited);
  if (!after.is_object()) return fail(AppError::fixed("Treść PATCH-a Allegro nie jest obiektem"));
  auto status_of = [](const nlohmann::json& publication) {
    if (!publication.is_object()) return nlohmann::json();
    auto status = publication.find("status");
    return status == publication.end() ? nlohmann::json() : *status;
  };
  nlohmann::json kept = nlohmann::json::object();
  for (const auto& [key, value] : after.items()) {
    const auto old = before.is_object() ? before.find(key) : before.end();
    bool changed = old == before.end() || *old != value;
    // Replaces the plain comparison when both sides have a publication: a new duration with the
    // same status is dropped, but a new status brings the whole publication along.
    if (key == "publication" && old != before.end()) changed = status_of(*old) != status_of(value);
    if (changed) kept[key] = value;
  }
  if (kept.empty()) return std::optional<AllegroSaleProductOfferPatchRequestV1>();
  auto read = json::read<AllegroSaleProductOfferPatchRequestV1>(kept);
  if (!read) return fail(AppError::json(read.error().message).context("Treść PATCH-a Allegro"));
  return std::optional<AllegroSaleProductOfferPatchRequestV1>(std::move(*read));
}

std::optional<std::string> allegro_delivery_shipping_rates_id(
    const std::optional<AllegroSaleProductOfferPatchRequestV1AllOfDelivery>& delivery) {
  if (!delivery || !delivery->shippingRates.has_value()) return std::nullopt;
  const nlohmann::json& rates = delivery->shippingRates.value();
  if (!rates.is_object()) return std::nullopt;
  const auto id = rates.find("id");
  if (id == rates.end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

AllegroSaleProductOfferPatchRequestV1 allegro_product_offer_change_form(const AllegroSaleProductOfferResponseV1& live) {
  AllegroSaleProductOfferPatchRequestV1 out;
  out.name = live.name;
  out.images = live.images;
  out.language = live.language;
  out.location = live.location;
  out.description = live.description;
  out.external = live.external;
  out.taxSettings = live.taxSettings;
  out.messageToSellerSettings = live.messageToSellerSettings;
  out.b2b = live.b2b;
  out.payments = live.payments;
  out.attachments = live.attachments;
  out.aiCoCreatedContent = live.aiCoCreatedContent;
  out.sizeTable = live.sizeTable;
  if (live.stock.has_value())
    out.stock = AllegroSaleProductOffersRequestStock{live.stock.value().available, live.stock.value().unit};
  if (live.category && live.category->id) out.category = nlohmann::json{{"id", *live.category->id}};
  out.sellingMode = live.sellingMode;
  // Copied member by member: endedBy and marketplaces, which the reply has as well, do not enter
  // the request.
  if (live.publication) {
    AllegroSaleProductOfferPublicationRequest publication;
    publication.duration = live.publication->duration;
    publication.startingAt = live.publication->startingAt;
    publication.republish = live.publication->republish;
    publication.status = live.publication->status;
    out.publication = std::move(publication);
  }
  if (live.parameters) out.parameters = parameters_to_request(*live.parameters);
  // An empty list in the reply stays an empty list here, which differs from leaving productSet
  // out.
  if (live.productSet) {
    std::vector<AllegroSaleProductOfferPatchRequestV1AllOfProductSet> set;
    set.reserve(live.productSet->size());
    for (const auto& element : *live.productSet) set.push_back(allegro_product_set_element_to_request(element));
    out.productSet = std::move(set);
  }
  // A delivery that does not fit the request shape is left out without an error; the same holds
  // for afterSalesServices and contact below.
  if (live.delivery) out.delivery = through_value<AllegroSaleProductOfferPatchRequestV1AllOfDelivery>(*live.delivery);
  if (live.afterSalesServices.has_value())
    out.afterSalesServices =
        through_value<AllegroAfterSalesServicesProductOfferRequest>(live.afterSalesServices.value());
  if (live.contact.has_value())
    out.contact = through_value<AllegroSaleProductOfferRequestBaseAllOfContact>(live.contact.value());
  return out;
}

Status apply_allegro_product_offer(EditorOffer& offer, const AllegroSaleProductOfferResponseV1& live,
                                   std::string_view offer_site_url) {
  if (live.id) offer.external_id = *live.id;
  if (live.name) offer.title = *live.name;
  // Written on each call, unlike title or quantity: a missing external id clears the SKU, and so
  // does the marker text "!!!UNDEF!!!".
  offer.sku = live.external && live.external->id && *live.external->id != "!!!UNDEF!!!" ? *live.external->id
                                                                                          : std::string();
  if (live.images && !live.images->empty())
    offer.thumbnail_url = live.images->front();
  else
    offer.thumbnail_url.reset();
  // Must come before the status: status_of_ended reads offer.quantity, which is still the earlier
  // value when the reply gives no available stock.
  if (live.stock.has_value() && live.stock.value().available) offer.quantity = *live.stock.value().available;
  if (live.sellingMode && live.sellingMode->price) {
    const auto& price = *live.sellingMode->price;
    const auto minor = parse_offer_amount_minor(price.amount);
    // Returning here leaves price, currency, VAT rate, status, link, error message and data as
    // they were.
    if (!minor) return fail_message("Nieprawidłowa cena Allegro: " + price.amount);
    offer.price_minor = *minor;
    offer.currency = price.currency;
  }
  if (live.taxSettings.has_value()) {
    for (const auto& rate : live.taxSettings.value().rates) {
      // The first entry for "PL" settles the matter: the break below ends the loop even when its
      // rate is missing or not a whole percent.
      if (!rate.countryCode || *rate.countryCode != "PL") continue;
      if (rate.rate) {
        const auto minor = parse_offer_amount_minor(*rate.rate);
        // The parsed value is in hundredths, so 2300 gives a rate of 23, while 850 leaves a
        // remainder of 50 and the old rate stays.
        if (minor && *minor % 100 == 0) offer.vat_rate = *minor / 100;
      }
      break;
    }
  }
  if (offer.external_id && live.publication && live.publication->status) {
    const auto& publication = *live.publication;
    switch (*publication.status) {
      case AllegroOfferPublicationStatus::Inactive: offer.status = db::OfferStatus::Draft; break;
      case AllegroOfferPublicationStatus::Activating: offer.status = db::OfferStatus::OnHold; break;
      case AllegroOfferPublicationStatus::Active: offer.status = db::OfferStatus::Active; break;
      case AllegroOfferPublicationStatus::Ended: offer.status = status_of_ended(publication, offer.quantity); break;
    }
    if (*publication.status == AllegroOfferPublicationStatus::Inactive) {
      offer.url.reset();
    } else {
      // A missing marketplace or base id does not count as another base, so the link is dropped
      // just when the reply names one other than "allegro-pl".
      const bool other_base = publication.marketplaces && publication.marketplaces->base &&
                              publication.marketplaces->base->id && *publication.marketplaces->base->id != "allegro-pl";
      if (other_base) {
        offer.url.reset();
      } else {
        // Trailing slashes go, so that a site ending in "/" does not give a link with "//oferta/".
        std::string_view site = offer_site_url;
        while (site.ends_with('/')) site.remove_suffix(1);
        offer.url = fmt::format("{}/oferta/{}", site, *offer.external_id);
      }
    }
  }
  std::vector<std::string> messages;
  if (live.validation) {
    for (const auto& error : live.validation->errors) {
      // `message` stands in when userMessage is absent; a blank userMessage is not replaced, and
      // its entry is skipped.
      const auto& text = error.userMessage ? error.userMessage : error.message;
      if (text && !trim_unicode(*text).empty()) messages.push_back(*text);
    }
  }
  if (messages.empty())
    offer.error_message.reset();
  else
    offer.error_message = fmt::format("\tAllegro: {}", fmt::join(messages, "; "));
  offer.data = json::to_value(allegro_product_offer_change_form(live));
  return {};
}

namespace {

// The proposal entry with this id: replaced in place, or appended.
void set_proposal_parameter(std::vector<AllegroProductParameter>& list, const std::string& id,
                            Present<std::vector<std::string>> values, Present<std::vector<std::string>> values_ids,
                            Present<AllegroParameterRangeValue> range) {
  for (auto& entry : list) {
    // The first match is overwritten and ends the search. Its values, valuesIds and rangeValue are
    // replaced together, so an empty argument clears the old one, while unit and options stay.
    if (entry.id != id) continue;
    entry.values = std::move(values);
    entry.valuesIds = std::move(values_ids);
    entry.rangeValue = std::move(range);
    return;
  }
  AllegroProductParameter entry;
  entry.id = id;
  entry.values = std::move(values);
  entry.valuesIds = std::move(values_ids);
  entry.rangeValue = std::move(range);
  list.push_back(std::move(entry));
}

// The offer's own parameters are searched before those of the product set, and the first match
// wins. The pointer leads into `offer` and is valid as long as that is alive and unchanged.
const AllegroParameterProductOfferRequest* find_offer_parameter(const AllegroSaleProductOfferPatchRequestV1& offer,
                                                                const std::string& id) {
  if (offer.parameters)
    for (const auto& parameter : *offer.parameters)
      if (parameter.id && *parameter.id == id) return &parameter;
  if (offer.productSet)
    for (const auto& element : *offer.productSet)
      if (element.product && element.product->parameters)
        for (const auto& parameter : *element.product->parameters)
          if (parameter.id && *parameter.id == id) return &parameter;
  return nullptr;
}

}  // namespace

Result<AllegroProductChangeProposalRequest> build_allegro_product_change_proposal(
    const AllegroSaleProductDto& product, const AllegroSaleProductOfferPatchRequestV1& offer,
    const CatalogProposalInput& input, std::string name) {
  AllegroProductChangeProposalRequest out;
  if (product.parameters) {
    for (const auto& parameter : *product.parameters) {
      AllegroProductParameter entry;
      entry.id = parameter.id;
      entry.values = parameter.values;
      entry.valuesIds = parameter.valuesIds;
      entry.rangeValue = parameter.rangeValue;
      entry.unit = parameter.unit;
      if (parameter.options) entry.options = AllegroParameterOptions{parameter.options->identifiesProduct};
      out.parameters.push_back(std::move(entry));
    }
  }
  for (const auto& picked : input.parameterIds.value) {
    const auto* found = find_offer_parameter(offer, picked);
    // An id the offer does not have leaves the product's own entry untouched.
    if (!found) continue;
    set_proposal_parameter(out.parameters, picked, found->values, found->valuesIds, found->rangeValue);
  }
  // Runs after the picks, so typed codes win over an EAN parameter picked from the offer. The
  // codes go into one entry as its values; when nothing is left after trimming, the existing entry
  // stays.
  std::vector<std::string> eans;
  for (const auto& ean : input.eans.value) {
    auto trimmed = trim_unicode(ean);
    if (!trimmed.empty()) eans.push_back(std::move(trimmed));
  }
  if (!eans.empty())
    set_proposal_parameter(out.parameters, std::string(kAllegroEanParameterId), std::move(eans), std::nullopt,
                           std::nullopt);
  if (product.images)
    for (const auto& image : *product.images)
      if (image.url && !image.url->empty()) out.images.push_back(AllegroImageUrl{*image.url});
  // The offer's images serve as a fallback when the product gave no image with a non-empty url;
  // the two sets are not mixed.
  if (out.images.empty() && offer.images)
    for (const auto& url : *offer.images) out.images.push_back(AllegroImageUrl{url});
  if (out.images.empty()) return fail(err::code_error(err::allegro_product_image_required));
  auto note = trim_unicode(input.note);
  if (!note.empty()) out.note = std::move(note);
  out.name = std::move(name);
  out.category.id = product.category.id;
  out.notifyViaEmailAfterVerification = input.notifyByEmail.value;
  return out;
}

}  // namespace vestrano::platforms
