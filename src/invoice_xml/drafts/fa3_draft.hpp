/*
 * Plain value structs hold the FA(3) part of a draft, and a JSON_RECORD or JSON_ENUM line beside
 * each one names its JSON fields or codes. Fa3Draft is the root and holds the others by value, so
 * copying a draft copies the whole tree. The defaulted comparisons go down to DraftDecimal, so a
 * draft with 12.5 and one with 12.50 are not equal. The builder in fa3_draft_builder.cpp relies on
 * the order of some enumerators here: it uses Fa3VatGroup as a table index and casts Fa3DraftKind
 * by its number.
 */
#pragma once
// The FA(3) part of an invoice draft: head, annotations, correction, advances,
// order and transaction terms; the item lines and the VAT sums by group. The
// readers apply no cross-field rule and no code list (rate, GTU, procedure are
// texts): the FA(3) builder refuses what an FA(3) document cannot hold.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "invoice_xml/drafts/draft_common.hpp"
#include "invoice_xml/drafts/draft_party.hpp"
#include "invoice_xml/drafts/draft_values.hpp"

namespace vestrano::invoice_xml::drafts {

// Serves both invoice lines and order lines. An order line must have the Net basis, and its
// discount, exchangeRate and supplyDate are not used by the builder.
struct Fa3DraftLine {
  std::optional<std::string> name;
  std::optional<std::string> unit;
  std::optional<DraftDecimal> quantity;
  std::optional<DraftDecimal> unitPrice;  // net or gross as `basis` says
  // Taken as given: the builder does not multiply quantity by unitPrice to fill or verify it.
  std::optional<DraftDecimal> value;      // net or gross as `basis` says
  DraftBasis basis = DraftBasis::Net;
  std::optional<DraftDecimal> discount;
  std::optional<DraftDecimal> vat;
  std::optional<std::string> rate;
  std::optional<DraftDecimal> ossRate;
  bool annex15 = false;
  std::optional<DraftDecimal> excise;
  std::optional<std::string> gtu;
  std::optional<std::string> procedure;
  std::optional<DraftDecimal> exchangeRate;
  std::optional<DraftDate> supplyDate;
  DraftLineCodes codes;
  bool before = false;  // the state before a correction
  friend bool operator==(const Fa3DraftLine&, const Fa3DraftLine&) = default;
};
// A new field must be added to this list as well as to the struct; the defaulted comparison picks
// it up without help, the list does not.
JSON_RECORD(Fa3DraftLine, name, unit, quantity, unitPrice, value, basis, discount, vat, rate, ossRate, annex15,
            excise, gtu, procedure, exchangeRate, supplyDate, codes, before)

// The thirteen groups of the FA(3) VAT sums, in the order of the document.
enum class Fa3VatGroup : std::uint8_t {
  // The position is the index into kGroupSlots in the builder: Basic is 0 and leads to P_13_1,
  // Margin is 12 and leads to P_13_11. Moving or inserting a group means changing that table in
  // step.
  Basic, Reduced1, Reduced2, Taxi, Oss, ZeroKr, ZeroWdt, ZeroEx, Exempt, OutsideTerritory, Services100,
  ReverseCharge, Margin,
};
JSON_ENUM(Fa3VatGroup, (Basic, "basic"), (Reduced1, "reduced1"), (Reduced2, "reduced2"), (Taxi, "taxi"),
          (Oss, "oss"), (ZeroKr, "zeroKr"), (ZeroWdt, "zeroWdt"), (ZeroEx, "zeroEx"), (Exempt, "exempt"),
          (OutsideTerritory, "outsideTerritory"), (Services100, "services100"), (ReverseCharge, "reverseCharge"),
          (Margin, "margin"))

// The name under which messages print a group ("Basic", "ReverseCharge" ...).
std::string_view fa3_vat_group_display_name(Fa3VatGroup group);

// At most one row per group; the builder refuses a second one.
struct Fa3DraftVatRow {
  Fa3VatGroup group = Fa3VatGroup::Basic;
  DraftDecimal net;
  // Must be present for Basic, Reduced1, Reduced2 and Taxi, may be absent for Oss, and must be
  // absent for the other groups.
  std::optional<DraftDecimal> vat;
  // Accepted only for the first four groups, Basic to Taxi.
  std::optional<DraftDecimal> vatPln;
  friend bool operator==(const Fa3DraftVatRow&, const Fa3DraftVatRow&) = default;
};
JSON_RECORD(Fa3DraftVatRow, group, net, vat, vatPln)

enum class Fa3DraftKind : std::uint8_t { Vat, Kor, Zal, Roz, Upr, KorZal, KorRoz };
// The builder casts the kind to fa3::InvoiceKindCode by number, so KorZal has to stay at 5 and
// KorRoz at 6; the codes in this list do not affect that cast.
JSON_ENUM(Fa3DraftKind, (Vat, "VAT"), (Kor, "KOR"), (Zal, "ZAL"), (Roz, "ROZ"), (Upr, "UPR"), (KorZal, "KOR_ZAL"),
          (KorRoz, "KOR_ROZ"))

bool is_correction_kind(Fa3DraftKind kind);

// Converted case by case in build_margin, so its order is not tied to the document's enumeration.
enum class Fa3DraftMarginProcedure : std::uint8_t { TravelAgency, UsedGoods, Artworks, Collectibles };
JSON_ENUM(Fa3DraftMarginProcedure, (TravelAgency, "travelAgency"), (UsedGoods, "usedGoods"),
          (Artworks, "artworks"), (Collectibles, "collectibles"))

struct Fa3DraftAnnotations {
  bool cashMethod = false;
  bool selfBilling = false;
  bool reverseCharge = false;
  bool splitPayment = false;
  bool simplifiedTriangular = false;
  // When absent, the document gets an explicit "no exemption" choice.
  std::optional<DraftExemption> exemption;
  std::optional<Fa3DraftMarginProcedure> margin;
  friend bool operator==(const Fa3DraftAnnotations&, const Fa3DraftAnnotations&) = default;
};
JSON_RECORD(Fa3DraftAnnotations, cashMethod, selfBilling, reverseCharge, splitPayment, simplifiedTriangular,
            exemption, margin)

struct Fa3DraftCorrection {
  std::optional<std::string> reason;
  std::optional<std::uint8_t> effect;  // TypKorekty 1..3; the builder refuses other values
  std::optional<std::string> period;
  // Must hold at least one reference, or the builder refuses the correction.
  std::vector<DraftInvoiceReference> corrected;
  std::optional<std::string> correctedNumber;
  // Held to the same rules as the seller of the invoice: address, NIP and name are required.
  std::optional<DraftParty> sellerBefore;
  std::vector<DraftParty> buyersBefore;
  std::optional<DraftDecimal> totalBefore;
  std::optional<DraftDecimal> exchangeRateBefore;
  friend bool operator==(const Fa3DraftCorrection&, const Fa3DraftCorrection&) = default;
};
JSON_RECORD(Fa3DraftCorrection, reason, effect, period, corrected, correctedNumber, sellerBefore, buyersBefore,
            totalBefore, exchangeRateBefore)

struct Fa3DraftAdvance {
  DraftDate date;
  DraftDecimal amount;
  std::optional<DraftDecimal> exchangeRate;
  friend bool operator==(const Fa3DraftAdvance&, const Fa3DraftAdvance&) = default;
};
JSON_RECORD(Fa3DraftAdvance, date, amount, exchangeRate)

struct Fa3DraftAdvanceInvoice {
  // Written only when ksefNumber is absent.
  std::string number;
  std::optional<std::string> ksefNumber;
  friend bool operator==(const Fa3DraftAdvanceInvoice&, const Fa3DraftAdvanceInvoice&) = default;
};
JSON_RECORD(Fa3DraftAdvanceInvoice, number, ksefNumber)

struct Fa3DraftOrder {
  // The order's total as given; it is not summed from the lines.
  DraftDecimal value;
  std::vector<Fa3DraftLine> lines;
  friend bool operator==(const Fa3DraftOrder&, const Fa3DraftOrder&) = default;
};
JSON_RECORD(Fa3DraftOrder, value, lines)

struct Fa3DraftTransaction {
  std::vector<DraftDocumentReference> contracts;
  std::vector<DraftDocumentReference> orders;
  std::vector<std::string> batches;
  std::optional<std::string> deliveryTerms;
  // Goes together with contractCurrency: both are present or neither.
  std::optional<DraftDecimal> contractRate;
  std::optional<std::string> contractCurrency;
  bool intermediary = false;
  friend bool operator==(const Fa3DraftTransaction&, const Fa3DraftTransaction&) = default;
};
JSON_RECORD(Fa3DraftTransaction, contracts, orders, batches, deliveryTerms, contractRate, contractCurrency,
            intermediary)

struct Fa3Draft {
  // Decides whether `correction` must be present or must be absent.
  Fa3DraftKind kind = Fa3DraftKind::Vat;
  std::optional<DraftSupply> supply;
  std::vector<std::string> deliveryNotes;
  std::vector<Fa3DraftLine> lines;
  std::vector<Fa3DraftVatRow> vat;
  DraftDecimal gross;
  std::optional<DraftDecimal> exchangeRate;
  Fa3DraftAnnotations annotations;
  bool buyerJst = false;
  bool buyerVatGroup = false;
  std::optional<Fa3DraftCorrection> correction;
  std::vector<Fa3DraftAdvance> advancesReceived;
  std::vector<Fa3DraftAdvanceInvoice> advanceInvoices;
  std::optional<Fa3DraftOrder> order;
  std::optional<DraftSettlement> settlement;
  std::optional<Fa3DraftTransaction> transaction;
  bool fp = false;
  bool tp = false;
  friend bool operator==(const Fa3Draft&, const Fa3Draft&) = default;
};
JSON_RECORD(Fa3Draft, kind, supply, deliveryNotes, lines, vat, gross, exchangeRate, annotations, buyerJst,
            buyerVatGroup, correction, advancesReceived, advanceInvoices, order, settlement, transaction, fp, tp)

}  // namespace vestrano::invoice_xml::drafts
