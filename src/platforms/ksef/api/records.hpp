/*
 * Defines the plain structs exchanged with KSeF as JSON and the codecs for their special fields. A
 * JSON_RECORD or JSON_ENUM line after each struct or enum lists its members or values for JSON, so
 * the two have to change together. Date-times and binary fields use KsefDateTime and KsefBytes,
 * whose Codec specialisations at the end refuse malformed text while reading. Members in
 * std::optional are those a reply may lack, and callers must test them before use.
 */
#pragma once
// The JSON records of the KSeF API (version 2): authentication, error bodies,
// public-key certificates, online sessions, invoice status and UPO pages.
//
// Replies are read strictly (unknown keys skipped, repeated or missing
// required keys refused); request bodies are written compactly in record
// order. Date-times keep the UTC offset they came with; byte fields are
// standard base64, written padded and read with or without padding.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/time.hpp"

namespace vestrano::ksef {

// An RFC 3339 date-time with its UTC offset as received.
struct KsefDateTime {
  // The instant parsed from text. The two are set together by parse_ksef_date_time, so changing
  // one alone makes them disagree.
  UtcTime utc{};
  // Kept verbatim because this is what gets written: a value read with +02:00 goes out with
  // +02:00, not as its UTC equivalent.
  std::string text;
  // Compares the text as well as the instant: 10:00+02:00 and 08:00Z are the same moment but
  // unequal here. Compare utc alone to compare moments.
  friend bool operator==(const KsefDateTime&, const KsefDateTime&) = default;
};

// Bytes carried as standard base64.
struct KsefBytes {
  // Holds decoded bytes, not base64 text. The codec encodes on writing, so text that is already
  // base64 would be encoded twice.
  std::string bytes;
  friend bool operator==(const KsefBytes&, const KsefBytes&) = default;
};

// Reads RFC 3339 with "Z" or a numeric offset below 24 hours.
std::optional<KsefDateTime> parse_ksef_date_time(std::string_view text);
// Standard base64 with or without "=" padding; zero unused bits required.
std::optional<std::string> decode_ksef_base64(std::string_view text);

// --- authentication (replies) ---------------------------------------------

struct KsefAuthenticationChallengeResponse {
  std::string challenge;
  KsefDateTime timestamp;
  // Sixty-four bits wide, because a count of milliseconds outgrows a signed 32-bit integer after
  // about 25 days.
  std::int64_t timestampMs = 0;
  std::string clientIp;
};
JSON_RECORD(KsefAuthenticationChallengeResponse, challenge, timestamp, timestampMs, clientIp)

struct KsefTokenInfo {
  std::string token;
  KsefDateTime validUntil;
};
JSON_RECORD(KsefTokenInfo, token, validUntil)

struct KsefAuthenticationInitResponse {
  std::string referenceNumber;
  KsefTokenInfo authenticationToken;
};
JSON_RECORD(KsefAuthenticationInitResponse, referenceNumber, authenticationToken)

struct KsefStatusInfo {
  std::int32_t code = 0;
  std::string description;
  std::optional<std::vector<std::string>> details;
};
JSON_RECORD(KsefStatusInfo, code, description, details)

enum class KsefAuthenticationMethodCategory { XadesSignature, NationalNode, Token, Other };
// The quoted strings are what travels in JSON; an enumerator added above needs its own pair here
// to have one.
JSON_ENUM(KsefAuthenticationMethodCategory, (XadesSignature, "XadesSignature"), (NationalNode, "NationalNode"),
          (Token, "Token"), (Other, "Other"))

enum class KsefAuthenticationMethod {
  Token,
  TrustedProfile,
  InternalCertificate,
  QualifiedSignature,
  QualifiedSeal,
  PersonalSignature,
  PeppolSignature
};
JSON_ENUM(KsefAuthenticationMethod, (Token, "Token"), (TrustedProfile, "TrustedProfile"),
          (InternalCertificate, "InternalCertificate"), (QualifiedSignature, "QualifiedSignature"),
          (QualifiedSeal, "QualifiedSeal"), (PersonalSignature, "PersonalSignature"),
          (PeppolSignature, "PeppolSignature"))

struct KsefAuthenticationMethodInfo {
  // Value-initialised, so a record that was not read from a reply already says XadesSignature, the
  // enumerator with value zero.
  KsefAuthenticationMethodCategory category{};
  std::string code;
  std::string displayName;
};
JSON_RECORD(KsefAuthenticationMethodInfo, category, code, displayName)

struct KsefAuthenticationOperationStatusResponse {
  KsefDateTime startDate;
  KsefAuthenticationMethod authenticationMethod{};
  KsefAuthenticationMethodInfo authenticationMethodInfo;
  KsefStatusInfo status;
  // Has three states: true, false and not given. Testing the optional by itself only answers
  // whether KSeF sent the key.
  std::optional<bool> isTokenRedeemed;
  std::optional<KsefDateTime> lastTokenRefreshDate;
  std::optional<KsefDateTime> refreshTokenValidUntil;
};
JSON_RECORD(KsefAuthenticationOperationStatusResponse, startDate, authenticationMethod, authenticationMethodInfo,
            status, isTokenRedeemed, lastTokenRefreshDate, refreshTokenValidUntil)

struct KsefAuthenticationTokensResponse {
  KsefTokenInfo accessToken;
  KsefTokenInfo refreshToken;
};
JSON_RECORD(KsefAuthenticationTokensResponse, accessToken, refreshToken)

struct KsefAuthenticationTokenRefreshResponse {
  KsefTokenInfo accessToken;
};
JSON_RECORD(KsefAuthenticationTokenRefreshResponse, accessToken)

// --- public-key certificates ------------------------------------------------

enum class KsefPublicKeyCertificateUsage { KsefTokenEncryption, SymmetricKeyEncryption };
JSON_ENUM(KsefPublicKeyCertificateUsage, (KsefTokenEncryption, "KsefTokenEncryption"),
          (SymmetricKeyEncryption, "SymmetricKeyEncryption"))

struct KsefPublicKeyCertificate {
  KsefBytes certificate;
  KsefBytes certificateId;
  KsefBytes publicKeyId;
  KsefDateTime validFrom;
  KsefDateTime validTo;
  // One certificate can list both usages, so pick a certificate by searching this list, not by
  // looking at its first element.
  std::vector<KsefPublicKeyCertificateUsage> usage;
};
JSON_RECORD(KsefPublicKeyCertificate, certificate, certificateId, publicKeyId, validFrom, validTo, usage)

// --- error bodies -----------------------------------------------------------

struct KsefApiError {
  std::int32_t code = 0;
  std::string description;
  std::optional<std::vector<std::string>> details;
};
JSON_RECORD(KsefApiError, code, description, details)

// --- online sessions --------------------------------------------------------

struct KsefFormCode {
  std::string systemCode;
  std::string schemaVersion;
  // Not enough to tell forms apart: the PEF invoice and its correction both carry "PEF" here and
  // differ only in systemCode.
  std::string value;
  // group_invoices_by_form_code uses this to decide which invoices share a session, so a member
  // added to the struct also takes part in the grouping.
  friend bool operator==(const KsefFormCode&, const KsefFormCode&) = default;
};
JSON_RECORD(KsefFormCode, systemCode, schemaVersion, value)

struct KsefEncryptionInfo {
  KsefBytes encryptedSymmetricKey;
  KsefBytes initializationVector;
  json::Tri<KsefBytes> publicKeyId;
};
JSON_RECORD(KsefEncryptionInfo, encryptedSymmetricKey, initializationVector, publicKeyId)

struct KsefOpenOnlineSessionRequest {
  KsefFormCode formCode;
  KsefEncryptionInfo encryption;
};
JSON_RECORD(KsefOpenOnlineSessionRequest, formCode, encryption)

struct KsefSendInvoiceRequest {
  KsefBytes invoiceHash;
  std::int64_t invoiceSize = 0;
  KsefBytes encryptedInvoiceHash;
  std::int64_t encryptedInvoiceSize = 0;
  KsefBytes encryptedInvoiceContent;
  // prepare_ksef_online_session does not fill this itself; it returns the pending invoice's flag
  // beside the request, in KsefEncryptedInvoice::offline.
  json::Opt<bool, json::OmitNone> offlineMode;
  json::Tri<KsefBytes> hashOfCorrectedInvoice;
};
JSON_RECORD(KsefSendInvoiceRequest, invoiceHash, invoiceSize, encryptedInvoiceHash, encryptedInvoiceSize,
            encryptedInvoiceContent, offlineMode, hashOfCorrectedInvoice)

struct KsefOpenOnlineSessionResponse {
  // open_ksef_online_session fails when this is empty, so a successful result has a number to
  // address the session by. KsefSendInvoiceResponse gets the same treatment.
  std::string referenceNumber;
  KsefDateTime validUntil;
};
JSON_RECORD(KsefOpenOnlineSessionResponse, referenceNumber, validUntil)

struct KsefSendInvoiceResponse {
  std::string referenceNumber;
};
JSON_RECORD(KsefSendInvoiceResponse, referenceNumber)

struct KsefUpoPageResponse {
  std::string referenceNumber;
  std::string downloadUrl;
  KsefDateTime downloadUrlExpirationDate;
};
JSON_RECORD(KsefUpoPageResponse, referenceNumber, downloadUrl, downloadUrlExpirationDate)

struct KsefUpoResponse {
  std::vector<KsefUpoPageResponse> pages;
};
JSON_RECORD(KsefUpoResponse, pages)

struct KsefSessionStatusResponse {
  KsefStatusInfo status;
  KsefDateTime dateCreated;
  KsefDateTime dateUpdated;
  std::optional<KsefDateTime> validUntil;
  std::optional<KsefUpoResponse> upo;
  // An absent count means KSeF gave none, which is not the same as zero; the two counts below
  // follow the same rule.
  std::optional<std::int32_t> invoiceCount;
  std::optional<std::int32_t> successfulInvoiceCount;
  std::optional<std::int32_t> failedInvoiceCount;
};
JSON_RECORD(KsefSessionStatusResponse, status, dateCreated, dateUpdated, validUntil, upo, invoiceCount,
            successfulInvoiceCount, failedInvoiceCount)

enum class KsefInvoicingMode { Online, Offline };
JSON_ENUM(KsefInvoicingMode, (Online, "Online"), (Offline, "Offline"))

struct KsefInvoiceStatusInfo {
  std::int32_t code = 0;
  std::string description;
  // refusal_of folds an absent list into an empty one, so a KsefRefusal no longer shows which of
  // the two KSeF sent.
  std::optional<std::vector<std::string>> details;
  // The map may be missing and so may the value behind a key, so a lookup has three things to
  // test: the map, the key and the value.
  std::optional<std::map<std::string, std::optional<std::string>>> extensions;
};
JSON_RECORD(KsefInvoiceStatusInfo, code, description, details, extensions)

struct KsefSessionInvoiceStatusResponse {
  // Serves to name an entry in the journal when it has no reference number; requests address the
  // invoice by referenceNumber.
  std::int32_t ordinalNumber = 0;
  std::optional<std::string> invoiceNumber;
  // Read it through given_ksef_number, so that an empty string counts as no number.
  std::optional<std::string> ksefNumber;
  std::string referenceNumber;
  KsefBytes invoiceHash;
  std::optional<std::string> invoiceFileName;
  std::optional<KsefDateTime> acquisitionDate;
  KsefDateTime invoicingDate;
  // Part of what makes an acceptance: without it a status with code 200 is still classified as
  // processing.
  std::optional<KsefDateTime> permanentStorageDate;
  std::optional<std::string> upoDownloadUrl;
  std::optional<KsefDateTime> upoDownloadUrlExpirationDate;
  std::optional<KsefInvoicingMode> invoicingMode;
  KsefInvoiceStatusInfo status;
};
JSON_RECORD(KsefSessionInvoiceStatusResponse, ordinalNumber, invoiceNumber, ksefNumber, referenceNumber,
            invoiceHash, invoiceFileName, acquisitionDate, invoicingDate, permanentStorageDate, upoDownloadUrl,
            upoDownloadUrlExpirationDate, invoicingMode, status)

struct KsefSessionInvoicesResponse {
  // Absent and empty both mark the last page for list_all_ksef_session_invoices.
  std::optional<std::string> continuationToken;
  std::vector<KsefSessionInvoiceStatusResponse> invoices;
};
JSON_RECORD(KsefSessionInvoicesResponse, continuationToken, invoices)

}  // namespace vestrano::ksef

namespace vestrano::json {

template <>
struct Codec<ksef::KsefDateTime> {
  static constexpr std::string_view kExpected = "an RFC 3339 date-time with an offset";
  static bool read(Reader& r, ksef::KsefDateTime& out) {
    std::string_view text;
    if (!r.read_string(text, kExpected)) return false;
    auto value = ksef::parse_ksef_date_time(text);
    if (!value) return r.fail_invalid_value(Reader::describe_string(text), kExpected);
    // Assigned only after the parse succeeded, so a refused value leaves the target as it was.
    out = std::move(*value);
    return true;
  }
  // Ignores utc, so a KsefDateTime built by hand must have its text filled in or an empty string
  // is written.
  static void write(Writer& w, const ksef::KsefDateTime& value) { w.string(value.text); }
};

template <>
struct Codec<ksef::KsefBytes> {
  static constexpr std::string_view kExpected = "a base64 string";
  static bool read(Reader& r, ksef::KsefBytes& out);
  static void write(Writer& w, const ksef::KsefBytes& value);
};

}  // namespace vestrano::json
