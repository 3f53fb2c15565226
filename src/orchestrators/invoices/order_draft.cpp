#include "orchestrators/invoices/order_draft.hpp"

#include <array>
#include <map>

#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "db/sqlite.hpp"
#include "orchestrators/invoices/draft_totals.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::invoices {

namespace {

namespace drafts = invoice_xml::drafts;
using platforms::trim_unicode;

AppError code(std::string_view c) { return err::code_error(c); }

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first `count` characters (code points) of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == count) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::string(text);
}

std::size_t char_count(std::string_view text) {
  std::size_t chars = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  return chars;
}

// The order amount in minor units as a decimal of the currency.
Decimal minor_to_decimal(std::int64_t minor, int digits) {
  const bool negative = minor < 0;
  const auto magnitude = negative ? -static_cast<unsigned __int128>(minor) : static_cast<unsigned __int128>(minor);
  return *Decimal::from_parts(negative, magnitude, static_cast<unsigned>(digits));
}

drafts::DraftDate to_draft_date(std::chrono::year_month_day day) { return drafts::DraftDate{day}; }

std::string date_text(std::chrono::year_month_day day) { return drafts::DraftDate{day}.to_string(); }

struct RateFields {
  std::optional<std::string> rate;
  std::optional<drafts::DraftDecimal> oss;
};

std::optional<RateFields> rate_fields(const OrderLineRate& rate) {
  if (const auto* fixed = std::get_if<OrderLineRateFixed>(&rate)) return RateFields{fixed->code, std::nullopt};
  if (const auto* oss = std::get_if<OrderLineRateOss>(&rate))
    return RateFields{std::nullopt, drafts::DraftDecimal{oss->percent}};
  return std::nullopt;
}

Result<drafts::DraftTaxId> buyer_tax_id(const drafts::OrderInvoiceBuyer& buyer, std::string_view country) {
  const std::string typed = buyer.taxId ? trim_unicode(*buyer.taxId) : std::string();
  if (typed.empty()) return drafts::DraftTaxId{drafts::DraftTaxIdNone{}};
  // Typed in lower case ("pl1234567890", "de123") it reads as in capitals.
  std::string t = platforms::upper_ascii(strip_spaces_and_hyphens(typed));
  if (country == "PL") {
    if (t.starts_with("PL")) t.erase(0, 2);
    if (t.size() != 10 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return fail(code(err::invoice_buyer_incomplete));
    return drafts::DraftTaxId{drafts::DraftTaxIdNip{t}};
  }
  if (t.empty()) return fail(code(err::invoice_buyer_incomplete));
  if (t.size() > 2 && ascii_letter(t[0]) && ascii_letter(t[1]))
    return drafts::DraftTaxId{drafts::DraftTaxIdVatUe{t.substr(0, 2), t.substr(2)}};
  return drafts::DraftTaxId{drafts::DraftTaxIdOther{std::string(country), t}};
}

}  // namespace

bool is_pln_code(std::string_view code) {
  return code.size() == 3 && (code[0] == 'P' || code[0] == 'p') && (code[1] == 'L' || code[1] == 'l') &&
         (code[2] == 'N' || code[2] == 'n');
}

OrderLineRate order_line_rate(std::string_view rate, const std::optional<drafts::DraftDecimal>& oss) {
  static constexpr std::array<std::string_view, 10> kFixed = {"23",    "8",     "5",    "zw",   "oo",
                                                              "0 KR",  "0 WDT", "0 EX", "np I", "np II"};
  const std::string trimmed = trim_unicode(rate);
  if (std::find(kFixed.begin(), kFixed.end(), trimmed) != kFixed.end()) return OrderLineRateFixed{trimmed};
  if (trimmed.size() == 3 && (trimmed[0] | 0x20) == 'o' && (trimmed[1] | 0x20) == 's' && (trimmed[2] | 0x20) == 's') {
    if (!oss) return OrderLineRateUnknown{};
    const Decimal p = oss->value;
    if (p <= Decimal{} || p > Decimal::from_int(100) || p.normalized().scale() > 2) return OrderLineRateUnknown{};
    return OrderLineRateOss{p};
  }
  return OrderLineRateUnknown{};
}

std::string strip_spaces_and_hyphens(std::string_view text) {
  std::string joined;
  for (const auto& piece : db::split_unicode_whitespace(text)) joined += piece;
  std::erase(joined, '-');
  return joined;
}

