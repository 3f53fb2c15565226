#pragma once
// The invoice metadata query: the filter written as the query body, the page
// of invoice metadata that comes back, and the KSeF enumerations they use.
// Optional keys are tri-state (absent, null, value) both ways.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json/shared_records.hpp"
#include "platforms/ksef/api/client.hpp"
#include "platforms/ksef/api/records.hpp"

namespace vestrano::ksef {

enum class KsefSubjectType { Subject1, Subject2, Subject3, SubjectAuthorized };
JSON_ENUM(KsefSubjectType, (Subject1, "Subject1"), (Subject2, "Subject2"), (Subject3, "Subject3"),
          (SubjectAuthorized, "SubjectAuthorized"))

enum class KsefDateType { Issue, Invoicing, PermanentStorage };
JSON_ENUM(KsefDateType, (Issue, "Issue"), (Invoicing, "Invoicing"), (PermanentStorage, "PermanentStorage"))

enum class KsefAmountType { Brutto, Netto, Vat };
JSON_ENUM(KsefAmountType, (Brutto, "Brutto"), (Netto, "Netto"), (Vat, "Vat"))

enum class KsefBuyerIdentifierType { Nip, VatUe, Other, None };
JSON_ENUM(KsefBuyerIdentifierType, (Nip, "Nip"), (VatUe, "VatUe"), (Other, "Other"), (None, "None"))

enum class KsefThirdSubjectIdentifierType { Nip, InternalId, VatUe, Other, None };
JSON_ENUM(KsefThirdSubjectIdentifierType, (Nip, "Nip"), (InternalId, "InternalId"), (VatUe, "VatUe"),
          (Other, "Other"), (None, "None"))

enum class KsefFormType { FA, PEF, FA_RR };
JSON_ENUM(KsefFormType, (FA, "FA"), (PEF, "PEF"), (FA_RR, "FA_RR"))

// The KSeF-side order of invoice kinds; matched to InvoiceType by name.
enum class KsefInvoiceType { Vat, Zal, Kor, Roz, Upr, KorZal, KorRoz, VatPef, VatPefSp, KorPef, VatRr, KorVatRr };
JSON_ENUM(KsefInvoiceType, (Vat, "Vat"), (Zal, "Zal"), (Kor, "Kor"), (Roz, "Roz"), (Upr, "Upr"), (KorZal, "KorZal"),
          (KorRoz, "KorRoz"), (VatPef, "VatPef"), (VatPefSp, "VatPefSp"), (KorPef, "KorPef"), (VatRr, "VatRr"),
          (KorVatRr, "KorVatRr"))

std::optional<InvoiceType> to_invoice_type(KsefInvoiceType type);

// One of the 187 currency codes a filter may name (written only).
struct KsefCurrencyCode {
  std::size_t index = 0;
  static std::optional<KsefCurrencyCode> from_code(std::string_view code);
  static std::size_t count();
  std::string_view code() const;
  friend bool operator==(const KsefCurrencyCode&, const KsefCurrencyCode&) = default;
};

// A calendar date "YYYY-MM-DD".
struct KsefDate {
  std::chrono::year_month_day value{};
  friend bool operator==(const KsefDate&, const KsefDate&) = default;
};

// A UTC instant as KSeF date-time text: "Z", and a fraction only when there is one.
KsefDateTime ksef_date_time(UtcTime t);

struct KsefDateRangeFilter {
  KsefDateType dateType{};
  KsefDateTime from;
  json::Tri<KsefDateTime> to;
  json::Tri<bool> restrictToPermanentStorageHwmDate;
};
JSON_RECORD(KsefDateRangeFilter, dateType, from, to, restrictToPermanentStorageHwmDate)

struct KsefAmountFilter {
  KsefAmountType type{};
  json::Tri<double> from;
  json::Tri<double> to;
};
JSON_RECORD(KsefAmountFilter, type, from, to)

struct KsefBuyerIdentifierFilter {
  KsefBuyerIdentifierType type{};
  json::Tri<std::string> value;
};
JSON_RECORD(KsefBuyerIdentifierFilter, type, value)

struct KsefQueryFilters {
  KsefSubjectType subjectType{};
  KsefDateRangeFilter dateRange;
  json::Tri<std::string> ksefNumber;
  json::Tri<std::string> invoiceNumber;
  json::Tri<KsefAmountFilter> amount;
  json::Tri<std::string> sellerNip;
  json::Tri<KsefBuyerIdentifierFilter> buyerIdentifier;
  json::Tri<std::vector<KsefCurrencyCode>> currencyCodes;
  json::Tri<KsefInvoicingMode> invoicingMode;
  json::Tri<bool> isSelfInvoicing;
  json::Tri<KsefFormType> formType;
  json::Tri<std::vector<KsefInvoiceType>> invoiceTypes;
  json::Tri<bool> hasAttachment;
};
JSON_RECORD(KsefQueryFilters, subjectType, dateRange, ksefNumber, invoiceNumber, amount, sellerNip, buyerIdentifier,
            currencyCodes, invoicingMode, isSelfInvoicing, formType, invoiceTypes, hasAttachment)

struct KsefInvoiceMetadataSeller {
  std::string nip;
  json::Tri<std::string> name;
};
JSON_RECORD(KsefInvoiceMetadataSeller, nip, name)

struct KsefInvoiceMetadataBuyerIdentifier {
  KsefBuyerIdentifierType type{};
  json::Tri<std::string> value;
};
JSON_RECORD(KsefInvoiceMetadataBuyerIdentifier, type, value)

struct KsefInvoiceMetadataBuyer {
  KsefInvoiceMetadataBuyerIdentifier identifier;
  json::Tri<std::string> name;
};
JSON_RECORD(KsefInvoiceMetadataBuyer, identifier, name)

struct KsefInvoiceMetadataThirdSubjectIdentifier {
  KsefThirdSubjectIdentifierType type{};
  json::Tri<std::string> value;
};
JSON_RECORD(KsefInvoiceMetadataThirdSubjectIdentifier, type, value)

struct KsefInvoiceMetadataThirdSubject {
  KsefInvoiceMetadataThirdSubjectIdentifier identifier;
  json::Tri<std::string> name;
  std::int32_t role = 0;
};
JSON_RECORD(KsefInvoiceMetadataThirdSubject, identifier, name, role)

struct KsefInvoiceMetadataAuthorizedSubject {
  std::string nip;
  json::Tri<std::string> name;
  std::int32_t role = 0;
};
JSON_RECORD(KsefInvoiceMetadataAuthorizedSubject, nip, name, role)

struct KsefInvoiceMetadata {
  std::string ksefNumber;
  std::string invoiceNumber;
  KsefDate issueDate;
  KsefDateTime invoicingDate;
  KsefDateTime acquisitionDate;
  KsefDateTime permanentStorageDate;
  KsefInvoiceMetadataSeller seller;
  KsefInvoiceMetadataBuyer buyer;
  double netAmount = 0;
  double grossAmount = 0;
  double vatAmount = 0;
  std::string currency;
  KsefInvoicingMode invoicingMode{};
  KsefInvoiceType invoiceType{};
  KsefFormCode formCode;
  bool isSelfInvoicing = false;
  bool hasAttachment = false;
  KsefBytes invoiceHash;
  json::Tri<KsefBytes> hashOfCorrectedInvoice;
  json::Tri<std::vector<KsefInvoiceMetadataThirdSubject>> thirdSubjects;
  json::Tri<KsefInvoiceMetadataAuthorizedSubject> authorizedSubject;
};
JSON_RECORD(KsefInvoiceMetadata, ksefNumber, invoiceNumber, issueDate, invoicingDate, acquisitionDate,
            permanentStorageDate, seller, buyer, netAmount, grossAmount, vatAmount, currency, invoicingMode,
            invoiceType, formCode, isSelfInvoicing, hasAttachment, invoiceHash, hashOfCorrectedInvoice,
            thirdSubjects, authorizedSubject)

struct KsefQueryInvoicesMetadataResponse {
  bool hasMore = false;
  bool isTruncated = false;
  json::Tri<KsefDateTime> permanentStorageHwmDate;
  std::vector<KsefInvoiceMetadata> invoices;
};
JSON_RECORD(KsefQueryInvoicesMetadataResponse, hasMore, isTruncated, permanentStorageHwmDate, invoices)

std::string write_ksef_query_filters(const KsefQueryFilters& filters);
json::JsonResult<KsefQueryInvoicesMetadataResponse> read_ksef_metadata_page(std::string_view text);

struct KsefMetadataPage {
  std::optional<std::string> sort_order;  // "Asc" or "Desc"
  std::optional<int> offset;
  std::optional<int> size;
};
Task<KsefClientResult<KsefQueryInvoicesMetadataResponse>> query_ksef_invoice_metadata(
    const KsefApiClient& client, const KsefQueryFilters& filters, const KsefMetadataPage& page);

}  // namespace vestrano::ksef

namespace vestrano::json {

template <>
struct Codec<ksef::KsefCurrencyCode> {
  static constexpr std::string_view kExpected = "a currency code";
  static bool read(Reader& r, ksef::KsefCurrencyCode& out);
  static void write(Writer& w, const ksef::KsefCurrencyCode& value);
};

template <>
struct Codec<ksef::KsefDate> {
  static constexpr std::string_view kExpected = "a date YYYY-MM-DD";
  static bool read(Reader& r, ksef::KsefDate& out);
  static void write(Writer& w, const ksef::KsefDate& value);
};

}  // namespace vestrano::json
