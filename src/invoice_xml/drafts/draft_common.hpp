/*
 * Plain value records with no logic of their own: each struct compares member by member through a
 * defaulted operator==, and the JSON macro after it names the members that take part in its JSON
 * form. Dates and amounts are held as DraftDate and DraftDecimal, whose codecs turn JSON strings
 * into checked values. No record relates one field to another. A field added to a struct must also
 * be added to the macro line beneath it, because the macro works from that list.
 */
#pragma once
// Small records that several draft records share: periods, the supply date,
// the price basis, the exemption, line codes, settlement, references,
// registries and key/value notes.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.hpp"
#include "invoice_xml/drafts/draft_values.hpp"

namespace vestrano::invoice_xml::drafts {

// Either bound may be missing, and both missing is still a value of this type. Nothing here
// requires `from` to be on or before `to`.
struct DraftPeriod {
  std::optional<DraftDate> from;
  std::optional<DraftDate> to;
  friend bool operator==(const DraftPeriod&, const DraftPeriod&) = default;
};
JSON_RECORD(DraftPeriod, from, to)

struct DraftSupplyDate {
  DraftDate date;
  friend bool operator==(const DraftSupplyDate&, const DraftSupplyDate&) = default;
};
JSON_RECORD_NAMED(DraftSupplyDate, "struct variant DraftSupply::Date", date)

struct DraftSupplyPeriod {
  // Unlike DraftPeriod, both bounds are plain members, so a supply period cannot be left open at
  // one end.
  DraftDate from;
  DraftDate to;
  friend bool operator==(const DraftSupplyPeriod&, const DraftSupplyPeriod&) = default;
};
JSON_RECORD_NAMED(DraftSupplyPeriod, "struct variant DraftSupply::Period", from, to)

// Tagged by `kind`: "date" (P_6) or "period" (OkresFa).
struct DraftSupply : std::variant<DraftSupplyDate, DraftSupplyPeriod> {
  using variant::variant;
};
// The tags follow the order of the variant's alternatives: "date" belongs to DraftSupplyDate,
// "period" to DraftSupplyPeriod. Reordering one list means reordering the other. Equality comes
// from std::variant, so a date never equals a period, even one that starts and ends on that date.
JSON_TAGGED_UNION(DraftSupply, "kind", "date", "period")

enum class DraftBasis : std::uint8_t { Net, Gross };
JSON_ENUM(DraftBasis, (Net, "net"), (Gross, "gross"))

// Which provision an exemption rests on: P_19A, P_19B, P_19C.
enum class DraftExemptionBasis : std::uint8_t { Act, Directive, Other };
JSON_ENUM(DraftExemptionBasis, (Act, "act"), (Directive, "directive"), (Other, "other"))

struct DraftExemption {
  DraftExemptionBasis basis = DraftExemptionBasis::Act;
  std::string text;
  friend bool operator==(const DraftExemption&, const DraftExemption&) = default;
};
JSON_RECORD(DraftExemption, basis, text)

struct DraftLineCodes {
  std::optional<std::string> index;
  std::optional<std::string> gtin;
  std::optional<std::string> pkwiu;
  std::optional<std::string> cn;
  std::optional<std::string> pkob;
  std::optional<std::string> uuid;
  friend bool operator==(const DraftLineCodes&, const DraftLineCodes&) = default;
};
JSON_RECORD(DraftLineCodes, index, gtin, pkwiu, cn, pkob, uuid)

struct DraftSettlementItem {
  DraftDecimal amount;
  std::string reason;
  friend bool operator==(const DraftSettlementItem&, const DraftSettlementItem&) = default;
};
JSON_RECORD(DraftSettlementItem, amount, reason)

// The totals are taken as given; nothing adds up the items.
struct DraftSettlement {
  std::vector<DraftSettlementItem> charges;
  // An absent total differs from a total of zero, also under operator==. The item lists compare in
  // order, so the same charges in another order make unequal settlements.
  std::optional<DraftDecimal> chargesTotal;
  std::vector<DraftSettlementItem> deductions;
  std::optional<DraftDecimal> deductionsTotal;
  std::optional<DraftDecimal> toPay;
  std::optional<DraftDecimal> toSettle;
  friend bool operator==(const DraftSettlement&, const DraftSettlement&) = default;
};
JSON_RECORD(DraftSettlement, charges, chargesTotal, deductions, deductionsTotal, toPay, toSettle)

struct DraftInvoiceReference {
  std::string number;
  DraftDate issueDate;
  std::optional<std::string> ksefNumber;
  friend bool operator==(const DraftInvoiceReference&, const DraftInvoiceReference&) = default;
};
JSON_RECORD(DraftInvoiceReference, number, issueDate, ksefNumber)

struct DraftDocumentReference {
  // Both fields are optional here, whereas DraftInvoiceReference holds its number and issue date
  // as plain members.
  std::optional<DraftDate> date;
  std::optional<std::string> number;
  friend bool operator==(const DraftDocumentReference&, const DraftDocumentReference&) = default;
};
JSON_RECORD(DraftDocumentReference, date, number)

struct DraftRegistry {
  std::optional<std::string> fullName;
  std::optional<std::string> krs;
  std::optional<std::string> regon;
  std::optional<std::string> bdo;
  friend bool operator==(const DraftRegistry&, const DraftRegistry&) = default;
};
JSON_RECORD(DraftRegistry, fullName, krs, regon, bdo)

// A note on one invoice line (lineNo) or on the whole invoice (none).
struct DraftExtraInfo {
  std::optional<std::uint32_t> lineNo;
  std::string key;
  std::string value;
  friend bool operator==(const DraftExtraInfo&, const DraftExtraInfo&) = default;
};
JSON_RECORD(DraftExtraInfo, lineNo, key, value)

}  // namespace vestrano::invoice_xml::drafts
