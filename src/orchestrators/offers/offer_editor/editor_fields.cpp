#include "orchestrators/offers/offer_editor/editor_fields.hpp"

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::offers {

using namespace offer_editor;

FormText key_text(std::string_view key) { return FormTextKey{.key = std::string(key), .params = {}}; }

FormText raw_text(std::string_view text) { return FormTextRaw{.text = std::string(text)}; }

AppError offer_number_too_large(std::string_view field) {
  return err::code_with_detail_error(err::offer_number_too_large, nlohmann::json{{"field", field}});
}

OfferEditorField make_field(std::string_view path, FormText label, OfferEditorControl control, OfferFieldStatus status) {
  OfferEditorField field;
  field.path = std::string(path);
  field.label = std::move(label);
  field.state.status = status;
  field.control = std::move(control);
  return field;
}

OfferFieldStatus required_when(bool missing) {
  return missing ? OfferFieldStatus::Required : OfferFieldStatus::Optional;
}

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

OfferEditorSchema schema_from_row(const EditorOffer& row) {
  OfferEditorSchema schema;
  schema.offerId = row.id;
  schema.accountId = row.account_id;
  schema.channel = row.channel;
  schema.externalId = row.external_id;
  schema.jobId = row.job_id;
  schema.templateOfferId = row.template_offer_id;
  schema.title = row.title;
  schema.sku = row.sku;
  schema.thumbnailUrl = row.thumbnail_url;
  schema.url = row.url;
  schema.status = row.status;
  schema.shownStatus = row.status;
  schema.price = Money{.amountMinor = row.price_minor, .currency = row.currency};
  schema.quantity = row.quantity;
  schema.vatRate = row.vat_rate;
  schema.assetsReady = row.assets_ready;
  schema.hasImagesListed = row.has_images_listed;
  schema.errorMessage = row.error_message;
  return schema;
}

std::vector<OfferEditorField> build_offer_basic_fields(const EditorOffer& row, const BasicFieldLimits& limits) {
  std::vector<OfferEditorField> fields;

  FormControlText title{.value = row.title};
  title.minLength = limits.title_min_length;
  title.maxLength = limits.title_max_length;
  fields.push_back(make_field("title", key_text("offerEditor.fields.title"), FormControl{std::move(title)},
                              required_when(platforms::trim_unicode(row.title).empty())));

  FormControlText sku{.value = row.sku};
  sku.maxLength = limits.sku_max_length;
  fields.push_back(make_field("sku", key_text("offerEditor.fields.sku"), FormControl{std::move(sku)}));

  NumberUnitControl price;
  price.value = static_cast<double>(row.price_minor) / 100.0;
  price.unit = row.currency;
  price.units = {FormOption{.value = row.currency, .label = raw_text(row.currency), .disabled = false}};
  price.min = 0.01;
  price.step = 0.01;
  fields.push_back(
      make_field("price", key_text("offerEditor.fields.price"), std::move(price), required_when(row.price_minor <= 0)));

  FormControlNumber quantity;
  quantity.value = static_cast<double>(row.quantity);
  quantity.min = 0.0;
  quantity.step = 1.0;
  fields.push_back(make_field("quantity", key_text("offerEditor.fields.quantity"), FormControl{std::move(quantity)}));
  return fields;
}

OfferEditorField build_lookup_select_field(std::string_view path, std::string_view label_key,
                                           bool required_when_missing, const std::optional<std::string>& current,
                                           const std::optional<std::vector<std::pair<std::string, std::string>>>& entries) {
  FormControlSelect select;
  select.value = current;
  auto has_option = [&](const std::string& value) {
    for (const auto& option : select.options) {
      if (option.value == value) return true;
    }
    return false;
  };
  if (entries) {
    for (const auto& [id, name] : *entries) {
      if (!has_option(id)) select.options.push_back(FormOption{.value = id, .label = raw_text(name), .disabled = false});
    }
  }
  bool looked_up = !select.options.empty();
  if (current && !has_option(*current)) {
    select.options.push_back(FormOption{.value = *current, .label = raw_text(*current), .disabled = false});
  }
  auto status = required_when(!current && required_when_missing && looked_up);
  return make_field(path, key_text(label_key), FormControl{std::move(select)}, status);
}

ImagesControl build_images_control(const std::vector<std::string>& urls, const PendingImages& pending,
                                   std::uint32_t min, std::uint32_t max) {
  ImagesControl control;
  for (const auto& url : urls) control.images.push_back(OfferEditorImage{.id = url, .url = url});
  for (std::size_t i = 0; i < pending.files.size(); ++i) {
    control.pending->push_back(
        OfferEditorImage{.id = std::to_string(i), .url = platforms::utf8_lossy(pending.files[i].string())});
  }
  if (pending.source_directory) control.sourceDirectory = platforms::utf8_lossy(pending.source_directory->string());
  control.min = min;
  control.max = max;
  return control;
}

}  // namespace vestrano::offers
