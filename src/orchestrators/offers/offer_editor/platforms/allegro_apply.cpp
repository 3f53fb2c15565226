#include "orchestrators/offers/offer_editor/platforms/allegro_apply.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/decimal.hpp"
#include "core/unicode_text.hpp"
#include "orchestrators/offers/offer_editor/description_html.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "platforms/allegro/offer_conversion.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
namespace pf = platforms;
using Data = pf::AllegroSaleProductOfferPatchRequestV1;
using ProductSetElement = pf::AllegroSaleProductOfferPatchRequestV1AllOfProductSet;
using Parameter = pf::AllegroParameterProductOfferRequest;

constexpr std::string_view kProductParameters = "product.parameters.";
constexpr std::string_view kParameters = "parameters.";

const FormControl* form_control(const OfferEditorField& field) { return std::get_if<FormControl>(&field.control); }

template <class T>
const T* form_control_as(const OfferEditorField& field) {
  const auto* control = form_control(field);
  return control == nullptr ? nullptr : std::get_if<T>(control);
}

// The selected value of a "select" control, when one is chosen.
std::optional<std::string> selected(const OfferEditorField& field) {
  const auto* select = form_control_as<FormControlSelect>(field);
  if (select == nullptr || !select->value || select->value->empty()) return std::nullopt;
  return select->value;
}

const OfferEditorField* first_field(const OfferEditorSchema& schema, std::string_view path) {
  for (const auto& section : schema.sections) {
    for (const auto& field : section.fields) {
      if (field.path == path) return &field;
    }
  }
  return nullptr;
}

ProductSetElement& first_product_set_element(Data& data) {
  if (!data.productSet) data.productSet.emplace();
  if (data.productSet->empty()) {
    ProductSetElement created;
    created.quantity = pf::AllegroProductSetElementQuantityQuantity{.value = 1};
    data.productSet->push_back(std::move(created));
  }
  return data.productSet->front();
}

// --- Numbers and parameter values -------------------------------------------

