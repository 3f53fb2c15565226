#pragma once
// The invoice draft: the invoice a seller prepares before issuing it. One
// record holds what the three document forms share and exactly one form part
// (FA(3), FA_RR or PEF), chosen by the key `format`; in JSON the form's tag
// and its single content key (`fa3`, `rr`, `pef`) stand in the draft object
// itself, after the eleven common fields. A draft is read from objects only.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/json/json.hpp"
#include "invoice_xml/drafts/draft_common.hpp"
#include "invoice_xml/drafts/draft_party.hpp"
#include "invoice_xml/drafts/draft_payment.hpp"
#include "invoice_xml/drafts/draft_values.hpp"
#include "invoice_xml/drafts/fa3_draft.hpp"
#include "invoice_xml/drafts/pef_draft.hpp"
#include "invoice_xml/drafts/rr_draft.hpp"

namespace vestrano::invoice_xml::drafts {

struct InvoiceDraftFa3 {
  Fa3Draft fa3;
  friend bool operator==(const InvoiceDraftFa3&, const InvoiceDraftFa3&) = default;
};
JSON_RECORD_NAMED(InvoiceDraftFa3, "struct variant InvoiceDraftFormat::FA3", fa3)

struct InvoiceDraftRr {
  RrDraft rr;
  friend bool operator==(const InvoiceDraftRr&, const InvoiceDraftRr&) = default;
};
JSON_RECORD_NAMED(InvoiceDraftRr, "struct variant InvoiceDraftFormat::FA_RR", rr)

struct InvoiceDraftPef {
  PefDraft pef;
  friend bool operator==(const InvoiceDraftPef&, const InvoiceDraftPef&) = default;
};
JSON_RECORD_NAMED(InvoiceDraftPef, "struct variant InvoiceDraftFormat::PEF", pef)

// Tagged by `format`: "FA3", "FA_RR", "PEF" (ordinals 0, 1, 2).
struct InvoiceDraftFormat : std::variant<InvoiceDraftFa3, InvoiceDraftRr, InvoiceDraftPef> {
  using variant::variant;
};
JSON_TAGGED_UNION(InvoiceDraftFormat, "format", "FA3", "FA_RR", "PEF")

struct InvoiceDraft {
  std::string number;
  DraftDate issueDate;
  std::optional<std::string> issuePlace;
  std::string currency;  // any text; the FA(3) builder checks the code
  DraftParty seller;
  DraftParty buyer;
  std::vector<DraftRoledParty> otherParties;
  std::optional<DraftPayment> payment;
  std::vector<std::string> notes;
  std::vector<DraftExtraInfo> extraInfo;
  std::vector<DraftRegistry> registries;
  json::Flatten<InvoiceDraftFormat> format;

  // The FA(3) part, or null for a draft of another form.
  const Fa3Draft* fa3() const {
    const auto* part = std::get_if<InvoiceDraftFa3>(&*format);
    return part != nullptr ? &part->fa3 : nullptr;
  }
  friend bool operator==(const InvoiceDraft&, const InvoiceDraft&) = default;
};
JSON_RECORD(InvoiceDraft, number, issueDate, issuePlace, currency, seller, buyer, otherParties, payment, notes,
            extraInfo, registries, format)

// The stored form (column draft_json): one draft object, white space around it.
json::JsonResult<InvoiceDraft> read_invoice_draft(std::string_view text);
// A command argument `draft`, already parsed.
json::JsonResult<InvoiceDraft> read_invoice_draft_value(const nlohmann::json& value);
std::string write_invoice_draft(const InvoiceDraft& draft);

}  // namespace vestrano::invoice_xml::drafts

JSON_EXTERN(vestrano::invoice_xml::drafts::InvoiceDraft);
JSON_EXTERN(std::vector<vestrano::invoice_xml::drafts::Fa3DraftLine>);
