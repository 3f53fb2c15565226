#include "orchestrators/offers/offer_editor/platforms/erli.hpp"

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/description_html.hpp"
#include "orchestrators/offers/platform_helpers/json_paths.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;

const nlohmann::json* member(const nlohmann::json* product, std::string_view name) {
  if (product == nullptr) return nullptr;
  auto it = product->find(name);
  return it == product->end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const nlohmann::json* product, std::string_view name) {
  const auto* value = member(product, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<double> number_member(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::vector<std::string> image_urls(const nlohmann::json* product) {
  std::vector<std::string> urls;
  const auto* images = member(product, "images");
  if (images == nullptr || !images->is_array()) return urls;
  for (const auto& image : *images) {
    if (!image.is_object()) continue;
    auto url = image.find("url");
    if (url != image.end() && url->is_string()) urls.push_back(url->get<std::string>());
  }
  return urls;
}

DescriptionCaps erli_description_caps() {
  DescriptionCaps caps;
  caps.blocks = {DescriptionBlockKind::Paragraph, DescriptionBlockKind::Heading, DescriptionBlockKind::List};
  caps.marks = {DescriptionMark::Bold};
  *caps.headingLevels = {1, 2, 3};
  *caps.layouts = default_description_layouts();
  caps.layouts->push_back({DescriptionSlotKind::Text, DescriptionSlotKind::Text});
  return caps;
}

}  // namespace

std::vector<FormOption> erli_tax_rate_options() {
  auto option = [](std::string_view value, FormText label) {
    return FormOption{.value = std::string(value), .label = std::move(label), .disabled = false};
  };
  return {option("TAX_23", raw_text("23%")),
          option("TAX_8", raw_text("8%")),
          option("TAX_5", raw_text("5%")),
          option("TAX_0", raw_text("0%")),
          option("TAX_ZW", key_text("offerEditor.erli.taxRate.exempt")),
          option("TAX_NP", key_text("offerEditor.erli.taxRate.notApplicable")),
          option("TAX_19", raw_text("19% (DE)")),
          option("TAX_7", raw_text("7% (DE)"))};
}

OfferEditorSchema build_erli_offer_editor_schema(const EditorOffer& row,
                                                 const std::vector<erli::ErliPriceListListItem>& price_lists,
                                                 const PendingImages& pending) {
  const nlohmann::json* product = nullptr;
  if (row.data && row.data->is_object() && !row.data->empty()) product = &*row.data;

  auto fields = build_offer_basic_fields(row, kErliFieldLimits);

  FormControlText ean{.value = text_member(product, "ean").value_or("")};
  ean.maxLength = 2000;
  fields.push_back(make_field("ean", key_text("offerEditor.fields.ean"), FormControl{std::move(ean)}));

  fields.push_back(make_field("description", key_text("offerEditor.fields.description"),
                              DescriptionControl{.sections = parse_description_blocks_json(member(product, "description")),
                                                 .caps = erli_description_caps()}));

  FormControlNumber dispatch;
  dispatch.value = get_json_number_at_path(product, {"dispatchTime", "period"});
  dispatch.min = 0.0;
  dispatch.step = 1.0;
  bool dispatch_missing = !dispatch.value;
  fields.push_back(make_field("dispatchTime.period", key_text("offerEditor.erli.fields.dispatchTime"),
                              FormControl{std::move(dispatch)}, required_when(dispatch_missing)));

  FormControlSelect price_list;
  price_list.value = text_member(product, "deliveryPriceList");
  bool listed = false;
  for (const auto& item : price_lists) {
    price_list.options.push_back(FormOption{.value = item.name, .label = raw_text(item.name), .disabled = false});
    listed = listed || (price_list.value && item.name == *price_list.value);
  }
  if (price_list.value && !listed) {
    price_list.options.push_back(
        FormOption{.value = *price_list.value, .label = raw_text(*price_list.value), .disabled = false});
  }
  bool price_list_missing = !price_list.value;
  fields.push_back(make_field("deliveryPriceList", key_text("offerEditor.fields.shippingRates"),
                              FormControl{std::move(price_list)}, required_when(price_list_missing)));

  FormControlSelect tax_rate{.value = text_member(product, "taxRate"), .options = erli_tax_rate_options()};
  bool tax_missing = !tax_rate.value;
  fields.push_back(make_field("taxRate", key_text("offerEditor.fields.taxRate"), FormControl{std::move(tax_rate)},
                              required_when(tax_missing)));

  NumberUnitControl weight;
  weight.value = number_member(member(product, "weight"));
  weight.unit = "g";
  weight.units = {FormOption{.value = "g", .label = raw_text("g"), .disabled = false}};
  weight.min = 0.0;
  weight.max = 1000000.0;
  weight.step = 1.0;
  fields.push_back(make_field("weight", key_text("offerEditor.fields.weight"), std::move(weight)));

  auto status = text_member(product, "status");
  fields.push_back(make_field("status", key_text("offerEditor.erli.fields.active"),
                              FormControl{FormControlBoolean{.value = status == "active"}}));

  auto urls = image_urls(product);
  bool no_images = urls.empty();
  fields.push_back(make_field("images", key_text("offerEditor.fields.images"),
                              build_images_control(urls, pending, 1, 200), required_when(no_images)));

  auto schema = schema_from_row(row);
  schema.sections.push_back(
      OfferEditorSection{.title = key_text("offerEditor.erli.sections.main"), .fields = std::move(fields)});
  return schema;
}

}  // namespace vestrano::offers
