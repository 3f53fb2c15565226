/*
 * Turns the XML tree of an FA_RR invoice into the records of the model. Each complex element has
 * one reader, which opens a ChildCursor, reads the children in the order it expects them, calls
 * finish(c) and returns the filled record. The readers nest by being passed as callbacks to the
 * child functions, from read_fa_rr_faktura at the root down to single codes. The first error
 * leaves the current reader at once through the two macros, so a partly filled record is never
 * returned. Reordering the reads changes which documents are accepted.
 */
#include "invoice_xml/fa_rr/fa_rr_reader.hpp"

#include <array>

#include "invoice_xml/core/child_readers.hpp"

// Assigns the value of a CodecResult to `target`, or returns its error.
#define FA_RR_READ(target, expression)                                  \
  do {                                                                  \
    auto fa_rr_result_ = (expression);                                  \
    if (!fa_rr_result_) return std::unexpected(std::move(fa_rr_result_.error())); \
    target = std::move(*fa_rr_result_);                                 \
  } while (false)

// Returns the error of a CodecResult<void>, if any.
#define FA_RR_CHECK(expression)                                         \
  do {                                                                  \
    auto fa_rr_result_ = (expression);                                  \
    if (!fa_rr_result_) return std::unexpected(std::move(fa_rr_result_.error())); \
  } while (false)