// The shortest decimal text of a number without exponent ("100", "12.5").
std::string number_text(double value) {
  char buffer[512];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buffer, end) : fmt::format("{}", value);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::optional<double> parse_number(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<std::string> trimmed_values(const pf::Present<std::vector<std::string>>& values) {
  std::vector<std::string> out;
  if (!values) return out;
  for (const auto& value : *values) {
    auto trimmed = pf::trim_unicode(value);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

bool same_value(const std::string& a, const std::string& b) {
  if (a == b) return true;
  auto x = parse_number(a);
  auto y = parse_number(b);
  return x && y && *x == *y;
}

bool parameters_equal(const Parameter& stored, const Parameter& fresh) {
  if (fresh.valuesIds) return stored.valuesIds && *stored.valuesIds == *fresh.valuesIds;
  auto fresh_values = trimmed_values(fresh.values);
  auto stored_values = trimmed_values(stored.values);
  if (!fresh_values.empty()) {
    if (fresh_values.size() != stored_values.size()) return false;
    for (std::size_t i = 0; i < fresh_values.size(); ++i) {
      if (!same_value(stored_values[i], fresh_values[i])) return false;
    }
    return true;
  }
  return stored_values.empty() && (!stored.valuesIds || stored.valuesIds->empty());
}

std::vector<std::string> split_text(std::string_view text, const std::optional<std::string>& separator) {
  std::vector<std::string> pieces;
  auto keep = [&pieces](std::string_view piece) {
    auto trimmed = pf::trim_unicode(piece);
    if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
  };
  if (!separator || separator->empty()) {
    keep(text);
    return pieces;
  }
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(*separator, start);
    if (at == std::string_view::npos) {
      keep(text.substr(start));
      return pieces;
    }
    keep(text.substr(start, at - start));
    start = at + separator->size();
  }
}

// The parameter a field asks for; none when the control is of a kind that
// parameters do not take (the field is then ignored).
std::optional<Parameter> parameter_from_field(const OfferEditorField& field, std::string id) {
  Parameter parameter;
  parameter.id = std::move(id);
  if (const auto* multi = std::get_if<MultiSelectControl>(&field.control)) {
    if (!multi->values.empty()) parameter.valuesIds = multi->values;
    return parameter;
  }
  if (const auto* unit = std::get_if<NumberUnitControl>(&field.control)) {
    if (unit->value) parameter.values = std::vector<std::string>{number_text(*unit->value)};
    return parameter;
  }
  const auto* control = form_control(field);
  if (control == nullptr) return std::nullopt;
  if (const auto* select = std::get_if<FormControlSelect>(control)) {
    if (select->value && !select->value->empty()) parameter.valuesIds = std::vector<std::string>{*select->value};
    return parameter;
  }
  if (const auto* number = std::get_if<FormControlNumber>(control)) {
    if (number->value) parameter.values = std::vector<std::string>{number_text(*number->value)};
    return parameter;
  }
  if (const auto* text = std::get_if<FormControlText>(control)) {
    auto pieces = split_text(text->value, text->separator);
    if (!pieces.empty()) parameter.values = std::move(pieces);
    return parameter;
  }
  return std::nullopt;
}


void remove_parameter(pf::Present<std::vector<Parameter>>& list, const std::string& id) {
  if (!list) return;
  std::erase_if(*list, [&id](const Parameter& parameter) { return parameter.id == id; });
}

void merge_parameter(Data& data, const OfferEditorField& field) {
  const bool on_product = field.path.starts_with(kProductParameters);
  std::string_view id = field.path;
  if (on_product) {
    id.remove_prefix(kProductParameters.size());
  } else {
    while (id.starts_with(kParameters)) id.remove_prefix(kParameters.size());
  }
  auto fresh = parameter_from_field(field, std::string(id));
  if (!fresh) return;
  const std::string parameter_id(id);
  const bool has_values = fresh->values.has_value() || fresh->valuesIds.has_value();

  const Parameter* stored = find_allegro_offer_parameter(data, parameter_id);
  if (stored != nullptr && parameters_equal(*stored, *fresh)) return;
  if (stored == nullptr && !has_values) return;

  remove_parameter(data.parameters, parameter_id);
  if (data.productSet) {
    for (auto& element : *data.productSet) {
      if (element.product) remove_parameter(element.product->parameters, parameter_id);
    }
  }
  if (!has_values) return;
  if (on_product && data.productSet) {
    for (auto& element : *data.productSet) {
      if (!element.product) continue;
      if (!element.product->parameters) element.product->parameters.emplace();
      element.product->parameters->push_back(std::move(*fresh));
      return;
    }
  }
  if (!data.parameters) data.parameters.emplace();
  data.parameters->push_back(std::move(*fresh));
}

// --- First pass ---------------------------------------------------------------

void apply_catalog_product(Data& data, const std::string& chosen) {
  if (data.productSet) {
    for (const auto& element : *data.productSet) {
      if (element.product && element.product->id) {
        if (*element.product->id == chosen) return;
        break;
      }
    }
  }
  pf::AllegroProductOffer product;
  product.id = chosen;
  first_product_set_element(data).product = std::move(product);
}

void apply_description(Data& data, const DescriptionControl& control) {
  if (data.description) {
    const auto stored_value = json::to_value(*data.description);
    if (description_sections_equal(parse_description_blocks_json(&stored_value), control.sections)) return;
  }
  auto read = json::read<pf::AllegroStandardizedDescription>(build_description_sections_json(control.sections));
  if (read) {
    data.description = std::move(*read);
  } else {
    data.description.reset();
  }
}

void apply_first_pass(Data& data, const OfferEditorSchema& schema) {
  for (const auto& section : schema.sections) {
    for (const auto& field : section.fields) {
      if (field.path == "images") {
        if (const auto* images = std::get_if<ImagesControl>(&field.control)) {
          std::vector<std::string> urls;
          for (const auto& image : images->images) urls.push_back(image.url);
          data.images = std::move(urls);
        }
      } else if (field.path == "product.id") {
        const auto* card = std::get_if<CatalogProductControl>(&field.control);
        if (card != nullptr && card->value && !card->value->empty()) apply_catalog_product(data, *card->value);
      } else if (field.path == "category.id") {
        std::optional<std::string> value;
        if (const auto* tree = std::get_if<TreeControl>(&field.control)) {
          value = tree->value;
        } else if (const auto* text = form_control_as<FormControlText>(field)) {
          value = text->value;
        } else {
          continue;
        }
        if (value && !value->empty()) {
          data.category = nlohmann::json{{"id", *value}};
        } else {
          data.category.reset();
        }
      } else if (field.path == "description") {
        if (const auto* description = std::get_if<DescriptionControl>(&field.control)) apply_description(data, *description);
      } else if (field.path.starts_with(kParameters) || field.path.starts_with(kProductParameters)) {
        merge_parameter(data, field);
      }
    }
  }
  if (data.parameters && data.parameters->empty()) data.parameters.reset();
}

// --- The other sections ---------------------------------------------------------

void append_description_images(Data& data) {
  if (!data.description || !data.description->sections) return;
  for (const auto& section : *data.description->sections) {
    if (!section.items) continue;
    for (const auto& item : *section.items) {
      const auto* image = std::get_if<pf::AllegroDescriptionSectionItemImage>(&item);
      if (image == nullptr || !image->url) continue;
      if (!data.images) data.images.emplace();
      if (std::find(data.images->begin(), data.images->end(), *image->url) == data.images->end())
        data.images->push_back(*image->url);
    }
  }
}

void apply_shipping_rates(Data& data, const OfferEditorSchema& schema) {
  const auto* field = first_field(schema, "delivery.shippingRates.id");
  if (field == nullptr) return;
  auto value = selected(*field);
  if (!value) return;
  if (pf::allegro_delivery_shipping_rates_id(data.delivery) == value) return;
  if (!data.delivery) data.delivery.emplace();
  data.delivery->shippingRates = nlohmann::json{{"id", *value}};
}

Status apply_after_sales(Data& data, const OfferEditorSchema& schema) {
  if (!data.afterSalesServices) data.afterSalesServices.emplace();
  auto& services = *data.afterSalesServices;
  struct Condition {
    std::string_view path;
    pf::Present<pf::AllegroAfterSalesServiceReference>* member;
    bool cleared_by_empty;
  };
  const Condition conditions[] = {
      {"afterSalesServices.returnPolicy.id", &services.returnPolicy, false},
      {"afterSalesServices.impliedWarranty.id", &services.impliedWarranty, false},
      {"afterSalesServices.warranty.id", &services.warranty, true},
  };
  for (const auto& condition : conditions) {
    const auto* field = first_field(schema, condition.path);
    if (field == nullptr) continue;
    auto& member = *condition.member;
    auto value = selected(*field);
    if (!value) {
      if (condition.cleared_by_empty && member && member->id) member.reset();
      continue;
    }
    auto uuid = pf::Uuid::parse_any(*value);
    if (!uuid) {
      return fail(AppError::fixed("Allegro: niepoprawny identyfikator warunków " + *value)
                      .caused_by(ErrorKind::Other, uuid.error()));
    }
    if (member && member->id == *uuid) continue;
    pf::AllegroAfterSalesServiceReference reference;
    reference.id = *uuid;
    member = std::move(reference);
  }
  if (!services.returnPolicy && !services.impliedWarranty && !services.warranty) data.afterSalesServices.reset();
  return {};
}

void apply_tax_settings(Data& data, const OfferEditorSchema& schema) {
  const auto* rate_field = first_field(schema, "taxSettings.rate");
  if (rate_field == nullptr) return;
  auto rate = selected(*rate_field);
  if (!rate) return;

  pf::AllegroOfferTaxSettings fresh = data.taxSettings.has_value() ? data.taxSettings.value() : pf::AllegroOfferTaxSettings{};
  std::erase_if(fresh.rates, [](const pf::AllegroOfferTaxRate& entry) { return entry.countryCode == std::string("PL"); });
  pf::AllegroOfferTaxRate polish;
  polish.rate = *rate;
  polish.countryCode = std::string("PL");
  fresh.rates.insert(fresh.rates.begin(), std::move(polish));

  auto apply_select = [&schema](std::string_view path, pf::Present<std::string>& target) {
    const auto* field = first_field(schema, path);
    if (field == nullptr) return;
    auto value = form_control_as<FormControlSelect>(*field) != nullptr ? selected(*field) : std::nullopt;
    if (value) {
      target = *value;
    } else {
      target.reset();
    }
  };
  apply_select("taxSettings.subject", fresh.subject);
  apply_select("taxSettings.exemption", fresh.exemption);

  if (data.taxSettings.has_value() && json::to_value(fresh) == json::to_value(data.taxSettings.value())) return;
  data.taxSettings = std::move(fresh);
}

void apply_product_safety(Data& data, const OfferEditorSchema& schema) {
  auto first = [&data]() -> const ProductSetElement* {
    return data.productSet && !data.productSet->empty() ? &data.productSet->front() : nullptr;
  };

  if (const auto* field = first_field(schema, "productSet.responsibleProducer.id")) {
    if (auto value = selected(*field)) {
      const ProductSetElement* element = first();
      const pf::AllegroProductSetElementResponsibleProducerIdRequest* by_id = nullptr;
      if (element != nullptr && element->responsibleProducer)
        by_id = std::get_if<pf::AllegroProductSetElementResponsibleProducerIdRequest>(&*element->responsibleProducer);
      if (by_id == nullptr || by_id->id != *value) {
        pf::AllegroProductSetElementResponsibleProducerIdRequest reference;
        reference.id = *value;
        first_product_set_element(data).responsibleProducer = pf::AllegroProductSetElementResponsibleProducerRequest(reference);
      }
    }
  }

  if (const auto* field = first_field(schema, "productSet.responsiblePerson.id")) {
    if (auto value = selected(*field)) {
      const ProductSetElement* element = first();
      const bool same = element != nullptr && element->responsiblePerson && element->responsiblePerson->id == *value;
      if (!same) {
        pf::AllegroProductSetElementResponsiblePersonRequestResponsiblePerson person;
        person.id = *value;
        first_product_set_element(data).responsiblePerson = std::move(person);
      }
    }
  }

  if (const auto* field = first_field(schema, "productSet.safetyInformation.description")) {
    if (const auto* text = form_control_as<FormControlText>(*field)) {
      auto description = pf::trim_unicode(text->value);
      if (!description.empty()) {
        const ProductSetElement* element = first();
        const pf::AllegroTextSafetyInformation* stored = nullptr;
        if (element != nullptr && element->safetyInformation)
          stored = std::get_if<pf::AllegroTextSafetyInformation>(&*element->safetyInformation);
        if (stored == nullptr || stored->description != description) {
          pf::AllegroTextSafetyInformation information;
          information.description = std::move(description);
          first_product_set_element(data).safetyInformation =
              pf::AllegroProductSetElementSafetyInformationRequestSafetyInformation(std::move(information));
        }
      }
    }
  }
}

// The Polish rate in whole percent, when the offer's tax settings name one:
// read as an offer amount, so a signed rate is no rate.
std::optional<std::int64_t> polish_vat_rate(const pf::AllegroOfferTaxSettings& settings) {
  for (const auto& entry : settings.rates) {
    if (entry.countryCode != std::string("PL")) continue;
    if (!entry.rate) return std::nullopt;
    auto minor = parse_offer_amount_minor(*entry.rate);
    if (!minor || *minor % 100 != 0) return std::nullopt;
    return *minor / 100;
  }
  return std::nullopt;
}

}  // namespace

const platforms::AllegroParameterProductOfferRequest* find_allegro_offer_parameter(
    const platforms::AllegroSaleProductOfferPatchRequestV1& data, const std::string& id) {
  if (data.parameters) {
    for (const auto& parameter : *data.parameters) {
      if (parameter.id == id) return &parameter;
    }
  }
  if (data.productSet) {
    for (const auto& element : *data.productSet) {
      if (!element.product || !element.product->parameters) continue;
      for (const auto& parameter : *element.product->parameters) {
        if (parameter.id == id) return &parameter;
      }
    }
  }
  return nullptr;
}

bool description_sections_equal(const std::vector<DescriptionSection>& a, const std::vector<DescriptionSection>& b) {
  return a == b;
}

Result<EditorOffer> apply_allegro_offer_editor_schema(const std::optional<EditorOffer>& stored,
                                                      const OfferEditorSchema& schema) {
  Data data;
  if (stored) {
    auto read = parse_stored_allegro_offer_details(*stored);
    if (!read) return fail(std::move(read.error()));
    data = std::move(*read);
  }

  data.name = schema.title;
  if (auto sku = pf::trim_unicode(schema.sku); !sku.empty()) {
    data.external = pf::AllegroExternalId{.id = std::move(sku)};
  } else {
    data.external.reset();
  }

  if (schema.quantity < std::numeric_limits<std::int32_t>::min() ||
      schema.quantity > std::numeric_limits<std::int32_t>::max()) {
    return fail(AppError::fixed("Ilość oferty nie mieści się w i32")
                    .caused_by(ErrorKind::Other, "out of range integral type conversion attempted"));
  }
  pf::AllegroSaleProductOffersRequestStock stock;
  stock.available = static_cast<std::int32_t>(schema.quantity);
  if (data.stock && data.stock->unit) stock.unit = *data.stock->unit;
  data.stock = std::move(stock);

  pf::AllegroSellingMode selling = data.sellingMode.value_or(pf::AllegroSellingMode{});
  selling.price = pf::AllegroBuyNowPrice{.amount = pf::allegro_amount_text_of(schema.price.amountMinor),
                                         .currency = schema.price.currency};
  data.sellingMode = std::move(selling);

  data.publication.reset();
  if (schema.status == db::OfferStatus::Active || schema.status == db::OfferStatus::SoldOut ||
      schema.status == db::OfferStatus::Ended) {
    pf::AllegroSaleProductOfferPublicationRequest publication;
    publication.status = schema.status == db::OfferStatus::Active ? pf::AllegroOfferPublicationStatus::Active
                                                                  : pf::AllegroOfferPublicationStatus::Ended;
    data.publication = std::move(publication);
  }

  apply_first_pass(data, schema);
  append_description_images(data);
  apply_shipping_rates(data, schema);
  if (auto after_sales = apply_after_sales(data, schema); !after_sales) return fail(std::move(after_sales.error()));
  apply_tax_settings(data, schema);
  apply_product_safety(data, schema);

  EditorOffer row;
  row.id = schema.offerId;
  row.job_id = schema.jobId;
  row.template_offer_id = schema.templateOfferId;
  row.account_id = stored ? stored->account_id : schema.accountId;
  row.channel = stored ? stored->channel : schema.channel;
  row.external_id = stored && stored->external_id ? stored->external_id : schema.externalId;
  row.title = schema.title;
  row.sku = schema.sku;
  row.price_minor = schema.price.amountMinor;
  row.currency = schema.price.currency;
  row.quantity = schema.quantity;
  row.thumbnail_url = schema.thumbnailUrl;
  row.url = schema.url;
  row.error_message = schema.errorMessage;
  row.assets_ready = schema.assetsReady;
  row.has_images_listed = schema.hasImagesListed;
  row.status = schema.status;
  row.vat_rate = data.taxSettings.has_value() ? polish_vat_rate(data.taxSettings.value()) : schema.vatRate;
  row.data = json::to_value(data);
  return row;
}

}  // namespace vestrano::offers
