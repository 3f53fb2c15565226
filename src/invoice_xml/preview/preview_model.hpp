/*
 * Declares the value types that the builders fill and the JSON layer writes out. Each struct or
 * enum is followed by a macro line that gives its JSON form, so the two have to change together.
 * Shared records come first, then those of FA(3), FA_RR and PEF, and the last record joins the
 * shared part with one form-specific part. Records are nested by value, so a record must be
 * defined above those that use it. The structs check nothing themselves: keeping related members
 * consistent is up to the code that fills them.
 */
#pragma once
// The invoice preview: the one read-only view of an FA(3), FA_RR or PEF
// invoice document that the front end shows, and its JSON form.
//
// Member names are the JSON keys and member order is the written order. The
// records are written only: every key is always written, an absent value as
// null and an empty list as [], decimals as strings with the scale they were
// read with, small codes (ownBank, effect) as JSON numbers. Code lists and
// small records that drafts have too are written with the draft's own types.
// The form-specific
// part is one tagged union written inline after "info": "format" ("FA3",
// "FA_RR" or "PEF") and then exactly one of "fa3", "rr" and "pef".
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/decimal.hpp"
#include "core/decimal_json.hpp"
#include "core/json/json.hpp"
#include "core/json/form_text.hpp"
#include "invoice_xml/drafts/draft_common.hpp"
#include "invoice_xml/drafts/draft_payment.hpp"
#include "invoice_xml/drafts/fa3_draft.hpp"
#include "invoice_xml/drafts/rr_draft.hpp"