namespace vestrano::invoice_xml {
namespace {

// Children are looked up in this namespace throughout, whichever namespace URI is passed to
// read_fa_rr_document for the root.
constexpr std::string_view ns = kFaRrNamespace;

// The facet records of the FA_RR simple types. On reading only the whitespace
// mode and the value kind take effect; the rest describes the type.
using enum XmlWhitespaceMode;
// Optional minus, no plus sign and no leading zeros: "-0.5" and "12.30" fit, "007" and ".5" do
// not. At most 16 integer and 2 fraction digits, which agrees with the 18 total digits of kAmount.
constexpr std::array<std::string_view, 1> kAmountPattern{R"(-?([1-9]\d{0,15}|0)(\.\d{1,2})?)"};
// Up to 16 integer and 6 fraction digits, together the 22 total digits of kQuantity.
constexpr std::array<std::string_view, 1> kQuantityPattern{R"(-?([1-9]\d{0,15}|0)(\.\d{1,6})?)"};
// Up to 14 integer and 8 fraction digits, again 22 in total, as kPrice states.
constexpr std::array<std::string_view, 1> kPricePattern{R"(-?([1-9]\d{0,13}|0)(\.\d{1,8})?)"};
// Ten digits: the first is not 0, and the second and third are not both 0. A text beginning 101 or
// 110 can match, one beginning 100 cannot.
constexpr std::array<std::string_view, 1> kNipPattern{R"([1-9]((\d[1-9])|([1-9]\d))\d{7})"};
// The NIP form above, a hyphen and five digits: 16 characters, within the limit of 20 in
// kInternalId.
constexpr std::array<std::string_view, 1> kInternalIdPattern{R"([1-9]((\d[1-9])|([1-9]\d))\d{7}-\d{5})"};
// Begins with one of three ten-character forms: a NIP, M with nine digits, or three capitals with
// seven digits. Then come an eight-digit date from the year 2020 on, two groups of six hexadecimal
// digits with an optional hyphen between them, and a final pair. The day is limited to 01 to 31
// without regard to the month, so 20250231 fits the pattern.
constexpr std::array<std::string_view, 1> kKsefNumberPattern{
    R"(([1-9]((\d[1-9])|([1-9]\d))\d{7}|M\d{9}|[A-Z]{3}\d{7})-(20[2-9][0-9]|2[1-9][0-9]{2}|[3-9][0-9]{3})(0[1-9]|1[0-2])(0[1-9]|[1-2][0-9]|3[0-1])-([0-9A-F]{6})-?([0-9A-F]{6})-([0-9A-F]{2}))"};
constexpr std::array<std::string_view, 1> kEmailPattern{R"((.)+@(.)+)"};
constexpr std::array<std::string_view, 1> kKrsPattern{R"(\d{10})"};
// Two alternatives for one value, 9 or 14 digits. They must stay in the same group, because
// separate groups would each have to match and no text could satisfy both.
constexpr std::array<std::string_view, 2> kRegonPatterns{R"(\d{9})", R"(\d{14})"};
// Eight characters, or eleven with the optional last three.
constexpr std::array<std::string_view, 1> kSwiftPattern{R"([A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3}){0,1})"};
constexpr std::array<std::string_view, 1> kIpKsefPattern{R"([0-9]{3}[a-zA-Z0-9]{10})"};
// The scheme is http or https, the host needs at least one dot, and port, path and fragment are
// optional. The IPKSeF parameter is required but may stand anywhere in the query; its value has
// the same form as kIpKsefPattern.
constexpr std::array<std::string_view, 1> kPaymentLinkPattern{
    R"((https?)://([a-zA-Z0-9][a-zA-Z0-9-]*\.)+[a-zA-Z]{2,}(:[0-9]{1,5})?(/[^\s?#]*)?\?([^#\s]*&)?IPKSeF=[0-9]{3}[a-zA-Z0-9]{10}(&[^#\s]*)?(#.*)?)"};

// Each type here has a single group, so the arrays hold one element. The extra level exists
// because patterns inside a group are alternatives while separate groups apply together.
constexpr std::array<XsdPatternGroup, 1> kAmountGroups{XsdPatternGroup(kAmountPattern)};
constexpr std::array<XsdPatternGroup, 1> kQuantityGroups{XsdPatternGroup(kQuantityPattern)};
constexpr std::array<XsdPatternGroup, 1> kPriceGroups{XsdPatternGroup(kPricePattern)};
constexpr std::array<XsdPatternGroup, 1> kNipGroups{XsdPatternGroup(kNipPattern)};
constexpr std::array<XsdPatternGroup, 1> kInternalIdGroups{XsdPatternGroup(kInternalIdPattern)};
constexpr std::array<XsdPatternGroup, 1> kKsefNumberGroups{XsdPatternGroup(kKsefNumberPattern)};
constexpr std::array<XsdPatternGroup, 1> kEmailGroups{XsdPatternGroup(kEmailPattern)};
constexpr std::array<XsdPatternGroup, 1> kKrsGroups{XsdPatternGroup(kKrsPattern)};
constexpr std::array<XsdPatternGroup, 1> kRegonGroups{XsdPatternGroup(kRegonPatterns)};
constexpr std::array<XsdPatternGroup, 1> kSwiftGroups{XsdPatternGroup(kSwiftPattern)};
constexpr std::array<XsdPatternGroup, 1> kIpKsefGroups{XsdPatternGroup(kIpKsefPattern)};
constexpr std::array<XsdPatternGroup, 1> kPaymentLinkGroups{XsdPatternGroup(kPaymentLinkPattern)};

// The kText records differ only in their maximum length. Collapse trims the ends and reduces inner
// runs of whitespace to one space.
constexpr XsdFacets kText256{.min_length = 1, .max_length = 256, .whitespace = Collapse};
constexpr XsdFacets kText512{.min_length = 1, .max_length = 512, .whitespace = Collapse};
constexpr XsdFacets kText50{.min_length = 1, .max_length = 50, .whitespace = Collapse};
constexpr XsdFacets kText20{.min_length = 1, .max_length = 20, .whitespace = Collapse};
// Preserve leaves the text exactly as it stands in the document, so spaces around a number stay in
// the value that is read.
constexpr XsdFacets kNip{.pattern_groups = kNipGroups, .whitespace = Preserve};
constexpr XsdFacets kInternalId{.min_length = 1, .max_length = 20, .pattern_groups = kInternalIdGroups,
                                .whitespace = Collapse};
constexpr XsdFacets kGln{.min_length = 1, .max_length = 13, .whitespace = Collapse};
constexpr XsdFacets kEmail{.min_length = 3, .max_length = 255, .pattern_groups = kEmailGroups,
                           .whitespace = Collapse};
constexpr XsdFacets kPhone{.min_length = 1, .max_length = 16, .whitespace = Collapse};
// Preserve matters for this text: line breaks and repeated spaces in a footer survive reading.
constexpr XsdFacets kFooterText{.min_length = 1, .max_length = 3500, .whitespace = Preserve};
constexpr XsdFacets kKrs{.pattern_groups = kKrsGroups, .whitespace = Preserve};
constexpr XsdFacets kRegon{.pattern_groups = kRegonGroups, .whitespace = Preserve};
constexpr XsdFacets kBdo{.min_length = 1, .max_length = 9, .whitespace = Collapse};
// No limits at all; the text is compared with one fixed value in read_fa_rr_form_code, and with
// Preserve that comparison sees any surrounding whitespace.
constexpr XsdFacets kFormCode{.whitespace = Preserve};
constexpr XsdFacets kKsefNumber{.pattern_groups = kKsefNumberGroups, .whitespace = Collapse};
constexpr XsdFacets kAccountNumber{.min_length = 10, .max_length = 34, .whitespace = Preserve};
constexpr XsdFacets kSwift{.pattern_groups = kSwiftGroups, .whitespace = Preserve};
constexpr XsdFacets kIpKsef{.min_length = 1, .max_length = 13, .pattern_groups = kIpKsefGroups,
                            .whitespace = Collapse};
constexpr XsdFacets kPaymentLink{.min_length = 1, .max_length = 512, .pattern_groups = kPaymentLinkGroups,
                                 .whitespace = Collapse};
// The Decimal kind belongs with the three records read through rr_decimal and optional_decimal,
// which produce XsdDecimal rather than plain text.
constexpr XsdFacets kAmount{.total_digits = 18, .fraction_digits = 2, .pattern_groups = kAmountGroups,
                            .whitespace = Collapse, .value_kind = XsdValueKind::Decimal};
constexpr XsdFacets kQuantity{.total_digits = 22, .fraction_digits = 6, .pattern_groups = kQuantityGroups,
                              .whitespace = Collapse, .value_kind = XsdValueKind::Decimal};
constexpr XsdFacets kPrice{.total_digits = 22, .fraction_digits = 8, .pattern_groups = kPriceGroups,
                           .whitespace = Collapse, .value_kind = XsdValueKind::Decimal};

// ---- child shorthands, all in the FA_RR namespace ----

CodecResult<std::string> text(ChildCursor& c, std::string_view name, const XsdFacets& f) {
  return read_required_text_child(c, ns, name, f);
}
// Gives nullopt for a child that is absent, so callers can tell a missing element from one that
// was read.
CodecResult<std::optional<std::string>> optional_text(ChildCursor& c, std::string_view name,
                                                      const XsdFacets& f) {
  return read_optional_text_child(c, ns, name, f);
}
CodecResult<XsdDecimal> rr_decimal(ChildCursor& c, std::string_view name, const XsdFacets& f) {
  return read_required_decimal_child(c, ns, name, f);
}
CodecResult<std::optional<XsdDecimal>> optional_decimal(ChildCursor& c, std::string_view name,
                                                        const XsdFacets& f) {
  return read_optional_decimal_child(c, ns, name, f);
}
// The reader handles a single element and returns one record; the records collect in a vector in
// document order. Both record readers and local shorthands share this one route, so the namespace
// and the limit argument are set in one place.
template <class Reader>
auto list(ChildCursor& c, std::string_view name, Reader&& reader) {
  return read_child_list(c, ns, name, 0, std::forward<Reader>(reader));
}

// ---- code lists ----

const auto kCountryCode = code_value(Replace, parse_fa_rr_country_code);
// Country and currency codes use Replace, which turns tabs and line breaks into spaces but trims
// nothing, so a padded code reaches the parser with its spaces. The codes below use Collapse and
// tolerate padding.
const auto kCurrencyCode = code_value(Replace, parse_fa_rr_currency_code);
const auto kInvoiceKind = code_value(Collapse, parse_fa_rr_invoice_kind);
const auto kRoleCode = code_value(Collapse, parse_fa_rr_podmiot3_role);
const auto kRefundRate = code_value(Collapse, parse_fa_rr_refund_rate);
// Shared by StatusInfoPodatnika and TypKorekty, which the model gives the same four-valued type.
const auto kStatusCode = code_value(Collapse, fa3::parse_fa3_taxpayer_status);

// ---- Naglowek ----

CodecResult<void> read_fa_rr_form_code(const XmlElement& element) {
  // Both attributes are checked before the text, so a form with a different system code or schema
  // version is reported as such first. Nothing is stored, hence the void result.
  FA_RR_CHECK(check_fixed_attribute(element, "kodSystemowy", "FA_RR (1)", true));
  FA_RR_CHECK(check_fixed_attribute(element, "wersjaSchemy", "1-1E", true));
  return read_fixed_value_text(element, kFormCode, "FA_RR");
}

// Children that are only checked go through FA_RR_CHECK, since a void result has no value for
// FA_RR_READ to move into the record.
CodecResult<FaRrNaglowek> read_fa_rr_header(const XmlElement& element) {
  ChildCursor c(element);
  FaRrNaglowek out;
  FA_RR_CHECK(read_required_child(c, ns, "KodFormularza", read_fa_rr_form_code));
  FA_RR_CHECK(read_required_marker_child(c, ns, "WariantFormularza"));
  FA_RR_READ(out.DataWytworzeniaFa, read_required_datetime_child(c, ns, "DataWytworzeniaFa"));
  FA_RR_READ(out.SystemInfo, optional_text(c, "SystemInfo", kText256));
  FA_RR_CHECK(finish(c));
  return out;
}

// ---- parties ----

CodecResult<FaRrAdres> read_fa_rr_address(const XmlElement& element) {
  ChildCursor c(element);
  FaRrAdres out;
  // The code readers made by code_value take an element just as the record readers do, which is
  // why they fit the same child functions.
  FA_RR_READ(out.KodKraju, read_required_child(c, ns, "KodKraju", kCountryCode));
  FA_RR_READ(out.AdresL1, text(c, "AdresL1", kText512));
  FA_RR_READ(out.AdresL2, optional_text(c, "AdresL2", kText512));
  FA_RR_READ(out.GLN, optional_text(c, "GLN", kGln));
  FA_RR_CHECK(finish(c));
  return out;
}

// Both children are optional, so an entry may hold an e-mail address, a phone number, both or
// neither.
CodecResult<FaRrDaneKontaktowe> read_fa_rr_contact(const XmlElement& element) {
  ChildCursor c(element);
  FaRrDaneKontaktowe out;
  FA_RR_READ(out.Email, optional_text(c, "Email", kEmail));
  FA_RR_READ(out.Telefon, optional_text(c, "Telefon", kPhone));
  FA_RR_CHECK(finish(c));
  return out;
}

// Used for Podmiot1, Podmiot2 and the two parties before correction. Podmiot3 has its own reader
// because its identifier is a choice.
CodecResult<FaRrDaneIdentyfikacyjne> read_fa_rr_identity(const XmlElement& element) {
  ChildCursor c(element);
  FaRrDaneIdentyfikacyjne out;
  FA_RR_READ(out.NIP, text(c, "NIP", kNip));
  FA_RR_READ(out.Nazwa, text(c, "Nazwa", kText512));
  FA_RR_CHECK(finish(c));
  return out;
}

// DaneIdentyfikacyjne, Adres, optional AdresKoresp and the DaneKontaktowe list:
// the beginning shared by Podmiot1 and Podmiot2.
template <class Party>
CodecResult<void> read_party_start(ChildCursor& c, Party& out) {
  // Works on the caller's cursor and does not call finish, because the party still has a child of
  // its own to read. The caller must continue with the same cursor. Party can be any type with
  // these four members.
  FA_RR_READ(out.DaneIdentyfikacyjne, read_required_child(c, ns, "DaneIdentyfikacyjne", read_fa_rr_identity));
  FA_RR_READ(out.Adres, read_required_child(c, ns, "Adres", read_fa_rr_address));
  FA_RR_READ(out.AdresKoresp, read_optional_child(c, ns, "AdresKoresp", read_fa_rr_address));
  FA_RR_READ(out.DaneKontaktowe, list(c, "DaneKontaktowe", read_fa_rr_contact));
  return {};
}

// After the shared beginning only NrKontrahenta is left, the one member that Podmiot2 does not
// have.
CodecResult<FaRrPodmiot1> read_fa_rr_podmiot1(const XmlElement& element) {
  ChildCursor c(element);
  FaRrPodmiot1 out;
  FA_RR_CHECK(read_party_start(c, out));
  FA_RR_READ(out.NrKontrahenta, optional_text(c, "NrKontrahenta", kText256));
  FA_RR_CHECK(finish(c));
  return out;
}

// Differs from Podmiot1 in its last child, which here is a status code instead of free text.
CodecResult<FaRrPodmiot2> read_fa_rr_podmiot2(const XmlElement& element) {
  ChildCursor c(element);
  FaRrPodmiot2 out;
  FA_RR_CHECK(read_party_start(c, out));
  FA_RR_READ(out.StatusInfoPodatnika, read_optional_child(c, ns, "StatusInfoPodatnika", kStatusCode));
  FA_RR_CHECK(finish(c));
  return out;
}

// Exactly one identifier form has to come before Nazwa. child_matches only looks at the next
// child; the read inside the branch consumes it.
CodecResult<FaRrPodmiot3DaneIdentyfikacyjne> read_fa_rr_podmiot3_identity(const XmlElement& element) {
  ChildCursor c(element);
  FaRrPodmiot3DaneIdentyfikacyjne out;
  if (child_matches(c, ns, "NIP")) {
    FaRrNip nip;
    FA_RR_READ(nip.NIP, text(c, "NIP", kNip));
    out.Identyfikator = std::move(nip);
  } else if (child_matches(c, ns, "IDWew")) {
    FaRrIdWew id;
    FA_RR_READ(id.IDWew, text(c, "IDWew", kInternalId));
    out.Identyfikator = std::move(id);
  } else if (child_matches(c, ns, "BrakID")) {
    // The marker carries no data, so an empty struct records that the party was declared to have
    // no identifier.
    FA_RR_CHECK(read_required_marker_child(c, ns, "BrakID"));
    out.Identyfikator = FaRrBrakId{};
  } else {
    // This branch is needed because the variant starts out holding an empty FaRrNip. Without the
    // error, a party lacking an identifier would look like one with an empty NIP.
    return std::unexpected(error_expected_element(c, {"NIP", "IDWew", "BrakID"}));
  }
  FA_RR_READ(out.Nazwa, text(c, "Nazwa", kText512));
  FA_RR_CHECK(finish(c));
  return out;
}

// Unlike the first two parties, Adres is optional here, so read_party_start cannot be used.
CodecResult<FaRrPodmiot3> read_fa_rr_podmiot3(const XmlElement& element) {
  ChildCursor c(element);
  FaRrPodmiot3 out;
  FA_RR_READ(out.DaneIdentyfikacyjne,
             read_required_child(c, ns, "DaneIdentyfikacyjne", read_fa_rr_podmiot3_identity));
  FA_RR_READ(out.Adres, read_optional_child(c, ns, "Adres", read_fa_rr_address));
  FA_RR_READ(out.AdresKoresp, read_optional_child(c, ns, "AdresKoresp", read_fa_rr_address));
  FA_RR_READ(out.DaneKontaktowe, list(c, "DaneKontaktowe", read_fa_rr_contact));
  if (child_matches(c, ns, "Rola")) {
    FA_RR_READ(out.Rola, read_required_child(c, ns, "Rola", kRoleCode));
  } else if (child_matches(c, ns, "RolaInna")) {
    // The marker comes first and its description must follow. Only the description is kept, as the
    // variant type already says that the role is a custom one.
    FA_RR_CHECK(read_required_marker_child(c, ns, "RolaInna"));
    FaRrRolaInna other;
    FA_RR_READ(other.OpisRoli, text(c, "OpisRoli", kText256));
    out.Rola = std::move(other);
  } else {
    // A default Rola holds a role code of 0, which is no enumerator, so leaving without either
    // element has to be an error.
    return std::unexpected(error_expected_element(c, {"Rola", "RolaInna"}));
  }
  FA_RR_CHECK(finish(c));
  return out;
}

// ---- Stopka ----

CodecResult<FaRrInformacje> read_fa_rr_footer_information(const XmlElement& element) {
  ChildCursor c(element);
  FaRrInformacje out;
  FA_RR_READ(out.StopkaFaktury, optional_text(c, "StopkaFaktury", kFooterText));
  FA_RR_CHECK(finish(c));
  return out;
}

// All four entries are optional and independent of each other; the three numbers are kept as text,
// which preserves leading zeros.
CodecResult<FaRrRejestry> read_fa_rr_footer_registers(const XmlElement& element) {
  ChildCursor c(element);
  FaRrRejestry out;
  FA_RR_READ(out.PelnaNazwa, optional_text(c, "PelnaNazwa", kText256));
  FA_RR_READ(out.KRS, optional_text(c, "KRS", kKrs));
  FA_RR_READ(out.REGON, optional_text(c, "REGON", kRegon));
  FA_RR_READ(out.BDO, optional_text(c, "BDO", kBdo));
  FA_RR_CHECK(finish(c));
  return out;
}

// The two lists are read one after the other, so all Informacje elements must precede the first
// Rejestry element.
CodecResult<FaRrStopka> read_fa_rr_footer(const XmlElement& element) {
  ChildCursor c(element);
  FaRrStopka out;
  FA_RR_READ(out.Informacje, list(c, "Informacje", read_fa_rr_footer_information));
  FA_RR_READ(out.Rejestry, list(c, "Rejestry", read_fa_rr_footer_registers));
  FA_RR_CHECK(finish(c));
  return out;
}

// ---- FakturaRR ----

CodecResult<FaRrDaneFaKorygowanej> read_fa_rr_corrected_invoice(const XmlElement& element) {
  ChildCursor c(element);
  FaRrDaneFaKorygowanej out;
  FA_RR_READ(out.DataWystFaKorygowanej, read_required_date_child(c, ns, "DataWystFaKorygowanej"));
  FA_RR_READ(out.NrFaKorygowanej, text(c, "NrFaKorygowanej", kText256));
  // Either marker must be present. With NrKSeF the number has to follow; with NrKSeFN the member
  // stays empty. An empty member therefore means the document said there is no number, not that
  // the information was left out.
  if (child_matches(c, ns, "NrKSeF")) {
    FA_RR_CHECK(read_required_marker_child(c, ns, "NrKSeF"));
    FA_RR_READ(out.NrKSeFFaKorygowanej, text(c, "NrKSeFFaKorygowanej", kKsefNumber));
  } else if (child_matches(c, ns, "NrKSeFN")) {
    FA_RR_CHECK(read_required_marker_child(c, ns, "NrKSeFN"));
  } else {
    return std::unexpected(error_expected_element(c, {"NrKSeF", "NrKSeFN"}));
  }
  FA_RR_CHECK(finish(c));
  return out;
}

// Holds identity and address only, and both are required. Podmiot1K and Podmiot2K share this
// reader.
CodecResult<FaRrPodmiotK> read_fa_rr_party_before_correction(const XmlElement& element) {
  ChildCursor c(element);
  FaRrPodmiotK out;
  FA_RR_READ(out.DaneIdentyfikacyjne, read_required_child(c, ns, "DaneIdentyfikacyjne", read_fa_rr_identity));
  FA_RR_READ(out.Adres, read_required_child(c, ns, "Adres", read_fa_rr_address));
  FA_RR_CHECK(finish(c));
  return out;
}

CodecResult<FaRrDokumentZaplaty> read_fa_rr_payment_document(const XmlElement& element) {
  ChildCursor c(element);
  FaRrDokumentZaplaty out;
  FA_RR_READ(out.NrDokumentu, text(c, "NrDokumentu", kText256));
  FA_RR_READ(out.DataDokumentu, read_optional_date_child(c, ns, "DataDokumentu"));
  FA_RR_CHECK(finish(c));
  return out;
}

// NrWiersza is optional: a description without it is not tied to a numbered line. Key and value
// are both required.
CodecResult<FaRrDodatkowyOpis> read_fa_rr_additional_description(const XmlElement& element) {
  ChildCursor c(element);
  FaRrDodatkowyOpis out;
  FA_RR_READ(out.NrWiersza, read_optional_integer_child(c, ns, "NrWiersza"));
  FA_RR_READ(out.Klucz, text(c, "Klucz", kText256));
  FA_RR_READ(out.Wartosc, text(c, "Wartosc", kText256));
  FA_RR_CHECK(finish(c));
  return out;
}

// Reads one invoice line. Quantity, price and amounts use different records because the allowed
// number of fraction digits differs: 6, 8 and 2. The values are stored as written, and none is
// calculated from the others here.
CodecResult<FakturaRRWiersz> read_fa_rr_invoice_line(const XmlElement& element) {
  ChildCursor c(element);
  FakturaRRWiersz out;
  FA_RR_READ(out.NrWierszaFa, read_required_integer_child(c, ns, "NrWierszaFa"));
  FA_RR_READ(out.UU_ID, optional_text(c, "UU_ID", kText50));
  FA_RR_READ(out.P_4AA, read_optional_date_child(c, ns, "P_4AA"));
  FA_RR_READ(out.P_5, text(c, "P_5", kText256));
  FA_RR_READ(out.GTIN, optional_text(c, "GTIN", kText20));
  FA_RR_READ(out.PKWiU, optional_text(c, "PKWiU", kText50));
  FA_RR_READ(out.CN, optional_text(c, "CN", kText50));
  FA_RR_READ(out.P_6A, text(c, "P_6A", kText256));
  FA_RR_READ(out.P_6B, rr_decimal(c, "P_6B", kQuantity));
  FA_RR_READ(out.P_6C, text(c, "P_6C", kText256));
  FA_RR_READ(out.P_7, rr_decimal(c, "P_7", kPrice));
  FA_RR_READ(out.P_8, rr_decimal(c, "P_8", kAmount));
  FA_RR_READ(out.P_9, read_required_child(c, ns, "P_9", kRefundRate));
  FA_RR_READ(out.P_10, rr_decimal(c, "P_10", kAmount));
  FA_RR_READ(out.P_11, rr_decimal(c, "P_11", kAmount));
  // The optional marker yields a plain bool, so an absent element becomes false.
  FA_RR_READ(out.StanPrzed, read_optional_marker_child(c, ns, "StanPrzed"));
  // The exchange rate borrows the quantity record, which allows six fraction digits.
  FA_RR_READ(out.KursWaluty, optional_decimal(c, "KursWaluty", kQuantity));
  FA_RR_CHECK(finish(c));
  return out;
}

CodecResult<FaRrPozycjaRozliczenia> read_fa_rr_settlement_item(const XmlElement& element) {
  ChildCursor c(element);
  FaRrPozycjaRozliczenia out;
  FA_RR_READ(out.Kwota, rr_decimal(c, "Kwota", kAmount));
  FA_RR_READ(out.Powod, text(c, "Powod", kText256));
  FA_RR_CHECK(finish(c));
  return out;
}

// Charges and their sum come before deductions and their sum. The sums are taken from the document
// rather than added up from the items, and each may be missing on its own.
CodecResult<FaRrRozliczenie> read_fa_rr_settlement(const XmlElement& element) {
  ChildCursor c(element);
  FaRrRozliczenie out;
  FA_RR_READ(out.Obciazenia, list(c, "Obciazenia", read_fa_rr_settlement_item));
  FA_RR_READ(out.SumaObciazen, optional_decimal(c, "SumaObciazen", kAmount));
  FA_RR_READ(out.Odliczenia, list(c, "Odliczenia", read_fa_rr_settlement_item));
  FA_RR_READ(out.SumaOdliczen, optional_decimal(c, "SumaOdliczen", kAmount));
  // Unlike the choices in Podmiot3 this one may be absent, so there is no error branch: Saldo
  // stays empty and whatever child comes next is left to finish(c). The separate struct types keep
  // the two amounts apart, since both are XsdDecimal.
  if (child_matches(c, ns, "DoZaplaty")) {
    FaRrDoZaplaty due;
    FA_RR_READ(due.DoZaplaty, rr_decimal(c, "DoZaplaty", kAmount));
    out.Saldo = std::move(due);
  } else if (child_matches(c, ns, "DoRozliczenia")) {
    FaRrDoRozliczenia settle;
    FA_RR_READ(settle.DoRozliczenia, rr_decimal(c, "DoRozliczenia", kAmount));
    out.Saldo = std::move(settle);
  }
  FA_RR_CHECK(finish(c));
  return out;
}

// Serves both RachunekBankowy1 and RachunekBankowy2, so a change here affects both lists. Only the
// account number is required.
CodecResult<FaRrRachunekBankowy> read_fa_rr_bank_account(const XmlElement& element) {
  ChildCursor c(element);
  FaRrRachunekBankowy out;
  FA_RR_READ(out.NrRB, text(c, "NrRB", kAccountNumber));
  FA_RR_READ(out.SWIFT, optional_text(c, "SWIFT", kSwift));
  FA_RR_READ(out.NazwaBanku, optional_text(c, "NazwaBanku", kText256));
  FA_RR_READ(out.OpisRachunku, optional_text(c, "OpisRachunku", kText256));
  FA_RR_CHECK(finish(c));
  return out;
}

CodecResult<FaRrPlatnosc> read_fa_rr_payment(const XmlElement& element) {
  ChildCursor c(element);
  FaRrPlatnosc out;
  // Three outcomes are possible: the plain marker, another form with a required description, or an
  // empty member when neither element is present.
  if (child_matches(c, ns, "FormaPlatnosci")) {
    FA_RR_CHECK(read_required_marker_child(c, ns, "FormaPlatnosci"));
    out.FormaPlatnosci = FaRrFormaPlatnosci{};
  } else if (child_matches(c, ns, "PlatnoscInna")) {
    FA_RR_CHECK(read_required_marker_child(c, ns, "PlatnoscInna"));
    FaRrPlatnoscInna other;
    FA_RR_READ(other.OpisPlatnosci, text(c, "OpisPlatnosci", kText256));
    out.FormaPlatnosci = std::move(other);
  }
  FA_RR_READ(out.RachunekBankowy1, list(c, "RachunekBankowy1", read_fa_rr_bank_account));
  FA_RR_READ(out.RachunekBankowy2, list(c, "RachunekBankowy2", read_fa_rr_bank_account));
  FA_RR_READ(out.IPKSeF, optional_text(c, "IPKSeF", kIpKsef));
  FA_RR_READ(out.LinkDoPlatnosci, optional_text(c, "LinkDoPlatnosci", kPaymentLink));
  FA_RR_CHECK(finish(c));
  return out;
}

// Reads the body strictly in sequence: currency and dates, totals, invoice kind, correction data,
// payment documents, descriptions, lines, then settlement and payment. A new member has to be read
// at its schema position, not simply appended at the end.
CodecResult<FakturaRR> read_fa_rr_invoice_body(const XmlElement& element) {
  ChildCursor c(element);
  FakturaRR out;
  FA_RR_READ(out.KodWaluty, read_required_child(c, ns, "KodWaluty", kCurrencyCode));
  FA_RR_READ(out.P_1M, optional_text(c, "P_1M", kText256));
  FA_RR_READ(out.P_4A, read_optional_date_child(c, ns, "P_4A"));
  FA_RR_READ(out.P_4B, read_required_date_child(c, ns, "P_4B"));
  FA_RR_READ(out.P_4C, text(c, "P_4C", kText256));
  FA_RR_READ(out.P_11_1, rr_decimal(c, "P_11_1", kAmount));
  // An optional amount directly follows its required counterpart here, and the same holds for
  // P_11_2W and P_12_1W.
  FA_RR_READ(out.P_11_1W, optional_decimal(c, "P_11_1W", kAmount));
  FA_RR_READ(out.P_11_2, rr_decimal(c, "P_11_2", kAmount));
  FA_RR_READ(out.P_11_2W, optional_decimal(c, "P_11_2W", kAmount));
  FA_RR_READ(out.P_12_1, rr_decimal(c, "P_12_1", kAmount));
  FA_RR_READ(out.P_12_1W, optional_decimal(c, "P_12_1W", kAmount));
  FA_RR_READ(out.P_12_2, text(c, "P_12_2", kText256));
  // The kind does not steer what follows: the correction elements down to Podmiot2K are read in
  // the same way for VAT_RR and KOR_VAT_RR.
  FA_RR_READ(out.RodzajFaktury, read_required_child(c, ns, "RodzajFaktury", kInvoiceKind));
  FA_RR_READ(out.PrzyczynaKorekty, optional_text(c, "PrzyczynaKorekty", kText256));
  FA_RR_READ(out.TypKorekty, read_optional_child(c, ns, "TypKorekty", kStatusCode));
  FA_RR_READ(out.DaneFaKorygowanej, list(c, "DaneFaKorygowanej", read_fa_rr_corrected_invoice));
  FA_RR_READ(out.NrFaKorygowany, optional_text(c, "NrFaKorygowany", kText256));
  FA_RR_READ(out.Podmiot1K, read_optional_child(c, ns, "Podmiot1K", read_fa_rr_party_before_correction));
  FA_RR_READ(out.Podmiot2K, read_optional_child(c, ns, "Podmiot2K", read_fa_rr_party_before_correction));
  FA_RR_READ(out.DokumentZaplaty, list(c, "DokumentZaplaty", read_fa_rr_payment_document));
  FA_RR_READ(out.DodatkowyOpis, list(c, "DodatkowyOpis", read_fa_rr_additional_description));
  FA_RR_READ(out.FakturaRRWiersz, list(c, "FakturaRRWiersz", read_fa_rr_invoice_line));
  FA_RR_READ(out.Rozliczenie, read_optional_child(c, ns, "Rozliczenie", read_fa_rr_settlement));
  FA_RR_READ(out.Platnosc, read_optional_child(c, ns, "Platnosc", read_fa_rr_payment));
  FA_RR_CHECK(finish(c));
  return out;
}

}  // namespace

// Entry point for an element that is already parsed. It checks the children, not the name of the
// root itself; read_fa_rr_document passes the expected root along with the text.
CodecResult<FaRrInvoiceDocument> read_fa_rr_faktura(const XmlElement& root) {
  ChildCursor c(root);
  FaRrInvoiceDocument out;
  FA_RR_READ(out.Naglowek, read_required_child(c, ns, "Naglowek", read_fa_rr_header));
  FA_RR_READ(out.Podmiot1, read_required_child(c, ns, "Podmiot1", read_fa_rr_podmiot1));
  FA_RR_READ(out.Podmiot2, read_required_child(c, ns, "Podmiot2", read_fa_rr_podmiot2));
  FA_RR_READ(out.Podmiot3, list(c, "Podmiot3", read_fa_rr_podmiot3));
  FA_RR_READ(out.FakturaRR, read_required_child(c, ns, "FakturaRR", read_fa_rr_invoice_body));
  FA_RR_READ(out.Stopka, read_optional_child(c, ns, "Stopka", read_fa_rr_footer));
  FA_RR_CHECK(finish(c));
  return out;
}

// Hands the text, the expected root and read_fa_rr_faktura to the shared document reader. The two
// root arguments do not change how children are looked up.
CodecResult<FaRrInvoiceDocument> read_fa_rr_document(std::string_view text, std::string_view namespace_uri,
                                                     std::string_view root_name) {
  return read_invoice_document(text, namespace_uri, root_name, read_fa_rr_faktura);
}

// Compares exactly, including case. Whitespace is removed beforehand by kInvoiceKind, so a direct
// caller must pass trimmed text.
Expected<FaRrInvoiceKind, std::string> parse_fa_rr_invoice_kind(std::string_view text) {
  if (text == "VAT_RR") return FaRrInvoiceKind::VAT_RR;
  if (text == "KOR_VAT_RR") return FaRrInvoiceKind::KOR_VAT_RR;
  return std::unexpected(unknown_value_message(text));
}

// Compares by value rather than by spelling, so 7 and 7.00 give the same rate. The error message
// quotes the text as it was passed in.
Expected<FaRrRefundRate, std::string> parse_fa_rr_refund_rate(std::string_view text) {
  // Text that is no decimal at all gets the parser's own message and never reaches
  // canonicalization; the message at the end is for numbers that are not on the list.
  if (auto checked = parse_xsd_decimal(text); !checked) return std::unexpected(std::move(checked.error()));
  const std::string canonical = canonicalize_decimal_text(text);
  if (canonical == "6.5") return FaRrRefundRate::Rate6_5;
  if (canonical == "7") return FaRrRefundRate::Rate7;
  return std::unexpected(unknown_value_message(text));
}

// Compares canonical integer text instead of converting to a machine integer, so a very long
// number cannot overflow and is simply unknown. The text "4" is a valid integer but has no entry,
// so it is refused as an unknown value.
Expected<FaRrRoleCode, std::string> parse_fa_rr_podmiot3_role(std::string_view text) {
  auto canonical = parse_xsd_integer_value(text);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // The size must equal the number of entries: a larger one would add an entry with empty text and
  // a role of 0. A new role needs a line here as well as an enumerator.
  static constexpr std::array<std::pair<std::string_view, FaRrRoleCode>, 10> kRoles{{
      {"1", FaRrRoleCode::Role1}, {"2", FaRrRoleCode::Role2}, {"3", FaRrRoleCode::Role3},
      {"5", FaRrRoleCode::Role5}, {"6", FaRrRoleCode::Role6}, {"7", FaRrRoleCode::Role7},
      {"8", FaRrRoleCode::Role8}, {"9", FaRrRoleCode::Role9}, {"10", FaRrRoleCode::Role10},
      {"11", FaRrRoleCode::Role11},
  }};
  for (const auto& [code, role] : kRoles) {
    if (*canonical == code) return role;
  }
  return std::unexpected(unknown_value_message(text));
}

// Country and currency codes go straight to the FA(3) parsers, so a change to those lists also
// changes what FA_RR accepts.
Expected<CountryCode, std::string> parse_fa_rr_country_code(std::string_view text) {
  return fa3::parse_fa3_country_code(text);
}

Expected<CurrencyCode, std::string> parse_fa_rr_currency_code(std::string_view text) {
  return fa3::parse_fa3_currency_code(text);
}

}  // namespace vestrano::invoice_xml
