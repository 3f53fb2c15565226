/*
 * Builds the facet sets in three layers: pattern texts, the group arrays that wrap them, and the
 * public XsdFacets records that use those groups. A record names just the facets it limits and
 * leaves the rest at the XsdFacets defaults. Two constexpr helpers fill the sets that differ only
 * in length or in earliest date. The public records are constinit, so they exist before dynamic
 * initialisation starts and other static objects can use them in any order.
 */
#include "invoice_xml/fa3/fa3_facets.hpp"

namespace vestrano::invoice_xml::fa3 {
namespace {

constexpr auto kPreserve = XmlWhitespaceMode::Preserve;
constexpr auto kReplace = XmlWhitespaceMode::Replace;
constexpr auto kCollapse = XmlWhitespaceMode::Collapse;
constexpr auto kDecimal = XsdValueKind::Decimal;
constexpr auto kDate = XsdValueKind::Date;
constexpr auto kString = XsdValueKind::String;

// Pattern texts in the syntax of the FA(3) schema; one group per set, with
// two alternatives only for REGON.
constexpr std::string_view kEmail[] = {R"((.)+@(.)+)"};
// Ten digits: the first is not zero and the next two are not both zero. 1010000000 matches,
// 1000000000 does not. The check digit is not tested here.
constexpr std::string_view kNip[] = {R"([1-9]((\d[1-9])|([1-9]\d))\d{7})"};
constexpr std::string_view kInternalId[] = {R"([1-9]((\d[1-9])|([1-9]\d))\d{7}-\d{5})"};
constexpr std::string_view kEuVatNumber[] = {R"((\d|[A-Z]|\+|\*){1,12})"};
// Either 8 characters or 11, because the last three come as one optional block; 9 or 10 fail.
constexpr std::string_view kSwift[] = {R"([A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3}){0,1})"};
constexpr std::string_view kRegon[] = {R"(\d{9})", R"(\d{14})"};
constexpr std::string_view kKrs[] = {R"(\d{10})"};
// Three prefixes of ten characters each, then a date from year 2020 on, then hexadecimal blocks in
// upper case. The hyphen between the two six-digit blocks is optional, so a match is 35 or 36
// characters long.
constexpr std::string_view kKsefNumber[] = {
    R"(([1-9]((\d[1-9])|([1-9]\d))\d{7}|M\d{9}|[A-Z]{3}\d{7})-(20[2-9][0-9]|2[1-9][0-9]{2}|[3-9][0-9]{3})(0[1-9]|1[0-2])(0[1-9]|[1-2][0-9]|3[0-1])-([0-9A-F]{6})-?([0-9A-F]{6})-([0-9A-F]{2}))"};
constexpr std::string_view kIpKsef[] = {R"([0-9]{3}[a-zA-Z0-9]{10})"};
// The query must hold IPKSeF as a whole parameter: it follows the question mark or an ampersand,
// and its 13 characters end at an ampersand, a # or the end of the text. A fourteenth letter or
// digit makes the match fail.
constexpr std::string_view kPaymentLink[] = {
    R"((https?)://([a-zA-Z0-9][a-zA-Z0-9-]*\.)+[a-zA-Z]{2,}(:[0-9]{1,5})?(/[^\s?#]*)?\?([^#\s]*&)?IPKSeF=[0-9]{3}[a-zA-Z0-9]{10}(&[^#\s]*)?(#.*)?)"};
// At most 16 integer digits with no leading zero, then one or two decimals if there is a point.
// "0.5" and "-12.30" match; "01.00", ".5", "12." and "+1" do not.
constexpr std::string_view kAmount[] = {R"(-?([1-9]\d{0,15}|0)(\.\d{1,2})?)"};
constexpr std::string_view kDecimal6[] = {R"(-?([1-9]\d{0,15}|0)(\.\d{1,6})?)"};
// Two integer digits fewer than kDecimal6, so that 14 + 8 stays within 22 digits. A 15-digit whole
// number matches kDecimal6 but not this pattern.
constexpr std::string_view kDecimal8[] = {R"(-?([1-9]\d{0,13}|0)(\.\d{1,8})?)"};
// Four-digit year and no zone suffix: "2024-05-01Z" fails.
constexpr std::string_view kDatePattern[] = {R"(((\d{4})-(\d{2})-(\d{2})))"};

// Named arrays at namespace scope give the groups storage that lasts as long as the records using
// them.
constexpr XsdPatternGroup kEmailGroups[] = {kEmail};
constexpr XsdPatternGroup kNipGroups[] = {kNip};
constexpr XsdPatternGroup kInternalIdGroups[] = {kInternalId};
constexpr XsdPatternGroup kEuVatNumberGroups[] = {kEuVatNumber};
constexpr XsdPatternGroup kSwiftGroups[] = {kSwift};
constexpr XsdPatternGroup kRegonGroups[] = {kRegon};
constexpr XsdPatternGroup kKrsGroups[] = {kKrs};
constexpr XsdPatternGroup kKsefNumberGroups[] = {kKsefNumber};
constexpr XsdPatternGroup kIpKsefGroups[] = {kIpKsef};
constexpr XsdPatternGroup kPaymentLinkGroups[] = {kPaymentLink};
constexpr XsdPatternGroup kAmountGroups[] = {kAmount};
constexpr XsdPatternGroup kDecimal6Groups[] = {kDecimal6};
constexpr XsdPatternGroup kDecimal8Groups[] = {kDecimal8};
constexpr XsdPatternGroup kDateGroups[] = {kDatePattern};

// Both lengths are inclusive. XML Schema normalises whitespace before it counts, so under collapse
// a text of spaces has length 0 and fails a minimum of 1. Designated initialisers must keep the
// member order of XsdFacets.
constexpr XsdFacets text(std::uint32_t min, std::uint32_t max, XmlWhitespaceMode whitespace = kCollapse) {
  return XsdFacets{.min_length = min, .max_length = max, .whitespace = whitespace, .value_kind = kString};
}

// The upper bound is shared and inclusive: 2050-01-01 passes, 2050-01-02 does not.
constexpr XsdFacets date_from(std::string_view min) {
  return XsdFacets{.pattern_groups = kDateGroups,
                   .min_inclusive = min,
                   .max_inclusive = "2050-01-01",
                   .whitespace = kCollapse,
                   .value_kind = kDate};
}

}  // namespace

// A const object at namespace scope is local to its source file by default; the extern
// declarations in the included header give these external linkage.
constinit const XsdFacets FA3_TEXT_256 = text(1, 256);
constinit const XsdFacets FA3_TEXT_0_256 = text(0, 256);
constinit const XsdFacets FA3_TEXT_512 = text(1, 512);
constinit const XsdFacets FA3_TEXT_50 = text(1, 50);
// Replace turns tabs and line breaks into spaces but keeps runs and edges: "a", two spaces, "b"
// counts 4 here and 3 under FA3_TEXT_50.
constinit const XsdFacets FA3_TEXT_50_REPLACE = text(1, 50, kReplace);
constinit const XsdFacets FA3_TEXT_32 = text(1, 32);
constinit const XsdFacets FA3_TEXT_20 = text(1, 20);
constinit const XsdFacets FA3_TEXT_16 = text(1, 16);
constinit const XsdFacets FA3_TEXT_13 = text(1, 13);
constinit const XsdFacets FA3_BDO = text(1, 9);
constinit const XsdFacets FA3_TEXT_3500 = text(1, 3500, kPreserve);
constinit const XsdFacets FA3_BANK_ACCOUNT = text(10, 34, kPreserve);
constinit const XsdFacets FA3_EMAIL{
    .min_length = 3, .max_length = 255, .pattern_groups = kEmailGroups, .whitespace = kCollapse, .value_kind = kString};
// No length facet is needed, since the pattern fixes the length. Under preserve a leading or
// trailing space stays and breaks the match.
constinit const XsdFacets FA3_NIP{.pattern_groups = kNipGroups, .whitespace = kPreserve, .value_kind = kString};
constinit const XsdFacets FA3_INTERNAL_ID{.min_length = 1,
                                          .max_length = 20,
                                          .pattern_groups = kInternalIdGroups,
                                          .whitespace = kCollapse,
                                          .value_kind = kString};
constinit const XsdFacets FA3_EU_VAT_NUMBER{
    .pattern_groups = kEuVatNumberGroups, .whitespace = kPreserve, .value_kind = kString};
constinit const XsdFacets FA3_SWIFT{.pattern_groups = kSwiftGroups, .whitespace = kPreserve, .value_kind = kString};
constinit const XsdFacets FA3_REGON{.pattern_groups = kRegonGroups, .whitespace = kPreserve, .value_kind = kString};
constinit const XsdFacets FA3_KRS{.pattern_groups = kKrsGroups, .whitespace = kPreserve, .value_kind = kString};
constinit const XsdFacets FA3_KSEF_NUMBER{
    .pattern_groups = kKsefNumberGroups, .whitespace = kCollapse, .value_kind = kString};
constinit const XsdFacets FA3_IPKSEF{.min_length = 1,
                                     .max_length = 13,
                                     .pattern_groups = kIpKsefGroups,
                                     .whitespace = kCollapse,
                                     .value_kind = kString};
// The pattern sets no overall length, so max_length is what bounds the link.
constinit const XsdFacets FA3_PAYMENT_LINK{.min_length = 1,
                                           .max_length = 512,
                                           .pattern_groups = kPaymentLinkGroups,
                                           .whitespace = kCollapse,
                                           .value_kind = kString};

// Membership of the code list is not tested here. Replace does not trim, so " PL" keeps its space
// and the exact parsers reject it.
constinit const XsdFacets FA3_ISO_CODE{.whitespace = kReplace, .value_kind = kString};
constinit const XsdFacets FA3_NUMERIC_CODE{.whitespace = kCollapse, .value_kind = kDecimal};
constinit const XsdFacets FA3_DATE_TIME{.min_inclusive = "2021-10-01T00:00:00Z",
                                        .max_inclusive = "2050-01-01T23:59:59Z",
                                        .whitespace = kCollapse,
                                        .value_kind = XsdValueKind::DateTime};
constinit const XsdFacets FA3_CREATION_DATE_TIME{.min_inclusive = "2025-09-01T00:00:00Z",
                                                 .max_inclusive = "2050-01-01T23:59:59Z",
                                                 .whitespace = kCollapse,
                                                 .value_kind = XsdValueKind::DateTime};
constinit const XsdFacets FA3_FIXED_TEXT{.whitespace = kPreserve, .value_kind = kString};

// The counts agree with the pattern, 16 + 2 = 18. The pattern also rejects spellings that the
// counts alone accept, such as "007.5".
constinit const XsdFacets FA3_AMOUNT{.total_digits = 18,
                                     .fraction_digits = 2,
                                     .pattern_groups = kAmountGroups,
                                     .whitespace = kCollapse,
                                     .value_kind = kDecimal};
constinit const XsdFacets FA3_DECIMAL_6{.total_digits = 22,
                                        .fraction_digits = 6,
                                        .pattern_groups = kDecimal6Groups,
                                        .whitespace = kCollapse,
                                        .value_kind = kDecimal};
constinit const XsdFacets FA3_DECIMAL_8{.total_digits = 22,
                                        .fraction_digits = 8,
                                        .pattern_groups = kDecimal8Groups,
                                        .whitespace = kCollapse,
                                        .value_kind = kDecimal};
// Nine digits are just enough for "100.000000"; a seventh decimal fails.
constinit const XsdFacets FA3_PERCENT{.total_digits = 9,
                                      .fraction_digits = 6,
                                      .min_inclusive = "0",
                                      .max_inclusive = "100",
                                      .whitespace = kCollapse,
                                      .value_kind = kDecimal};
// Both lower bounds apply and the exclusive one is stricter, so 0 fails and 1 is the smallest
// whole number. Fourteen digits fit the std::int64_t line numbers of the model.
constinit const XsdFacets FA3_LINE_NUMBER{.total_digits = 14,
                                          .min_inclusive = "0",
                                          .min_exclusive = "0",
                                          .whitespace = kCollapse,
                                          .value_kind = kDecimal};

// The date sets differ only in the first day allowed: 2016-06-30 fails FA3_DATE_2016 and passes
// the other two.
constinit const XsdFacets FA3_DATE = date_from("2006-01-01");
constinit const XsdFacets FA3_DATE_2016 = date_from("2016-07-01");
constinit const XsdFacets FA3_DATE_1990 = date_from("1990-01-01");

}  // namespace vestrano::invoice_xml::fa3
