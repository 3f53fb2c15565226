/*
 * Turns one Allegro category parameter plus the offer's stored data into one editor field, or into
 * nothing when no control fits. The parameter's kind is first flattened into a shared view. The
 * product set is then asked whether a catalogue product already fixes the value, which ends in a
 * read-only field. Otherwise the current value is looked up, a control is chosen by kind, and the
 * path prefix is derived from where the parameter is stored. The lookups return pointers into the
 * caller's data and copy nothing, so that data has to stay alive and unchanged during the call.
 */
#include "orchestrators/offers/offer_editor/platforms/allegro_parameters.hpp"

#include <charconv>
#include <cmath>

#include "orchestrators/offers/offer_editor/editor_fields.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using namespace platforms;
using OfferParameter = AllegroParameterProductOfferRequest;
using ProductSetElement = AllegroSaleProductOfferPatchRequestV1AllOfProductSet;

// The members every kind shares, and the dictionary when there is one.
struct ParameterView {
  // Points into the parameter the view was made from, so the view must not outlive it. It stays
  // null in a default-made view, which is why the builder turns unknown kinds away before reading
  // it.
  const std::optional<std::string>* id = nullptr;
  const std::optional<std::string>* name = nullptr;
  bool required = false;
  std::optional<std::string> unit;
  bool describes_product = false;
  // Null for the other kinds and also for a dictionary parameter that came without its entries;
  // the option list is then empty.
  const std::vector<AllegroDictionaryCategoryParameterAllOfDictionary>* dictionary = nullptr;
};

// Reads only members that the typed kinds have in common, so one template serves them all. The
// dictionary is added by the caller because just one kind has it.
template <class P>
ParameterView view_of(const P& parameter) {
  ParameterView view;
  view.id = &parameter.id;
  view.name = &parameter.name;
  view.required = parameter.required.value_or(false);
  if (parameter.unit.has_value()) view.unit = parameter.unit.value();
  // Missing options count as "does not describe the product", which later steers the path towards
  // the offer's own parameters.
  view.describes_product = parameter.options && parameter.options->describesProduct.value_or(false);
  return view;
}

// Null covers both an element without a product and a product without a parameter list, so callers
// need a single check.
const std::vector<OfferParameter>* product_parameters(const ProductSetElement& element) {
  if (!element.product || !element.product->parameters) return nullptr;
  return &*element.product->parameters;
}

// With duplicate ids the first one wins. The pointer is into the given vector.
const OfferParameter* find_parameter(const std::vector<OfferParameter>& parameters, const std::string& id) {
  for (const auto& parameter : parameters) {
    if (parameter.id == id) return &parameter;
  }
  return nullptr;
}

