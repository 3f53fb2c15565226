/*
 * Value records for the FA_RR form, moved between JSON and memory through the JSON_RECORD list
 * that follows each struct. The root record holds the lines, the document sums and the optional
 * correction and settlement parts. Sums, PLN amounts and the total in words are independent
 * fields, so a change to a line does not spread to them.
 */
#pragma once
// The FA_RR part of an invoice draft (a VAT RR invoice for agricultural
// products bought from a flat-rate farmer). Carried exactly as given: nothing
// computes, checks or converts its values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "invoice_xml/drafts/draft_common.hpp"
#include "invoice_xml/drafts/draft_party.hpp"
#include "invoice_xml/drafts/draft_payment.hpp"
#include "invoice_xml/drafts/draft_values.hpp"

namespace vestrano::invoice_xml::drafts {

// The order is part of the input format, because `RrDraft::kind` is also read from the ordinal: 1
// gives KorVatRr. Swapping the enumerators would change the meaning of such drafts.
enum class RrDraftKind : std::uint8_t { VatRr, KorVatRr };
JSON_ENUM(RrDraftKind, (VatRr, "VAT_RR"), (KorVatRr, "KOR_VAT_RR"))

struct RrDraftLine {
  std::string name;
  std::string unit;
  DraftDecimal quantity;
  std::string quality;
  DraftDecimal unitPrice;
  DraftDecimal value;
  DraftDecimal rate;
  DraftDecimal refund;
  // Stored separately from `value` and `refund`: with 100.00 and 7.00 the filler of the draft has
  // to supply 107.00.
  DraftDecimal valueWithRefund;
  std::optional<DraftDate> acquisitionDate;
  std::optional<DraftDecimal> exchangeRate;
  DraftLineCodes codes;
  // Lines with either value of this flag share the one `lines` vector.
  bool before = false;
  friend bool operator==(const RrDraftLine&, const RrDraftLine&) = default;
};
JSON_RECORD(RrDraftLine, name, unit, quantity, quality, unitPrice, value, rate, refund, valueWithRefund,
            acquisitionDate, exchangeRate, codes, before)

struct RrDraftCorrection {
  std::optional<std::string> reason;
  // A bare number: the type admits 0 to 255 and ties it to no code list.
  std::optional<std::uint8_t> effect;
  std::vector<DraftInvoiceReference> corrected;
  std::optional<std::string> correctedNumber;
  std::optional<DraftParty> sellerBefore;
  std::optional<DraftParty> buyerBefore;
  friend bool operator==(const RrDraftCorrection&, const RrDraftCorrection&) = default;
};
JSON_RECORD(RrDraftCorrection, reason, effect, corrected, correctedNumber, sellerBefore, buyerBefore)

struct RrDraftPaymentDocument {
  std::string number;
  std::optional<DraftDate> date;
  friend bool operator==(const RrDraftPaymentDocument&, const RrDraftPaymentDocument&) = default;
};
JSON_RECORD(RrDraftPaymentDocument, number, date)

struct RrDraft {
  Ordinal<RrDraftKind> kind = RrDraftKind::VatRr;  // also read from its ordinal 0 or 1
  std::optional<DraftDate> acquisitionDate;
  std::vector<RrDraftLine> lines;
  DraftDecimal acquired;
  // The PLN amounts are optional companions of the plain ones; a line's `exchangeRate` is not
  // applied to obtain them.
  std::optional<DraftDecimal> acquiredPln;
  DraftDecimal refund;
  std::optional<DraftDecimal> refundPln;
  DraftDecimal total;
  std::optional<DraftDecimal> totalPln;
  std::string totalInWords;
  // Its presence does not depend on `kind` as far as the type goes, so code using it has to test
  // the optional itself.
  std::optional<RrDraftCorrection> correction;
  std::vector<RrDraftPaymentDocument> paymentDocuments;
  std::optional<DraftSettlement> settlement;
  std::vector<DraftBankAccount> buyerAccounts;
  friend bool operator==(const RrDraft&, const RrDraft&) = default;
};
JSON_RECORD(RrDraft, kind, acquisitionDate, lines, acquired, acquiredPln, refund, refundPln, total, totalPln,
            totalInWords, correction, paymentDocuments, settlement, buyerAccounts)

}  // namespace vestrano::invoice_xml::drafts
