/*
 * Turns draft lines into one summary row per VAT group and a gross total, in two passes. The first
 * pass resolves a line's rate and adds its value to the bucket of the same group and percentage,
 * with net-based and gross-based values summed apart. The second walks the VAT groups, derives the
 * VAT of their buckets and merges them into a row. Sums, products and quotients go through the
 * checked helpers, which invoice issuing uses too, so an amount out of range ends the calculation
 * with an error and no partial totals.
 */
#include "orchestrators/invoices/draft_totals.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"

namespace vestrano::invoices {

namespace {

using invoice_xml::drafts::DraftBasis;
using invoice_xml::drafts::DraftDecimal;
using invoice_xml::drafts::Fa3DraftVatRow;
using invoice_xml::drafts::Fa3VatGroup;

AppError out_of_range() { return AppError::fixed("kwota poza zakresem"); }

struct RateCode {
  std::string_view text;
  Fa3VatGroup group;
  int percent;  // -1: none
};
// Matched by exact text, so another spelling of a rate is reported as unknown. Rates can share a
// group, as 23 and 22 do, which is why buckets are keyed by percentage as well. A code with -1
// leads to a row without a VAT amount, not to a VAT of zero.
constexpr std::array<RateCode, 14> kRates = {{
    {"23", Fa3VatGroup::Basic, 23},
    {"22", Fa3VatGroup::Basic, 22},
    {"8", Fa3VatGroup::Reduced1, 8},
    {"7", Fa3VatGroup::Reduced1, 7},
    {"5", Fa3VatGroup::Reduced2, 5},
    {"4", Fa3VatGroup::Taxi, 4},
    {"3", Fa3VatGroup::Taxi, 3},
    {"0 KR", Fa3VatGroup::ZeroKr, -1},
    {"0 WDT", Fa3VatGroup::ZeroWdt, -1},
    {"0 EX", Fa3VatGroup::ZeroEx, -1},
    {"zw", Fa3VatGroup::Exempt, -1},
    {"np I", Fa3VatGroup::OutsideTerritory, -1},
    {"np II", Fa3VatGroup::Services100, -1},
    {"oo", Fa3VatGroup::ReverseCharge, -1},
}};

struct Bucket {
  Fa3VatGroup group;
  std::optional<Decimal> percent;
  Decimal net_based;
  Decimal gross_based;
};

// VAT amounts are kept with exactly two decimal places (23.00, not 23).
Result<Decimal> round2(const Decimal& value) {
  if (auto v = value.rescale(2, Rounding::HalfAwayFromZero)) return *v;
  return fail(out_of_range());
}

// Oss is left out although its lines carry a percentage: such a row has VAT in the invoice
// currency but none in PLN.
bool has_pln_row(Fa3VatGroup group) {
  return group == Fa3VatGroup::Basic || group == Fa3VatGroup::Reduced1 || group == Fa3VatGroup::Reduced2 ||
         group == Fa3VatGroup::Taxi;
}

}  // namespace

Result<Decimal> checked_decimal_add(const Decimal& a, const Decimal& b) {
  if (auto v = a.checked_add(b)) return *v;
  return fail(out_of_range());
}
Result<Decimal> checked_decimal_mul(const Decimal& a, const Decimal& b) {
  if (auto v = a.checked_mul(b)) return *v;
  return fail(out_of_range());
}
Result<Decimal> checked_decimal_div(const Decimal& a, const Decimal& b) {
  if (auto v = a.checked_div(b)) return *v;
  return fail(out_of_range());
}

Result<InvoiceDraftTotals> compute_invoice_draft_totals(std::string_view currency,
                                                        const std::vector<invoice_xml::drafts::Fa3DraftLine>& lines,
                                                        std::optional<Decimal> exchange_rate) {
  std::vector<Bucket> buckets;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    const auto position = static_cast<std::int64_t>(i + 1);
    Fa3VatGroup group = Fa3VatGroup::Oss;
    std::optional<Decimal> percent;
    if (line.ossRate) {
      percent = line.ossRate->value;
    } else if (!line.rate) {
      return fail(err::code_with_detail_error(err::invoice_line_rate_missing, {{"position", position}}));
    } else {
      const auto* code = std::find_if(kRates.begin(), kRates.end(), [&](const RateCode& r) {
        return r.text == *line.rate;
      });
      if (code == kRates.end())
        return fail(err::code_with_detail_error(err::invoice_line_rate_unknown,
                                                {{"position", position}, {"rate", *line.rate}}));
      group = code->group;
      if (code->percent >= 0) percent = Decimal::from_int(code->percent);
    }
    if (!line.value)
      return fail(err::code_with_detail_error(err::invoice_line_value_missing, {{"position", position}}));
    // A line with before set states the position as it was, so it is subtracted. A net correction
    // from 100 to 80 at 23% sums to -20 and gives VAT of -4.60.
    const Decimal value = line.before ? -line.value->value : line.value->value;
    auto bucket = std::find_if(buckets.begin(), buckets.end(), [&](const Bucket& b) {
      return b.group == group && b.percent == percent;
    });
    // Inserting may move the vector's storage, so the iterator is taken anew from the result. The
    // reference below stays valid because nothing is inserted before the sum is written.
    if (bucket == buckets.end()) bucket = buckets.insert(buckets.end(), Bucket{group, percent, {}, {}});
    auto& sum = line.basis == DraftBasis::Gross ? bucket->gross_based : bucket->net_based;
    auto added = checked_decimal_add(sum, value);
    if (!added) return fail(std::move(added.error()));
    sum = *added;
  }