// The whole text must be one number: "12.5" gives 12.5, while "12 cm", "12,5" and the joined list
// "3, 4" stop before the end and give nothing. The decimal sign is a point whatever the locale.
std::optional<double> read_number(const std::string& text) {
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Entries lacking an id or a value are left out, since an option needs both something to store and
// something to show.
std::vector<FormOption> dictionary_options(const ParameterView& view) {
  std::vector<FormOption> options;
  if (view.dictionary == nullptr) return options;
  for (const auto& entry : *view.dictionary) {
    if (entry.id && entry.value) {
      options.push_back(FormOption{.value = *entry.id, .label = raw_text(*entry.value), .disabled = false});
    }
  }
  return options;
}

// The value texts of a catalogue product parameter that fixes the value.
std::optional<std::vector<std::string>> fixed_by_product(const AllegroSaleProductOfferPatchRequestV1& data,
                                                         const ParameterView& view, const std::string& id) {
  if (!data.productSet) return std::nullopt;
  const auto& elements = *data.productSet;
  // The search begins at the first element whose product has an id. Without such an element the
  // loop does not run and the parameter stays editable.
  auto start = std::ranges::find_if(elements, [](const ProductSetElement& e) { return e.product && e.product->id; });
  for (auto it = start; it != elements.end(); ++it) {
    const auto* parameters = product_parameters(*it);
    if (parameters == nullptr) continue;
    const auto* match = find_parameter(*parameters, id);
    // The first element that has the parameter decides; later elements are not asked, even if this
    // one turns out to hold no value.
    if (match == nullptr) continue;
    std::vector<std::string> texts = match->values.value_or(std::vector<std::string>{});
    for (const auto& value_id : match->valuesIds.value_or(std::vector<std::string>{})) {
      // The id itself is the fallback text. With stored id "11" and an entry 11 = "Red" the user
      // sees "Red"; without that entry they see "11".
      std::string text = value_id;
      if (view.dictionary != nullptr) {
        for (const auto& entry : *view.dictionary) {
          if (entry.id == value_id && entry.value) {
            text = *entry.value;
            break;
          }
        }
      }
      texts.push_back(std::move(text));
    }
    // A parameter that is present but has no value fixes nothing, so the caller goes on to build
    // an editable control.
    if (texts.empty()) return std::nullopt;
    return texts;
  }
  return std::nullopt;
}

// The offer's own parameter hides one with the same id in the product set; among the products the
// first match is taken.
const OfferParameter* current_parameter(const AllegroSaleProductOfferPatchRequestV1& data, const std::string& id) {
  if (data.parameters) {
    if (const auto* own = find_parameter(*data.parameters, id)) return own;
  }
  if (data.productSet) {
    for (const auto& element : *data.productSet) {
      if (const auto* parameters = product_parameters(element)) {
        if (const auto* found = find_parameter(*parameters, id)) return found;
      }
    }
  }
  return nullptr;
}

OfferEditorControl number_control(std::optional<double> value, std::optional<double> min, std::optional<double> max,
                                  std::optional<double> step, const std::optional<std::string>& unit) {
  // A unit calls for the control that carries one; its unit list has a single option, so the unit
  // cannot be switched. Without a unit the plain number control gets the same limits.
  if (unit) {
    NumberUnitControl control;
    control.value = value;
    control.unit = *unit;
    control.units = {FormOption{.value = *unit, .label = raw_text(*unit), .disabled = false}};
    control.min = min;
    control.max = max;
    control.step = step;
    return control;
  }
  FormControlNumber control;
  control.value = value;
  control.min = min;
  control.max = max;
  control.step = step;
  return FormControl{std::move(control)};
}

// A negative limit is dropped before the cast, which would otherwise turn -1 into 4294967295.
std::optional<std::uint32_t> non_negative(const std::optional<std::int32_t>& value) {
  if (!value || *value < 0) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::optional<OfferEditorField> build_allegro_parameter_field(const AllegroSaleProductOfferPatchRequestV1& data,
                                                              const AllegroCategoryParameter& parameter) {
  // Raw JSON stands for a kind that is not modelled. Returning here also guarantees that the view
  // read below has its id and name pointers set.
  if (std::holds_alternative<nlohmann::json>(parameter)) return std::nullopt;
  ParameterView view = std::visit(
      [](const auto& p) -> ParameterView {
        // The visitor has to compile for each alternative, and JSON has no typed members for
        // view_of to read; at run time this branch is not reached.
        if constexpr (std::is_same_v<std::decay_t<decltype(p)>, nlohmann::json>) {
          return {};
        } else {
          auto v = view_of(p);
          if constexpr (std::is_same_v<std::decay_t<decltype(p)>, AllegroDictionaryCategoryParameter>) {
            if (p.dictionary) v.dictionary = &*p.dictionary;
          }
          return v;
        }
      },
      parameter);
  if (!*view.id) return std::nullopt;
  const std::string id = **view.id;
  FormText label = raw_text(view.name->value_or(id));

  // A fixed value is shown as text with the unit once at the end: values 10 and 20 with unit cm
  // become "10, 20 cm".
  if (auto texts = fixed_by_product(data, view, id)) {
    std::string shown = join_texts(*texts, ", ");
    if (view.unit) shown += " " + *view.unit;
    return make_field("product.parameters." + id, std::move(label),
                      FormControl{FormControlReadOnly{.value = raw_text(shown)}});
  }

  const auto* current = current_parameter(data, id);
  std::string value_text = current ? join_texts(current->values.value_or(std::vector<std::string>{}), ", ") : std::string();
  std::vector<std::string> value_ids =
      current ? current->valuesIds.value_or(std::vector<std::string>{}) : std::vector<std::string>{};
  // Texts and ids are both checked because a dictionary value may be stored as ids alone. An
  // optional parameter is not marked as required even when empty.
  auto status = required_when(value_text.empty() && value_ids.empty() && view.required);

  // Each branch below either fills this or returns, so it holds a control when it is dereferenced
  // at the end.
  std::optional<OfferEditorControl> control;
  if (const auto* dictionary = std::get_if<AllegroDictionaryCategoryParameter>(&parameter)) {
    bool multiple = dictionary->restrictions && dictionary->restrictions->multipleChoices.value_or(false);
    if (multiple) {
      MultiSelectControl multi{.values = value_ids, .options = dictionary_options(view)};
      if (view.required) multi.minValues = 1;
      control = std::move(multi);
    } else {
      FormControlSelect select{.value = std::nullopt, .options = dictionary_options(view)};
      // A single-choice control can show one value, so any further stored ids are not displayed.
      if (!value_ids.empty()) select.value = value_ids.front();
      control = FormControl{std::move(select)};
    }
  } else if (const auto* integer = std::get_if<AllegroIntegerCategoryParameter>(&parameter)) {
    const auto& r = integer->restrictions;
    // A range would need two numbers, which the number control cannot hold, so the parameter gets
    // no field.
    if (r && r->range.value_or(false)) return std::nullopt;
    std::optional<double> min;
    std::optional<double> max;
    if (r && r->min) min = *r->min;
    if (r && r->max) max = *r->max;
    control = number_control(read_number(value_text), min, max, 1.0, view.unit);
  } else if (const auto* floating = std::get_if<AllegroFloatCategoryParameter>(&parameter)) {
    const auto& r = floating->restrictions;
    if (r && r->range.value_or(false)) return std::nullopt;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    if (r && r->min) min = *r->min;
    if (r && r->max) max = *r->max;
    // The number of decimals becomes the step: precision 2 gives 0.01 and precision 0 gives 1.
    // Without a precision no step is set.
    if (r && r->precision) step = std::pow(10.0, -static_cast<double>(*r->precision));
    control = number_control(read_number(value_text), min, max, step, view.unit);
  } else if (const auto* string = std::get_if<AllegroStringCategoryParameter>(&parameter)) {
    const auto& r = string->restrictions;
    FormControlText text{.value = value_text};
    // When several values are allowed the field holds a comma-separated list, so the length limits
    // are left unset: they would otherwise measure the whole list.
    if (r && r->allowedNumberOfValues.value_or(0) > 1) {
      text.separator = std::string(",");
    } else if (r) {
      text.minLength = non_negative(r->minLength);
      text.maxLength = non_negative(r->maxLength);
    }
    control = FormControl{std::move(text)};
  } else {
    return std::nullopt;
  }

  bool own = data.parameters && find_parameter(*data.parameters, id) != nullptr;
  bool has_product = false;
  bool product_has_parameter = false;
  if (data.productSet) {
    for (const auto& element : *data.productSet) {
      has_product = has_product || element.product.has_value();
      const auto* parameters = product_parameters(element);
      product_has_parameter = product_has_parameter || (parameters != nullptr && find_parameter(*parameters, id));
    }
  }
  // The offer's own copy decides first. For id 5 stored in the offer the path is "parameters.5";
  // stored only in a product it is "product.parameters.5". Stored in neither, it goes under the
  // product only if it describes the product and some element has one.
  bool under_product = !own && ((view.describes_product && has_product) || product_has_parameter);
  return make_field((under_product ? "product.parameters." : "parameters.") + id, std::move(label), std::move(*control),
                    status);
}

}  // namespace vestrano::offers
