#include "platforms/ksef/api/metadata.hpp"

#include <array>
#include <cmath>

namespace vestrano::ksef {

namespace {

// Member order of the currency enumeration: ISO 4217 alphabetic codes and the
// non-ISO GGP, IMP, JEP and CNH, then five later codes out of order.
constexpr std::array<std::string_view, 187> kCurrencyCodes{
    "AED", "AFN", "ALL", "AMD", "ANG", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD",
    "BDT", "BGN", "BHD", "BIF", "BMD", "BND", "BOB", "BOV", "BRL", "BSD", "BTN", "BWP",
    "BYN", "BZD", "CAD", "CDF", "CHE", "CHF", "CHW", "CLF", "CLP", "CNY", "COP", "COU",
    "CRC", "CUC", "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD", "EGP", "ERN", "ETB",
    "EUR", "FJD", "FKP", "GBP", "GEL", "GGP", "GHS", "GIP", "GMD", "GNF", "GTQ", "GYD",
    "HKD", "HNL", "HRK", "HTG", "HUF", "IDR", "ILS", "IMP", "INR", "IQD", "IRR", "ISK",
    "JEP", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KMF", "KPW", "KRW", "KWD", "KYD",
    "KZT", "LAK", "LBP", "LKR", "LRD", "LSL", "LYD", "MAD", "MDL", "MGA", "MKD", "MMK",
    "MNT", "MOP", "MRU", "MUR", "MVR", "MWK", "MXN", "MXV", "MYR", "MZN", "NAD", "NGN",
    "NIO", "NOK", "NPR", "NZD", "OMR", "PAB", "PEN", "PGK", "PHP", "PKR", "PLN", "PYG",
    "QAR", "RON", "RSD", "RUB", "RWF", "SAR", "SBD", "SCR", "SDG", "SEK", "SGD", "SHP",
    "SLL", "SOS", "SRD", "SSP", "STN", "SVC", "SYP", "SZL", "THB", "TJS", "TMT", "TND",
    "TOP", "TRY", "TTD", "TWD", "TZS", "UAH", "UGX", "USD", "USN", "UYI", "UYU", "UYW",
    "UZS", "VES", "VND", "VUV", "WST", "XAF", "XAG", "XAU", "XBA", "XBB", "XBC", "XBD",
    "XCD", "XCG", "XDR", "XOF", "XPD", "XPF", "XPT", "XSU", "XUA", "XXX", "YER", "ZAR",
    "ZMW", "ZWL", "CNH", "VED", "XTS", "ZWG", "SLE",
};

}  // namespace

std::optional<KsefCurrencyCode> KsefCurrencyCode::from_code(std::string_view code) {
  for (std::size_t i = 0; i < kCurrencyCodes.size(); ++i)
    if (kCurrencyCodes[i] == code) return KsefCurrencyCode{i};
  return std::nullopt;
}

std::string_view KsefCurrencyCode::code() const { return kCurrencyCodes.at(index); }

std::size_t KsefCurrencyCode::count() { return kCurrencyCodes.size(); }

KsefDateTime ksef_date_time(UtcTime t) {
  std::string text = format_rfc3339(t);
  if (text.ends_with("+00:00")) text.replace(text.size() - 6, 6, "Z");
  return KsefDateTime{t, std::move(text)};
}

std::string write_ksef_query_filters(const KsefQueryFilters& filters) { return json::write_text(filters); }

json::JsonResult<KsefQueryInvoicesMetadataResponse> read_ksef_metadata_page(std::string_view text) {
  return json::read<KsefQueryInvoicesMetadataResponse>(text);
}

std::optional<InvoiceType> to_invoice_type(KsefInvoiceType type) {
  return json::enum_from_text<InvoiceType>(json::enum_text(type));
}

Task<KsefClientResult<KsefQueryInvoicesMetadataResponse>> query_ksef_invoice_metadata(
    const KsefApiClient& client, const KsefQueryFilters& filters, const KsefMetadataPage& page) {
  KsefRequest request{"POST", "/invoices/query/metadata", std::string(kAcceptJson), {},
                      KsefJsonBody{write_ksef_query_filters(filters)}};
  if (page.sort_order) request.query.emplace_back("sortOrder", *page.sort_order);
  if (page.offset) request.query.emplace_back("pageOffset", std::to_string(*page.offset));
  if (page.size) request.query.emplace_back("pageSize", std::to_string(*page.size));
  auto sent = co_await send_ksef_authorized_request(client, request);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  auto checked = map_ksef_http_error(request.path, std::move(*sent));
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  co_return decode_ksef_json_response<KsefQueryInvoicesMetadataResponse>(request.path, *checked);
}

}  // namespace vestrano::ksef

namespace vestrano::json {

bool Codec<ksef::KsefCurrencyCode>::read(Reader& r, ksef::KsefCurrencyCode& out) {
  std::string_view text;
  if (!r.read_string(text, kExpected)) return false;
  auto code = ksef::KsefCurrencyCode::from_code(text);
  if (!code) return r.fail_invalid_value(Reader::describe_string(text), kExpected);
  out = *code;
  return true;
}

void Codec<ksef::KsefCurrencyCode>::write(Writer& w, const ksef::KsefCurrencyCode& value) { w.string(value.code()); }

bool Codec<ksef::KsefDate>::read(Reader& r, ksef::KsefDate& out) {
  std::string_view text;
  if (!r.read_string(text, kExpected)) return false;
  auto digits = [&](std::size_t at, std::size_t n, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  const bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-' && digits(0, 4, y) && digits(5, 2, m) &&
                      digits(8, 2, d);
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                         std::chrono::day(static_cast<unsigned>(d))};
  if (!shaped || !date.ok()) return r.fail_invalid_value(Reader::describe_string(text), kExpected);
  out.value = date;
  return true;
}

void Codec<ksef::KsefDate>::write(Writer& w, const ksef::KsefDate& value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(value.value.year()),
                static_cast<unsigned>(value.value.month()), static_cast<unsigned>(value.value.day()));
  w.string(buffer);
}

}  // namespace vestrano::json
