/*
 * Builds the labelled fields and groups that carry a preview's extra information. A key is a fixed
 * prefix plus a name that InfoFieldName or InfoGroupName has already checked at compile time, so
 * the strings are joined here without a run-time test. Callers first collect fields in a vector,
 * then pass it on to become a group. The key list at the end reads the same name tables and
 * prefixes.
 */
#include "invoice_xml/preview/preview_labels.hpp"

#include <algorithm>
#include <utility>

namespace vestrano::invoice_xml {

FormText preview_label(std::string key) { return FormTextKey{.key = std::move(key), .params = {}}; }

InvoicePreviewField make_invoice_info_field(InfoFieldName name, std::string value) {
  return InvoicePreviewField{preview_label(std::string(kInfoFieldKeyPrefix) + std::string(name.text)),
                             std::move(value)};
}

InvoicePreviewField make_invoice_info_field_with_param(InfoFieldName name, std::string param_name,
                                                       std::string param_value, std::string value) {
  FormTextKey label{.key = std::string(kInfoFieldKeyPrefix) + std::string(name.text), .params = {}};
  // The first emplace creates the parameter map, which is still unset, and the second puts the
  // single pair into it.
  label.params.emplace().emplace(std::move(param_name), std::move(param_value));
  return InvoicePreviewField{std::move(label), std::move(value)};
}

InvoicePreviewField make_correction_reason_field(std::string value) {
  return InvoicePreviewField{preview_label(std::string(kCorrectionReasonKey)), std::move(value)};
}

std::optional<InvoicePreviewGroup> make_invoice_info_group(InfoGroupName name,
                                                           std::vector<InvoicePreviewField> fields) {
  // An empty field list gives no group, so a title never stands without fields.
  if (fields.empty()) return std::nullopt;
  return InvoicePreviewGroup{preview_label(std::string(kInfoGroupKeyPrefix) + std::string(name.text)),
                             std::move(fields)};
}

void add_invoice_info_group(std::vector<InvoicePreviewGroup>& groups, InfoGroupName name,
                            std::vector<InvoicePreviewField> fields) {
  if (auto group = make_invoice_info_group(name, std::move(fields))) groups.push_back(std::move(*group));
}

std::vector<std::string> invoice_preview_label_keys() {
  std::vector<std::string> keys;
  for (const auto name : kInfoFieldNames) keys.push_back(std::string(kInfoFieldKeyPrefix) + std::string(name));
  for (const auto name : kInfoGroupNames) keys.push_back(std::string(kInfoGroupKeyPrefix) + std::string(name));
  // This key is in neither name table and has to be added by itself.
  keys.emplace_back(kCorrectionReasonKey);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace vestrano::invoice_xml