int currency_minor_unit_digits(std::string_view code) {
  static constexpr std::array<std::string_view, 8> kZero = {"BIF", "CLP", "ISK", "JPY", "KRW", "PYG", "UGX", "VND"};
  static constexpr std::array<std::string_view, 6> kThree = {"BHD", "IQD", "JOD", "KWD", "LYD", "TND"};
  if (std::find(kZero.begin(), kZero.end(), code) != kZero.end()) return 0;
  if (std::find(kThree.begin(), kThree.end(), code) != kThree.end()) return 3;
  return 2;
}

std::optional<std::chrono::year_month_day> local_date_of(std::string_view rfc3339) {
  auto time = parse_rfc3339(rfc3339);
  if (!time) return std::nullopt;
  auto day = drafts::DraftDate::parse(local_date(*time));
  if (!day) return std::nullopt;
  return day->value;
}

Result<drafts::InvoiceDraft> build_order_invoice_draft(std::string_view number, const records::InvoiceSeller& seller,
                                                       const drafts::OrderInvoiceBuyer& buyer,
                                                       const db::invoices::OrderForInvoice& order,
                                                       const drafts::OrderInvoiceVat& vat,
                                                       const std::optional<NbpMidRate>& rate,
                                                       std::chrono::year_month_day issue_date) {
  // 1. Currency: the home currency in any letter case is written "PLN".
  std::string currency = trim_unicode(order.currency);
  const bool pln = is_pln_code(currency);
  if (pln) currency = "PLN";
  if (!pln && !rate) return fail(code(err::invoice_exchange_rate));
  const std::optional<Decimal> mid = pln ? std::nullopt : std::optional(rate->mid);
  const int digits = currency_minor_unit_digits(currency);

  // 2.-5. The buyer.
  const std::string country = platforms::upper_ascii(trim_unicode(buyer.address.country));
  if (country.size() != 2 || !ascii_letter(country[0]) || !ascii_letter(country[1]))
    return fail(code(err::invoice_buyer_incomplete));
  std::string buyer_name = buyer.company ? trim_unicode(*buyer.company) : std::string();
  if (buyer_name.empty()) buyer_name = trim_unicode(buyer.address.name);
  if (buyer_name.empty()) return fail(code(err::invoice_buyer_incomplete));
  auto tax_id = buyer_tax_id(buyer, country);
  if (!tax_id) return fail(std::move(tax_id.error()));
  const std::string street = trim_unicode(buyer.address.street);
  const std::string postal = trim_unicode(buyer.address.postalCode);
  const std::string city = trim_unicode(buyer.address.city);
  if (street.empty() || postal.empty() || city.empty()) return fail(code(err::invoice_buyer_incomplete));

  // 6. Item lines; the last entry of an offer counts.
  std::map<std::string, const drafts::OrderInvoiceLineVat*> by_offer;
  for (const auto& entry : vat.lines) by_offer[entry.offerId] = &entry;
  const auto exchange = mid ? std::optional(drafts::DraftDecimal{*mid}) : std::nullopt;
  std::vector<drafts::Fa3DraftLine> lines;
  auto make_line = [&](std::string name, Decimal quantity, Decimal unit_price, const RateFields& fields)
      -> Result<drafts::Fa3DraftLine> {
    auto value = unit_price.checked_mul(quantity);
    if (!value) return fail(AppError::fixed("kwota poza zakresem"));
    drafts::Fa3DraftLine line;
    line.name = std::move(name);
    line.unit = "szt.";
    line.quantity = drafts::DraftDecimal{quantity};
    line.unitPrice = drafts::DraftDecimal{unit_price};
    line.value = drafts::DraftDecimal{*value};
    line.basis = drafts::DraftBasis::Gross;
    line.rate = fields.rate;
    line.ossRate = fields.oss;
    line.exchangeRate = exchange;
    return line;
  };
  for (const auto& item : order.items) {
    const auto found = by_offer.find(item.offer_id);
    if (found == by_offer.end()) return fail(code(err::invoice_vat_missing));
    const auto fields = rate_fields(order_line_rate(found->second->rate, found->second->ossPercent));
    if (!fields) return fail(code(err::invoice_vat_missing));
    auto line = make_line(first_chars(trim_unicode(item.offer_name), 512), Decimal::from_int(item.quantity),
                          minor_to_decimal(item.unit_price_minor, digits), *fields);
    if (!line) return fail(std::move(line.error()));
    if (item.sku) {
      const std::string sku = trim_unicode(*item.sku);
      const auto length = char_count(sku);
      if (length >= 1 && length <= 50) line->codes.index = sku;
    }
    lines.push_back(std::move(*line));
  }
  // 7. The delivery line.
  if (order.delivery_cost_minor > 0) {
    if (!vat.delivery) return fail(code(err::invoice_vat_missing));
    const auto fields = rate_fields(order_line_rate(vat.delivery->rate, vat.delivery->ossPercent));
    if (!fields) return fail(code(err::invoice_vat_missing));
    const std::string method = trim_unicode(order.delivery_method);
    auto line = make_line(method.empty() ? std::string("Dostawa") : first_chars("Dostawa: " + method, 512),
                          Decimal::from_int(1), minor_to_decimal(order.delivery_cost_minor, digits), *fields);
    if (!line) return fail(std::move(line.error()));
    lines.push_back(std::move(*line));
  }
  // 8.
  if (lines.empty()) return fail(AppError::fixed("zamówienie bez pozycji do faktury"));
  // 9.
  auto totals = compute_invoice_draft_totals(currency, lines, mid);
  if (!totals) return fail(std::move(totals.error()));
  // 10. Exemption.
  std::optional<drafts::DraftExemption> exemption;
  const bool any_exempt = std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.rate == "zw"; });
  if (any_exempt) {
    if (!vat.exemption) return fail(code(err::invoice_exemption_missing));
    const std::string text = trim_unicode(vat.exemption->text);
    const auto length = char_count(text);
    if (length < 1 || length > 256) return fail(code(err::invoice_exemption_missing));
    exemption = drafts::DraftExemption{vat.exemption->basis, text};
  }
  // 11.-12. Order date and reference.
  const auto order_date = local_date_of(order.ordered_at);
  std::optional<drafts::Fa3DraftTransaction> transaction;
  if (order.external_order_id && order_date) {
    const std::string external = trim_unicode(*order.external_order_id);
    if (!external.empty()) {
      drafts::Fa3DraftTransaction t;
      t.orders.push_back(drafts::DraftDocumentReference{to_draft_date(*order_date), external});
      transaction = std::move(t);
    }
  }
  // 13. The note on the rate.
  std::vector<std::string> notes;
  if (mid)
    notes.push_back("Kurs średni NBP z dnia " + date_text(rate->date) + " (tabela " + rate->table + "): 1 " +
                    currency + " = " + mid->normalized().to_string() + " PLN");
  // 14.-15. Parties.
  drafts::DraftParty seller_party;
  seller_party.taxId = drafts::DraftTaxId{drafts::DraftTaxIdNip{seller.nip}};
  seller_party.name = seller.name;
  seller_party.address = drafts::DraftAddress{seller.street, std::nullopt, seller.postalCode, seller.city, "PL",
                                              std::nullopt};
  drafts::DraftParty buyer_party;
  buyer_party.taxId = std::move(*tax_id);
  buyer_party.name = buyer_name;
  buyer_party.address = drafts::DraftAddress{street, std::nullopt, postal, city, country, std::nullopt};
  // 16. Payment.
  drafts::DraftPayment payment;
  const std::string method_text = trim_unicode(order.payment_method);
  if (!method_text.empty()) payment.methodText = method_text;
  if (order.payment_status == db::invoices::OrderPaymentStatus::Paid) {
    auto paid = order.paid_at ? local_date_of(*order.paid_at) : std::nullopt;
    if (!paid || std::chrono::sys_days(*paid) > std::chrono::sys_days(issue_date)) paid = issue_date;
    payment.paidDate = to_draft_date(*paid);
  }
  // 17. The draft.
  drafts::Fa3Draft fa3;
  fa3.kind = drafts::Fa3DraftKind::Vat;
  fa3.lines = std::move(lines);
  fa3.vat = std::move(totals->vat);
  fa3.gross = totals->gross;
  if (order_date && *order_date != issue_date) fa3.supply = drafts::DraftSupply{drafts::DraftSupplyDate{to_draft_date(*order_date)}};
  fa3.transaction = std::move(transaction);
  fa3.annotations.cashMethod = seller.cashMethod;
  fa3.annotations.reverseCharge =
      std::any_of(fa3.lines.begin(), fa3.lines.end(), [](const auto& l) { return l.rate == "oo"; });
  fa3.annotations.splitPayment = *vat.splitPayment;
  fa3.annotations.exemption = std::move(exemption);

  drafts::InvoiceDraft draft;
  draft.number = std::string(number);
  draft.issueDate = to_draft_date(issue_date);
  draft.issuePlace = seller.city;
  draft.currency = currency;
  draft.seller = std::move(seller_party);
  draft.buyer = std::move(buyer_party);
  draft.payment = std::move(payment);
  draft.notes = std::move(notes);
  draft.format = drafts::InvoiceDraftFormat{drafts::InvoiceDraftFa3{std::move(fa3)}};
  return draft;
}

}  // namespace vestrano::invoices