namespace vestrano::invoice_xml {

// ---------------------------------------------------------------- shared records

// A money amount with its own currency code, as the document gives it.
struct InvoicePreviewAmount {
  // With the scale kept, 12.50 in PLN becomes {"value":"12.50","currency":"PLN"}. The amount
  // helper in preview_support.hpp fills this record by position, value first and currency second.
  Decimal value;
  std::string currency;
};
// The members are listed by hand, so one added to a struct has to be added to its list as well.
JSON_RECORD(InvoicePreviewAmount, value, currency)

struct InvoicePreviewQuantity {
  Decimal value;
  std::optional<std::string> unit;
};
JSON_RECORD(InvoicePreviewQuantity, value, unit)

// One labelled value: the label is a catalogue key of the front end.
struct InvoicePreviewField {
  FormText label;
  std::string value;
};
JSON_RECORD(InvoicePreviewField, label, value)

// A titled group of labelled values; the builders never make an empty one.
struct InvoicePreviewGroup {
  FormText title;
  std::vector<InvoicePreviewField> rows;
};
JSON_RECORD(InvoicePreviewGroup, title, rows)

enum class InvoicePreviewTaxIdKind { Nip, VatUe, Other, None };
// The quoted text is what goes into the JSON. An enumerator can be renamed without changing the
// output, but a changed text breaks readers that match on it.
JSON_ENUM(InvoicePreviewTaxIdKind, (Nip, "nip"), (VatUe, "vatUe"), (Other, "other"), (None, "none"))

struct InvoicePreviewTaxId {
  // A missing identifier is written as kind "none" with a null value, so kind itself is not null.
  InvoicePreviewTaxIdKind kind = InvoicePreviewTaxIdKind::None;
  std::optional<std::string> value;
};
JSON_RECORD(InvoicePreviewTaxId, kind, value)

struct InvoicePreviewParty {
  std::optional<std::string> name;
  InvoicePreviewTaxId taxId;
  // Display lines, not address parts. address_lines puts AdresL1 first, then AdresL2 when present,
  // then the country code for an address outside Poland, so a Polish address with AdresL1 alone
  // gives one line.
  std::vector<std::string> address;
  std::vector<std::string> correspondenceAddress;
  // Not parallel to phone: add_contacts appends to the two lists separately. A first contact with
  // just an e-mail and a second with just a phone give one entry in each list, both at index 0.
  std::vector<std::string> email;
  std::vector<std::string> phone;
  std::optional<std::string> customerNumber;
  // A list rather than a map, so the order is kept and a label can occur twice; gln_fields, for
  // one, can return two "gln" fields, the main address first.
  std::vector<InvoicePreviewField> extra;
};
JSON_RECORD(InvoicePreviewParty, name, taxId, address, correspondenceAddress, email, phone, customerNumber, extra)

enum class InvoicePreviewPartyRole {
  Factor, Recipient, OriginalEntity, AdditionalBuyer, InvoiceIssuer, Payer, JstIssuer, JstRecipient, VatGroupIssuer,
  VatGroupRecipient, Employee, Bailiff, EnforcementAuthority, TaxRepresentative, Payee, SellerSubstitute,
  BuyerSubstitute, Other,
};
JSON_ENUM(InvoicePreviewPartyRole, (Factor, "factor"), (Recipient, "recipient"), (OriginalEntity, "originalEntity"),
          (AdditionalBuyer, "additionalBuyer"), (InvoiceIssuer, "invoiceIssuer"), (Payer, "payer"),
          (JstIssuer, "jstIssuer"), (JstRecipient, "jstRecipient"), (VatGroupIssuer, "vatGroupIssuer"),
          (VatGroupRecipient, "vatGroupRecipient"), (Employee, "employee"), (Bailiff, "bailiff"),
          (EnforcementAuthority, "enforcementAuthority"), (TaxRepresentative, "taxRepresentative"), (Payee, "payee"),
          (SellerSubstitute, "sellerSubstitute"), (BuyerSubstitute, "buyerSubstitute"), (Other, "other"))

// A further party of the invoice with its role.
struct InvoicePreviewRoledParty {
  // Starting from Other, a role left unset does not claim a specific one. Without an initialiser a
  // plainly declared record would hold an indeterminate value here.
  InvoicePreviewPartyRole role = InvoicePreviewPartyRole::Other;
  std::optional<std::string> roleText;
  std::optional<Decimal> share;
  InvoicePreviewParty party;
};
JSON_RECORD(InvoicePreviewRoledParty, role, roleText, share, party)

// Whether a line's price and value are net or gross amounts.
using InvoicePreviewBasis = drafts::DraftBasis;

// The part of a line that the forms share. Form-specific details sit in separate lists, lineTax or
// lineRefund, whose entries have a "no" of their own, so pairing them by number works only if both
// places hold the same text.
struct InvoicePreviewLine {
  std::string no;
  std::string name;
  std::optional<std::string> unit;
  std::optional<Decimal> quantity;
  // Null means that no price is given, while a price of zero is an amount with a value such as
  // "0.00"; the two must not be merged.
  std::optional<InvoicePreviewAmount> unitPrice;
  std::optional<InvoicePreviewAmount> value;
  InvoicePreviewBasis basis = InvoicePreviewBasis::Net;
  bool before = false;
};
JSON_RECORD(InvoicePreviewLine, no, name, unit, quantity, unitPrice, value, basis, before)

struct InvoicePreviewTotals {
  std::optional<InvoicePreviewAmount> gross;
  std::optional<InvoicePreviewAmount> payable;
};
JSON_RECORD(InvoicePreviewTotals, gross, payable)

enum class InvoicePreviewPaymentMethod { Cash, Card, Voucher, Cheque, Credit, Transfer, Mobile, Other };
JSON_ENUM(InvoicePreviewPaymentMethod, (Cash, "cash"), (Card, "card"), (Voucher, "voucher"), (Cheque, "cheque"),
          (Credit, "credit"), (Transfer, "transfer"), (Mobile, "mobile"), (Other, "other"))

struct InvoicePreviewPaid {
  std::string date;
};
JSON_RECORD(InvoicePreviewPaid, date)

struct InvoicePreviewPartialPayment {
  InvoicePreviewAmount amount;
  std::string date;
  // The enum has no enumerator for a missing method, so absence is null here, unlike the tax
  // identifier kind with its None. Other is a real value and must not stand for "not given".
  std::optional<InvoicePreviewPaymentMethod> method;
  std::optional<std::string> methodText;
};
JSON_RECORD(InvoicePreviewPartialPayment, amount, date, method, methodText)

// A due period counted from an event ("14", "dni", "od dnia dostawy").
using InvoicePreviewDuePeriod = drafts::DraftDuePeriod;

// The date and the period are independent: either, both or neither can be set, so a reader has to
// allow for both being null.
struct InvoicePreviewDue {
  std::optional<std::string> date;
  std::optional<InvoicePreviewDuePeriod> period;
};
JSON_RECORD(InvoicePreviewDue, date, period)

struct InvoicePreviewBankAccount {
  std::string number;
  std::optional<std::string> swift;
  std::optional<std::string> bank;
  std::optional<std::string> description;
  // An eight-bit integer is usually a character type in C++, so it has to be written as a number:
  // code 1 gives 1, not a control character.
  std::optional<std::uint8_t> ownBank;
};
JSON_RECORD(InvoicePreviewBankAccount, number, swift, bank, description, ownBank)

// A discount for early payment, both parts as the document's text.
using InvoicePreviewDiscount = drafts::DraftDiscount;

// Nothing ties the members together: paid, partial and dueDates can be filled at the same time,
// and which of them to show first is left to the reader.
struct InvoicePreviewPayment {
  std::optional<InvoicePreviewPaymentMethod> method;
  std::optional<std::string> methodText;
  // A record instead of a bare date, so the JSON has an object with a "date" key, or null.
  std::optional<InvoicePreviewPaid> paid;
  std::vector<InvoicePreviewPartialPayment> partial;
  bool partialSettled = false;
  std::vector<InvoicePreviewDue> dueDates;
  std::vector<InvoicePreviewBankAccount> accounts;
  // Kept apart from accounts because both lists use the same record, and an entry has no mark that
  // tells which list it belongs to.
  std::vector<InvoicePreviewBankAccount> factorAccounts;
  std::optional<InvoicePreviewDiscount> discount;
  std::vector<std::string> terms;
  std::optional<std::string> link;
  std::optional<std::string> ipKsef;
};
JSON_RECORD(InvoicePreviewPayment, method, methodText, paid, partial, partialSettled, dueDates, accounts,
            factorAccounts, discount, terms, link, ipKsef)

struct InvoicePreviewExtraInfo {
  // extra_info_entry fills this record by position. Key and value are both strings, so swapping
  // the two members would still compile but exchange them in the output.
  std::string key;
  std::string value;
  // The source line number as text, 3 becoming "3", or null when the description names no line.
  std::optional<std::string> lineNo;
};
JSON_RECORD(InvoicePreviewExtraInfo, key, value, lineNo)

using InvoicePreviewRegistry = drafts::DraftRegistry;

// An invoice that an FA(3) or FA_RR correction refers to; "ksef" holds the
// text "outsideKsef" for an invoice issued outside KSeF.
struct InvoicePreviewCorrectedInvoice {
  std::string number;
  std::string issueDate;
  // Not optional, because corrected_invoice_entry puts that text in when the KSeF number is
  // absent. A reader has to compare with it before using the value as a number.
  std::string ksef;
};
JSON_RECORD(InvoicePreviewCorrectedInvoice, number, issueDate, ksef)

struct InvoicePreviewSettlementItem {
  InvoicePreviewAmount amount;
  std::string reason;
};
JSON_RECORD(InvoicePreviewSettlementItem, amount, reason)

struct InvoicePreviewSettlement {
  // settlement_items keeps the source order and gives each amount the currency its caller passes.
  // The totals are stored separately and not summed from the items, so a list can be empty while
  // its total is set.
  std::vector<InvoicePreviewSettlementItem> charges;
  std::optional<InvoicePreviewAmount> chargesTotal;
  std::vector<InvoicePreviewSettlementItem> deductions;
  std::optional<InvoicePreviewAmount> deductionsTotal;
  std::optional<InvoicePreviewAmount> toPay;
  std::optional<InvoicePreviewAmount> toSettle;
};
JSON_RECORD(InvoicePreviewSettlement, charges, chargesTotal, deductions, deductionsTotal, toPay, toSettle)

enum class InvoicePreviewLineCodeKind { Index, Gtin, Pkwiu, Cn, Pkob, Uuid };
JSON_ENUM(InvoicePreviewLineCodeKind, (Index, "index"), (Gtin, "gtin"), (Pkwiu, "pkwiu"), (Cn, "cn"), (Pkob, "pkob"),
          (Uuid, "uuid"))

struct InvoicePreviewLineCode {
  // Just a starting value: kind has to be set together with value, or the code would be shown as
  // an index.
  InvoicePreviewLineCodeKind kind = InvoicePreviewLineCodeKind::Index;
  std::string value;
};
JSON_RECORD(InvoicePreviewLineCode, kind, value)

// ---------------------------------------------------------------- FA(3) part

using Fa3PreviewKind = drafts::Fa3DraftKind;

// Both ends are required here, whereas either end of a PefPreviewPeriod can be null.
struct Fa3PreviewPeriod {
  std::string from;
  std::string to;
};
JSON_RECORD(Fa3PreviewPeriod, from, to)

struct Fa3PreviewSupply {
  std::optional<std::string> date;
  std::optional<Fa3PreviewPeriod> period;
};
JSON_RECORD(Fa3PreviewSupply, date, period)

// The thirteen rate groups of the FA(3) VAT summary, in the summary's order.
using Fa3PreviewVatGroup = drafts::Fa3VatGroup;

// One rate group of the summary. The net amount is required, but a group with no tax amount is
// written with "vat":null and not with a zero. Each amount names its own currency, so code that
// fills vatPln has to give it the PLN text.
struct Fa3PreviewVatRow {
  Fa3PreviewVatGroup group = Fa3PreviewVatGroup::Basic;
  InvoicePreviewAmount net;
  std::optional<InvoicePreviewAmount> vat;
  std::optional<InvoicePreviewAmount> vatPln;
};
JSON_RECORD(Fa3PreviewVatRow, group, net, vat, vatPln)

struct Fa3PreviewVat {
  std::vector<Fa3PreviewVatRow> rows;
  // One rate for the whole summary; a line can have its own in Fa3PreviewLineTax. Null means that
  // no rate is given, which is not the same as a rate of 1.
  std::optional<Decimal> exchangeRate;
};
JSON_RECORD(Fa3PreviewVat, rows, exchangeRate)

// The legal ground of a VAT exemption: the act, the directive or another one.
using InvoicePreviewExemptionBasis = drafts::DraftExemptionBasis;
using InvoicePreviewExemption = drafts::DraftExemption;

using Fa3PreviewMarginProcedure = drafts::Fa3DraftMarginProcedure;

// The flags start as false, so a builder has to set just those the document marks. A null
// exemption and an empty margin list say "not marked" for the two entries that carry details.
struct Fa3PreviewAnnotations {
  bool cashMethod = false;
  bool selfBilling = false;
  bool reverseCharge = false;
  bool splitPayment = false;
  bool simplifiedTriangular = false;
  bool newTransport = false;
  std::optional<InvoicePreviewExemption> exemption;
  std::vector<Fa3PreviewMarginProcedure> margin;
};
JSON_RECORD(Fa3PreviewAnnotations, cashMethod, selfBilling, reverseCharge, splitPayment, simplifiedTriangular,
            newTransport, exemption, margin)

struct Fa3PreviewPartiesBefore {
  std::optional<InvoicePreviewParty> seller;
  std::vector<InvoicePreviewParty> buyers;
};
JSON_RECORD(Fa3PreviewPartiesBefore, seller, buyers)

struct Fa3PreviewCorrection {
  std::optional<std::string> reason;
  std::optional<std::uint8_t> effect;
  std::optional<std::string> period;
  std::vector<InvoicePreviewCorrectedInvoice> corrected;
  // Not optional, so a correction without earlier party data still writes
  // {"seller":null,"buyers":[]} here.
  Fa3PreviewPartiesBefore before;
  std::optional<InvoicePreviewAmount> total;
};
JSON_RECORD(Fa3PreviewCorrection, reason, effect, period, corrected, before, total)

struct Fa3PreviewAdvancePayment {
  std::string date;
  InvoicePreviewAmount amount;
};
JSON_RECORD(Fa3PreviewAdvancePayment, date, amount)

struct Fa3PreviewAdvanceInvoice {
  std::optional<std::string> number;
  // Required while number can be null, so this text is what identifies an entry that has no
  // number.
  std::string ksef;
};
JSON_RECORD(Fa3PreviewAdvanceInvoice, number, ksef)

struct Fa3PreviewAdvances {
  std::vector<Fa3PreviewAdvancePayment> received;
  std::vector<Fa3PreviewAdvanceInvoice> invoices;
};
JSON_RECORD(Fa3PreviewAdvances, received, invoices)

struct Fa3PreviewLineTax {
  std::string no;
  std::optional<std::string> rate;
  // The rate above is text, this one a Decimal, and either can be null, so a reader has to look at
  // both.
  std::optional<Decimal> ossRate;
  bool annex15 = false;
  std::optional<InvoicePreviewAmount> vat;
  std::optional<InvoicePreviewAmount> discount;
  std::optional<std::string> gtu;
  std::optional<std::string> procedure;
  std::optional<InvoicePreviewAmount> excise;
  std::optional<Decimal> exchangeRate;
  std::optional<std::string> supplyDate;
  // One entry for each code the line has: a GTIN and a CN code give two entries, and a missing
  // kind has no entry rather than a null one.
  std::vector<InvoicePreviewLineCode> codes;
};
JSON_RECORD(Fa3PreviewLineTax, no, rate, ossRate, annex15, vat, discount, gtu, procedure, excise, exchangeRate,
            supplyDate, codes)

struct Fa3PreviewMetaEntry {
  std::string key;
  std::string value;
};
JSON_RECORD(Fa3PreviewMetaEntry, key, value)

enum class Fa3PreviewColumnKind { Date, DateTime, Dec, Int, Time, Txt };
// "datetime" is all lower case, unlike camel-case texts such as "vatUe", and readers have to match
// it exactly.
JSON_ENUM(Fa3PreviewColumnKind, (Date, "date"), (DateTime, "datetime"), (Dec, "dec"), (Int, "int"), (Time, "time"),
          (Txt, "txt"))

struct Fa3PreviewTableColumn {
  std::string title;
  Fa3PreviewColumnKind kind = Fa3PreviewColumnKind::Txt;
};
JSON_RECORD(Fa3PreviewTableColumn, title, kind)

struct Fa3PreviewTable {
  std::vector<Fa3PreviewMetaEntry> meta;
  std::optional<std::string> description;
  std::vector<Fa3PreviewTableColumn> columns;
  // Cells belong to columns by position: with columns A and B, the row ["1","2"] has "2" under B.
  // Row lengths are not checked here, so a blank cell needs an empty string, or the cells after it
  // move one column to the left.
  std::vector<std::vector<std::string>> rows;
  // Null means no totals row; an empty list would be a totals row without cells.
  std::optional<std::vector<std::string>> totals;
};
JSON_RECORD(Fa3PreviewTable, meta, description, columns, rows, totals)

struct Fa3PreviewAttachmentBlock {
  std::optional<std::string> header;
  std::vector<Fa3PreviewMetaEntry> meta;
  std::vector<std::string> paragraphs;
  std::vector<Fa3PreviewTable> tables;
};
JSON_RECORD(Fa3PreviewAttachmentBlock, header, meta, paragraphs, tables)

struct Fa3Preview {
  Fa3PreviewKind kind = Fa3PreviewKind::Vat;
  Fa3PreviewSupply supply;
  Fa3PreviewVat vat;
  Fa3PreviewAnnotations annotations;
  // Whether this part, the advances and the settlement are present is not tied to kind here, so a
  // reader should test each for null instead of deriving it from kind.
  std::optional<Fa3PreviewCorrection> correction;
  std::optional<Fa3PreviewAdvances> advances;
  std::optional<InvoicePreviewSettlement> settlement;
  std::vector<Fa3PreviewLineTax> lineTax;
  std::vector<Fa3PreviewAttachmentBlock> attachment;
};
JSON_RECORD(Fa3Preview, kind, supply, vat, annotations, correction, advances, settlement, lineTax, attachment)

// ---------------------------------------------------------------- FA_RR part

using RrPreviewKind = drafts::RrDraftKind;

// Three required amounts, each followed by its optional PLN counterpart. The member name does not
// set the currency; that comes from the text inside the amount.
struct RrPreviewTotals {
  InvoicePreviewAmount acquired;
  std::optional<InvoicePreviewAmount> acquiredPln;
  InvoicePreviewAmount refund;
  std::optional<InvoicePreviewAmount> refundPln;
  InvoicePreviewAmount total;
  std::optional<InvoicePreviewAmount> totalPln;
  std::string inWords;
};
JSON_RECORD(RrPreviewTotals, acquired, acquiredPln, refund, refundPln, total, totalPln, inWords)

struct RrPreviewPaymentDocument {
  std::string number;
  std::optional<std::string> date;
};
JSON_RECORD(RrPreviewPaymentDocument, number, date)

struct RrPreviewPartiesBefore {
  // At most one seller and one buyer. FA(3) has a "buyers" list in this place, so the two forms
  // cannot share one reader for "before".
  std::optional<InvoicePreviewParty> seller;
  std::optional<InvoicePreviewParty> buyer;
};
JSON_RECORD(RrPreviewPartiesBefore, seller, buyer)

struct RrPreviewCorrection {
  std::optional<std::string> reason;
  std::optional<std::uint8_t> effect;
  std::vector<InvoicePreviewCorrectedInvoice> corrected;
  RrPreviewPartiesBefore before;
};
JSON_RECORD(RrPreviewCorrection, reason, effect, corrected, before)

struct RrPreviewLineRefund {
  std::string no;
  std::optional<std::string> quality;
  // The rate and the two amounts below are not optional, so an entry should be made once they are
  // known; default values would be written as if the document gave them.
  Decimal rate;
  InvoicePreviewAmount refund;
  InvoicePreviewAmount valueWithRefund;
  std::optional<std::string> acquisitionDate;
  std::optional<Decimal> exchangeRate;
  std::vector<InvoicePreviewLineCode> codes;
};
JSON_RECORD(RrPreviewLineRefund, no, quality, rate, refund, valueWithRefund, acquisitionDate, exchangeRate, codes)

struct RrPreview {
  RrPreviewKind kind = RrPreviewKind::VatRr;
  std::optional<std::string> acquisitionDate;
  RrPreviewTotals totals;
  std::vector<RrPreviewPaymentDocument> paymentDocuments;
  std::optional<RrPreviewCorrection> correction;
  std::optional<InvoicePreviewSettlement> settlement;
  std::vector<RrPreviewLineRefund> lineRefund;
};
JSON_RECORD(RrPreview, kind, acquisitionDate, totals, paymentDocuments, correction, settlement, lineRefund)

// ---------------------------------------------------------------- PEF part

// A period whose ends may be open.
struct PefPreviewPeriod {
  std::optional<std::string> from;
  std::optional<std::string> to;
};
JSON_RECORD(PefPreviewPeriod, from, to)

struct PefPreviewTaxCategory {
  std::optional<std::string> id;
  // Null when no percentage is given, which differs from a rate of 0.
  std::optional<Decimal> percent;
  std::optional<std::string> exemptionCode;
  std::optional<std::string> exemptionReason;
  std::optional<std::string> scheme;
};
JSON_RECORD(PefPreviewTaxCategory, id, percent, exemptionCode, exemptionReason, scheme)

struct PefPreviewTaxSubtotal {
  std::optional<InvoicePreviewAmount> taxable;
  std::optional<InvoicePreviewAmount> tax;
  std::optional<InvoicePreviewAmount> inclusive;
  PefPreviewTaxCategory category;
};
JSON_RECORD(PefPreviewTaxSubtotal, taxable, tax, inclusive, category)

struct PefPreviewTaxTotal {
  std::optional<InvoicePreviewAmount> tax;
  std::optional<InvoicePreviewAmount> inclusive;
  // The tax above is not computed from these rows. Both hold what the builder gives, so they can
  // differ, for example by rounding.
  std::vector<PefPreviewTaxSubtotal> subtotals;
};
JSON_RECORD(PefPreviewTaxTotal, tax, inclusive, subtotals)

struct PefPreviewMonetaryTotal {
  std::optional<InvoicePreviewAmount> lineExtension;
  std::optional<InvoicePreviewAmount> taxExclusive;
  std::optional<InvoicePreviewAmount> taxInclusive;
  std::optional<InvoicePreviewAmount> allowanceTotal;
  std::optional<InvoicePreviewAmount> chargeTotal;
  std::optional<InvoicePreviewAmount> prepaid;
  std::optional<InvoicePreviewAmount> payableRounding;
  // The one required amount of this record; the seven above are null when absent.
  InvoicePreviewAmount payable;
};
JSON_RECORD(PefPreviewMonetaryTotal, lineExtension, taxExclusive, taxInclusive, allowanceTotal, chargeTotal, prepaid,
            payableRounding, payable)

struct PefPreviewAllowanceCharge {
  // True for a charge, false for an allowance. Amounts cannot be added up without it: with
  // positive amounts, an allowance of 5.00 and a charge of 3.00 together lower the sum by 2.00.
  bool charge = false;
  std::optional<std::string> reasonCode;
  std::optional<std::string> reason;
  std::optional<Decimal> multiplier;
  std::optional<InvoicePreviewAmount> amount;
  std::optional<InvoicePreviewAmount> baseAmount;
  std::optional<PefPreviewTaxCategory> taxCategory;
};
JSON_RECORD(PefPreviewAllowanceCharge, charge, reasonCode, reason, multiplier, amount, baseAmount, taxCategory)

struct PefPreviewPrepaid {
  std::optional<std::string> id;
  std::optional<InvoicePreviewAmount> amount;
  std::optional<std::string> date;
};
JSON_RECORD(PefPreviewPrepaid, id, amount, date)

struct PefPreviewTax {
  std::vector<PefPreviewTaxTotal> totals;
  // Same record type as totals but a separate list, so that adding up totals does not count
  // withheld tax.
  std::vector<PefPreviewTaxTotal> withholding;
  PefPreviewMonetaryTotal monetary;
  std::vector<PefPreviewAllowanceCharge> allowanceCharges;
  // The single prepayments. Their sum is a separate value, monetary.prepaid, and is not derived
  // from this list.
  std::vector<PefPreviewPrepaid> prepaid;
  std::optional<std::string> taxCurrency;
  std::optional<Decimal> exchangeRate;
};
JSON_RECORD(PefPreviewTax, totals, withholding, monetary, allowanceCharges, prepaid, taxCurrency, exchangeRate)

struct PefPreviewCorrectedInvoice {
  std::optional<std::string> number;
  std::optional<std::string> issueDate;
  // This record has a UUID where the FA(3) and FA_RR one has "ksef", and its members can all be
  // null, so there is no special text for a missing identifier.
  std::optional<std::string> uuid;
};
JSON_RECORD(PefPreviewCorrectedInvoice, number, issueDate, uuid)

// One state of a corrected PEF document (before or after the correction).
struct PefPreviewDocument {
  std::optional<std::string> number;
  std::optional<std::string> issueDate;
  std::optional<std::string> dueDate;
  std::optional<std::string> taxPointDate;
  std::optional<PefPreviewPeriod> period;
  std::vector<std::string> notes;
  // Optional, unlike the parties of InvoicePreview, so a state that leaves a party out has null
  // instead of a party with empty members.
  std::optional<InvoicePreviewParty> seller;
  std::optional<InvoicePreviewParty> buyer;
  std::optional<InvoicePreviewPayment> payment;
  std::vector<InvoicePreviewLine> lines;
  // Optional as a whole, because PefPreviewTax contains a required payable amount and so cannot
  // itself express missing totals.
  std::optional<PefPreviewTax> tax;
};
JSON_RECORD(PefPreviewDocument, number, issueDate, dueDate, taxPointDate, period, notes, seller, buyer, payment, lines,
            tax)

struct PefPreviewCorrection {
  std::vector<PefPreviewCorrectedInvoice> corrected;
  // Each state is a full document record, but that record has no correction member, so the nesting
  // ends here.
  std::optional<PefPreviewDocument> before;
  std::optional<PefPreviewDocument> after;
  // Stored as given; nothing here computes it from before and after.
  std::optional<PefPreviewTax> delta;
};
JSON_RECORD(PefPreviewCorrection, corrected, before, after, delta)

struct PefPreviewGrossView {
  std::optional<std::string> method;
  std::optional<PefPreviewTaxTotal> tax;
  // A second list of the same line type beside InvoicePreview::lines. Joining the two could count
  // lines twice.
  std::vector<InvoicePreviewLine> lines;
};
JSON_RECORD(PefPreviewGrossView, method, tax, lines)

struct PefPreviewReadingValue {
  std::string date;
  InvoicePreviewQuantity quantity;
  std::optional<std::string> method;
};
JSON_RECORD(PefPreviewReadingValue, date, quantity, method)

struct PefPreviewFuelMix {
  std::string code;
  std::optional<std::string> name;
  std::optional<Decimal> percentage;
};
JSON_RECORD(PefPreviewFuelMix, code, name, percentage)

struct PefPreviewReading {
  std::optional<std::string> type;
  PefPreviewReadingValue previous;
  PefPreviewReadingValue latest;
  // A quantity of its own, null when absent, and not the difference of the two readings above.
  std::optional<InvoicePreviewQuantity> corrected;
  std::vector<PefPreviewFuelMix> fuelMix;
};
JSON_RECORD(PefPreviewReading, type, previous, latest, corrected, fuelMix)

struct PefPreviewMeter {
  std::string number;
  std::vector<PefPreviewReading> readings;
};
JSON_RECORD(PefPreviewMeter, number, readings)

struct PefPreviewUtility {
  std::string id;
  std::optional<std::string> description;
  std::vector<std::string> address;
  std::vector<PefPreviewMeter> meters;
};
JSON_RECORD(PefPreviewUtility, id, description, address, meters)

enum class PefPreviewItemIdKind { Buyer, Seller, Standard };
JSON_ENUM(PefPreviewItemIdKind, (Buyer, "buyer"), (Seller, "seller"), (Standard, "standard"))

struct PefPreviewItemId {
  PefPreviewItemIdKind kind = PefPreviewItemIdKind::Buyer;
  std::string value;
};
JSON_RECORD(PefPreviewItemId, kind, value)

struct PefPreviewProperty {
  std::string name;
  std::optional<std::string> value;
};
JSON_RECORD(PefPreviewProperty, name, value)

struct PefPreviewLineTax {
  std::string no;
  std::vector<PefPreviewTaxCategory> categories;
  std::optional<InvoicePreviewAmount> tax;
  std::vector<PefPreviewAllowanceCharge> allowanceCharges;
  std::vector<PefPreviewItemId> ids;
  std::vector<std::string> classifications;
  std::vector<std::string> description;
  std::vector<PefPreviewProperty> properties;
  std::optional<std::string> origin;
};
JSON_RECORD(PefPreviewLineTax, no, categories, tax, allowanceCharges, ids, classifications, description, properties,
            origin)

struct PefPreview {
  std::optional<std::string> taxPointDate;
  std::vector<PefPreviewPeriod> periods;
  PefPreviewTax tax;
  std::optional<PefPreviewCorrection> correction;
  std::optional<PefPreviewGrossView> grossView;
  std::vector<PefPreviewUtility> utilities;
  std::vector<PefPreviewLineTax> lineTax;
};
JSON_RECORD(PefPreview, taxPointDate, periods, tax, correction, grossView, utilities, lineTax)

// ---------------------------------------------------------------- the whole preview

struct InvoicePreviewFa3Content {
  // A wrapper whose member name becomes the content key: the union writes "format":"FA3" and then
  // "fa3" with the record. Renaming the member would rename the key.
  Fa3Preview fa3;
};
JSON_RECORD(InvoicePreviewFa3Content, fa3)

struct InvoicePreviewRrContent {
  RrPreview rr;
};
JSON_RECORD(InvoicePreviewRrContent, rr)

struct InvoicePreviewPefContent {
  PefPreview pef;
};
JSON_RECORD(InvoicePreviewPefContent, pef)

// The form-specific part: tag "format", then the content key of the form.
using InvoicePreviewContent = std::variant<InvoicePreviewFa3Content, InvoicePreviewRrContent, InvoicePreviewPefContent>;
// Tags match the alternatives by position: index 1 is InvoicePreviewRrContent and "FA_RR".
// Reordering one list alone would write a form under another form's tag.
JSON_TAGGED_UNION(InvoicePreviewContent, "format", "FA3", "FA_RR", "PEF")

// Which of the two main parties issued the document.
enum class InvoicePreviewIssuer { Seller, Buyer };
JSON_ENUM(InvoicePreviewIssuer, (Seller, "seller"), (Buyer, "buyer"))

struct InvoicePreview {
  std::string number;
  std::string issueDate;
  std::optional<std::string> issuePlace;
  std::string currency;
  // The seller and buyer members keep their meaning whoever issued the document; this value alone
  // tells which of them did.
  InvoicePreviewIssuer issuer = InvoicePreviewIssuer::Seller;
  InvoicePreviewParty seller;
  InvoicePreviewParty buyer;
  std::vector<InvoicePreviewRoledParty> otherParties;
  std::vector<InvoicePreviewLine> lines;
  InvoicePreviewTotals totals;
  std::optional<InvoicePreviewPayment> payment;
  std::vector<std::string> notes;
  std::vector<InvoicePreviewExtraInfo> extraInfo;
  std::vector<InvoicePreviewRegistry> registries;
  std::vector<InvoicePreviewGroup> info;
  // Flatten puts the union's keys on the same level as the other members, so none of those may be
  // called format, fa3, rr or pef. A default-made variant holds its first alternative, so a
  // builder for FA_RR or PEF has to assign the content, or the preview would go out as "FA3" with
  // default values.
  json::Flatten<InvoicePreviewContent> content;
};
JSON_RECORD(InvoicePreview, number, issueDate, issuePlace, currency, issuer, seller, buyer, otherParties, lines, totals,
            payment, notes, extraInfo, registries, info, content)

// The compact JSON text of a preview (the result of the draft preview, the
// "document" of the invoice details).
std::string write_invoice_preview_json(const InvoicePreview& preview);

}  // namespace vestrano::invoice_xml