  const bool rate_applies = exchange_rate && currency != "PLN";
  const Decimal hundred = Decimal::from_int(100);
  InvoiceDraftTotals totals;
  Decimal gross;
  for (auto group : json::enum_values<Fa3VatGroup>()) {
    Decimal net;
    std::optional<Decimal> vat;
    // Tracks presence rather than a nonzero sum: a group whose lines cancel out still gets its
    // row.
    bool any = false;
    for (const auto& b : buckets) {
      if (b.group != group) continue;
      any = true;
      if (b.percent) {
        auto from_net = checked_decimal_mul(b.net_based, *b.percent);
        if (!from_net) return fail(std::move(from_net.error()));
        auto vat_net = checked_decimal_div(*from_net, hundred);
        if (!vat_net) return fail(std::move(vat_net.error()));
        auto from_gross = checked_decimal_mul(b.gross_based, *b.percent);
        if (!from_gross) return fail(std::move(from_gross.error()));
        auto divisor = checked_decimal_add(hundred, *b.percent);
        if (!divisor) return fail(std::move(divisor.error()));
        auto vat_gross = checked_decimal_div(*from_gross, *divisor);
        if (!vat_gross) return fail(std::move(vat_gross.error()));
        auto vat_from_net = round2(*vat_net);
        if (!vat_from_net) return fail(std::move(vat_from_net.error()));
        auto vat_from_gross = round2(*vat_gross);
        if (!vat_from_gross) return fail(std::move(vat_from_gross.error()));
        // The net is what remains after the rounded VAT, so both add up to the gross exactly:
        // 10.00 gross at 23% gives 230 / 123 = 1.8699, hence VAT 1.87 and net 8.13.
        auto gross_net = checked_decimal_add(b.gross_based, -*vat_from_gross);
        if (!gross_net) return fail(std::move(gross_net.error()));
        auto bucket_net = checked_decimal_add(b.net_based, *gross_net);
        if (!bucket_net) return fail(std::move(bucket_net.error()));
        auto bucket_vat = checked_decimal_add(*vat_from_net, *vat_from_gross);
        if (!bucket_vat) return fail(std::move(bucket_vat.error()));
        auto group_net = checked_decimal_add(net, *bucket_net);
        if (!group_net) return fail(std::move(group_net.error()));
        auto group_vat = checked_decimal_add(vat.value_or(Decimal{}), *bucket_vat);
        if (!group_vat) return fail(std::move(group_vat.error()));
        net = *group_net;
        vat = *group_vat;
      } else {
        // Without a percentage no VAT is taken out of the gross, so both sums count as net.
        auto bucket_net = checked_decimal_add(b.net_based, b.gross_based);
        if (!bucket_net) return fail(std::move(bucket_net.error()));
        auto group_net = checked_decimal_add(net, *bucket_net);
        if (!group_net) return fail(std::move(group_net.error()));
        net = *group_net;
      }
    }
    if (!any) continue;
    auto with_vat = checked_decimal_add(net, vat.value_or(Decimal{}));
    if (!with_vat) return fail(std::move(with_vat.error()));
    auto new_gross = checked_decimal_add(gross, *with_vat);
    if (!new_gross) return fail(std::move(new_gross.error()));
    gross = *new_gross;
    std::optional<DraftDecimal> vat_pln;
    if (rate_applies && vat && has_pln_row(group)) {
      // Converts the group's VAT after its buckets were rounded, then rounds again: 23.00 at a
      // rate of 4.3215 is 99.3945, stored as 99.39.
      auto pln = checked_decimal_mul(*vat, *exchange_rate);
      if (!pln) return fail(std::move(pln.error()));
      auto rounded = round2(*pln);
      if (!rounded) return fail(std::move(rounded.error()));
      vat_pln = DraftDecimal{*rounded};
    }
    totals.vat.push_back(Fa3DraftVatRow{group, DraftDecimal{net},
                                        vat ? std::optional(DraftDecimal{*vat}) : std::nullopt, vat_pln});
  }
  totals.gross = DraftDecimal{gross};
  return totals;
}

}  // namespace vestrano::invoices
