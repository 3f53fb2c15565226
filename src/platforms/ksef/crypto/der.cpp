/*
 * Reads DER and PEM by hand to turn certificate and key files into checked records, leaving the
 * cryptography and name decoding to OpenSSL. The small TLV reader underlies everything: it hands
 * out views into the caller's buffer, so that buffer must outlive the elements. The certificate
 * has to be loaded first, because its public key is what the private key is later compared with.
 * The key loader recognises the file's form from its first two inner tags, converts it to PKCS#8,
 * imports it and accepts it only if the public halves agree.
 */
#include "platforms/ksef/crypto/der.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "platforms/ksef/crypto/primitives.hpp"

namespace vestrano::ksef {

// Key usage is a bit string whose first bit is the highest of its byte, so bit 0 is 0x80 here and
// bit 1 is 0x40 in the next profile.
const CertificateProfile kOnlineProfile{"digitalSignature", 0x80, err::ksef_certificate_file,
                                        err::ksef_certificate_usage};
const CertificateProfile kOfflineProfile{"nonRepudiation", 0x40, err::ksef_offline_certificate_file,
                                         err::ksef_offline_certificate_usage};

namespace {

constexpr std::uint8_t kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04, kNull = 0x05, kOid = 0x06,
                       kSequence = 0x30, kUtcTime = 0x17, kGeneralizedTime = 0x18, kBoolean = 0x01;

// OID content bytes.
constexpr std::string_view kRsaEncryption{"\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9};
constexpr std::string_view kEcPublicKey{"\x2a\x86\x48\xce\x3d\x02\x01", 7};
constexpr std::string_view kKeyUsage{"\x55\x1d\x0f", 3};
constexpr std::string_view kPbes2{"\x2a\x86\x48\x86\xf7\x0d\x01\x05\x0d", 9};
constexpr std::string_view kPbkdf2{"\x2a\x86\x48\x86\xf7\x0d\x01\x05\x0c", 9};
constexpr std::string_view kHmacSha1{"\x2a\x86\x48\x86\xf7\x0d\x02\x07", 8};
constexpr std::string_view kHmacSha256{"\x2a\x86\x48\x86\xf7\x0d\x02\x09", 8};
constexpr std::string_view kHmacSha384{"\x2a\x86\x48\x86\xf7\x0d\x02\x0a", 8};
constexpr std::string_view kHmacSha512{"\x2a\x86\x48\x86\xf7\x0d\x02\x0b", 8};
constexpr std::string_view kAes128Cbc{"\x60\x86\x48\x01\x65\x03\x04\x01\x02", 9};
constexpr std::string_view kAes192Cbc{"\x60\x86\x48\x01\x65\x03\x04\x01\x16", 9};
constexpr std::string_view kAes256Cbc{"\x60\x86\x48\x01\x65\x03\x04\x01\x2a", 9};
constexpr std::string_view kDesEde3Cbc{"\x2a\x86\x48\x86\xf7\x0d\x03\x07", 8};

// The iteration count comes from the key file, so this bounds the time one file can make the
// derivation take.
constexpr std::uint64_t kMaxKeyIterations = 10'000'000;

// DER puts a zero byte before a positive integer whose top bit is set, while OpenSSL's big-number
// output has none. Stripping both sides lets them be compared byte by byte. A lone zero byte
// stays.
std::string strip_leading_zeros(std::string_view bytes) {
  while (bytes.size() > 1 && bytes.front() == '\0') bytes.remove_prefix(1);
  return std::string(bytes);
}

std::string upper_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Repeated division by ten of a big-endian byte string.
std::string decimal_of(std::string_view bytes) {
  // Each pass divides the whole number by ten in place and yields one digit, lowest first. For 01
  // 2C (300) the passes give 0, 0 and 3, reversed to "300". The remainder is at most 9, so the
  // quotient is at most (9 * 256 + 255) / 10 = 255 and fits its byte.
  std::vector<unsigned char> n(bytes.begin(), bytes.end());
  std::string digits;
  auto is_zero = [&] { return std::all_of(n.begin(), n.end(), [](unsigned char b) { return b == 0; }); };
  while (!is_zero()) {
    unsigned rem = 0;
    for (auto& b : n) {
      const unsigned cur = rem * 256 + b;
      b = static_cast<unsigned char>(cur / 10);
      rem = cur % 10;
    }
    digits += static_cast<char>('0' + rem);
  }
  // Zero or empty input never enters the loop and would otherwise give an empty text.
  if (digits.empty()) return "0";
  std::reverse(digits.begin(), digits.end());
  return digits;
}

constexpr std::string_view kNotX509 = "plik certyfikatu nie zawiera certyfikatu X.509 z kluczem RSA albo EC";

// Logs the reason and returns the code, so a caller can report and fail in one expression. The
// reason is fixed text, never key bytes.
KsefCode key_file_failure(std::string_view reason) {
  report_error_line("ksef", fmt::format("plik klucza prywatnego: {}", reason));
  return std::string(err::ksef_key_file);
}

// SEQUENCE {INTEGER 0, SEQUENCE {alg, params}, OCTET STRING key}
std::string make_pkcs8(std::string_view algorithm_identifier_content, std::string_view key) {
  // The first argument is the inside of the AlgorithmIdentifier, without its SEQUENCE header,
  // which is added here.
  return write_der_tlv(kSequence, write_der_tlv(kInteger, std::string(1, '\0')) +
                                      write_der_tlv(kSequence, algorithm_identifier_content) +
                                      write_der_tlv(kOctetString, key));
}

}  // namespace

// Takes one element off the front of the cursor. On failure the cursor stays where it was, so a
// further call fails at the same place; callers rely on this to read several elements and check
// them together afterwards.
std::optional<DerElement> next_der_tlv(std::string_view& cursor) {
  if (cursor.size() < 2) return std::nullopt;
  const auto tag = static_cast<std::uint8_t>(cursor[0]);
  // These five bits all set announce a tag number that continues in further bytes, a form this
  // reader does not take.
  if ((tag & 0x1f) == 0x1f) return std::nullopt;
  std::size_t pos = 1;
  std::size_t length = static_cast<std::uint8_t>(cursor[pos++]);
  if (length & 0x80) {
    const std::size_t count = length & 0x7f;
    // A count of 0 is the indefinite length, which DER forbids. Four length bytes are the most
    // accepted. Example: 82 01 0A has count 2 and gives length 266.
    if (count == 0 || count > 4 || cursor.size() < pos + count) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<std::uint8_t>(cursor[pos++]);
  }
  // Written as a subtraction so that a huge declared length cannot overflow a sum; the position is
  // already known to be within the input.
  if (cursor.size() - pos < length) return std::nullopt;
  DerElement e{tag, cursor.substr(pos, length), cursor.substr(0, pos + length)};
  cursor.remove_prefix(pos + length);
  return e;
}

// For input that must be exactly one element of the given tag. The view is a local copy, so
// whatever is left in it after the read is trailing data and is refused.
std::optional<DerElement> read_der_tlv(std::string_view input, std::uint8_t tag) {
  auto e = next_der_tlv(input);
  if (!e || e->tag != tag || !input.empty()) return std::nullopt;
  return e;
}

std::string write_der_tlv(std::uint8_t tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  if (content.size() < 128) {
    out += static_cast<char>(content.size());
  } else {
    std::string len;
    // Prepends bytes from lowest to highest, giving a big-endian length without leading zeros.
    // Content of 200 bytes gets 81 C8, 300 bytes gets 82 01 2C.
    for (std::size_t n = content.size(); n > 0; n >>= 8) len.insert(len.begin(), static_cast<char>(n & 0xff));
    out += static_cast<char>(0x80 | len.size());
    out += len;
  }
  out.append(content);
  return out;
}

// Decodes base-128 groups in which a set top bit means the arc continues. The first value packs
// two arcs as 40 * a + b: bytes 88 37 03 give 1079 and 3, printed as "2.999.3". An arc too large
// for 64 bits sticks at the maximum, and an unfinished last arc is dropped.
std::string oid_to_string(std::string_view content) {
  std::vector<std::uint64_t> ids;
  std::uint64_t value = 0;
  for (unsigned char b : content) {
    value = value > (UINT64_MAX >> 7) ? UINT64_MAX : (value << 7) | (b & 0x7f);
    if (!(b & 0x80)) {
      ids.push_back(value);
      value = 0;
    }
  }
  if (ids.empty()) return {};
  const std::uint64_t first = ids[0];
  std::string out = first < 40 ? fmt::format("0.{}", first)
                    : first < 80 ? fmt::format("1.{}", first - 40)
                                 : fmt::format("2.{}", first - 80);
  for (std::size_t i = 1; i < ids.size(); ++i) out += fmt::format(".{}", ids[i]);
  return out;
}

std::optional<PemBlock> pem_to_der(std::string_view bytes, std::string_view label) {
  // Only UTF-8 text is PEM.
  std::size_t i = 0;
  // A binary DER file usually fails this walk at once. The caller takes the empty result to mean
  // "not PEM" and goes on to read the bytes as DER.
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A
    // stray continuation byte gives 0 and ends the search.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > bytes.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xc0) != 0x80) return std::nullopt;
    i += n;
  }
  // The dashes are part of the search text, so "PRIVATE KEY" does not match inside "BEGIN RSA
  // PRIVATE KEY" or "BEGIN ENCRYPTED PRIVATE KEY".
  const std::string begin = fmt::format("-----BEGIN {}-----", label);
  const std::string end = fmt::format("-----END {}-----", label);
  const auto b = bytes.find(begin);
  if (b == std::string_view::npos) return std::nullopt;
  const auto body_start = b + begin.size();
  const auto e = bytes.find(end, body_start);
  if (e == std::string_view::npos) return std::nullopt;
  std::string_view body = bytes.substr(body_start, e - body_start);
  PemBlock block;
  std::string joined;
  while (!body.empty()) {
    const auto nl = body.find('\n');
    // On the last line there is no newline and the length is npos, which takes all that remains.
    // The trimming below also removes the carriage return of CRLF files.
    std::string_view line = body.substr(0, nl);
    body = nl == std::string_view::npos ? std::string_view{} : body.substr(nl + 1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    if (line.empty()) continue;
    // Base64 has no colon, so such a line is a PEM header and must stay out of the decoded data.
    // The Proc-Type header marks OpenSSL's older encryption; it is only flagged here, and the key
    // loader refuses it.
    if (line.find(':') != std::string_view::npos) {
      if (line.starts_with("Proc-Type") && line.find("ENCRYPTED") != std::string_view::npos)
        block.legacy_encrypted = true;
      continue;
    }
    joined.append(line);
  }
  auto der = base64::decode(joined);
  if (!der) return std::nullopt;
  block.der = std::move(*der);
  return block;
}

// Accepts just the two fixed DER forms in UTC, YYMMDDHHMMSSZ and YYYYMMDDHHMMSSZ, without
// fractions or offsets.
std::optional<std::chrono::sys_seconds> parse_der_time(std::string_view text, bool generalized) {
  const std::size_t want = generalized ? 15 : 13;
  if (text.size() != want || text.back() != 'Z') return std::nullopt;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  auto num = [&](std::size_t at, std::size_t len) {
    int v = 0;
    for (std::size_t i = 0; i < len; ++i) v = v * 10 + (text[at + i] - '0');
    return v;
  };
  std::size_t p = 0;
  int year = 0;
  if (generalized) {
    year = num(0, 4);
    p = 4;
  } else {
    const int yy = num(0, 2);
    // X.509 reads two-digit years as 1950 to 2049: "49" is 2049 and "50" is 1950.
    year = yy >= 50 ? 1900 + yy : 2000 + yy;
    p = 2;
  }
  const int month = num(p, 2), day = num(p + 2, 2), hour = num(p + 4, 2), minute = num(p + 6, 2),
            second = num(p + 8, 2);
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                           std::chrono::day(static_cast<unsigned>(day))};
  // The calendar check refuses dates such as 30 February or month 0. A leap second written as 60
  // is refused as well.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second);
}

std::optional<std::string> format_x500_name_reversed(std::string_view name_der) {
  const auto* p = reinterpret_cast<const unsigned char*>(name_der.data());
  // Owned by this function and released after the loop, which is why a failure inside the loop
  // sets a flag and breaks instead of returning.
  X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(name_der.size()));
  if (name == nullptr) return std::nullopt;
  // The short names of the X.500 string form.
  static const std::array<std::pair<int, const char*>, 14> kKeys{{{NID_commonName, "CN"},
                                                                  {NID_organizationName, "O"},
                                                                  {NID_organizationalUnitName, "OU"},
                                                                  {NID_countryName, "C"},
                                                                  {NID_localityName, "L"},
                                                                  {NID_stateOrProvinceName, "S"},
                                                                  {NID_streetAddress, "STREET"},
                                                                  {NID_pkcs9_emailAddress, "E"},
                                                                  {NID_serialNumber, "SERIALNUMBER"},
                                                                  {NID_givenName, "G"},
                                                                  {NID_surname, "SN"},
                                                                  {NID_title, "T"},
                                                                  {NID_domainComponent, "DC"},
                                                                  {NID_initials, "I"}}};
  // One inner list for each relative distinguished name, holding its "key=value" parts.
  std::vector<std::vector<std::string>> rdns;
  int last_set = -1;
  bool ok = true;
  for (int i = 0; i < X509_NAME_entry_count(name) && ok; ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    std::string key;
    for (const auto& [k, v] : kKeys)
      if (k == nid) key = v;
    if (key.empty()) {
      char oid[128];
      // The final 1 asks for dotted numbers even where OpenSSL knows a name, so the text does not
      // depend on the library's name table.
      OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(entry), 1);
      key = std::string("OID.") + oid;
    }
    unsigned char* utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    // A negative length means the value could not be converted and no buffer needs freeing.
    if (len < 0) {
      ok = false;
      break;
    }
    std::string value(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(len));
    OPENSSL_free(utf8);
    // Values with separators, outer spaces or no content are put in quotes, with inner quotes
    // doubled: Firma "A", Oddział becomes "Firma ""A"", Oddział".
    const bool quote = value.empty() || value.front() == ' ' || value.back() == ' ' ||
                       value.find_first_of(",+=\"\n<>#;") != std::string::npos;
    if (quote) {
      std::string q = "\"";
      for (char c : value) {
        if (c == '"') q += '"';
        q += c;
      }
      value = q + "\"";
    }
    // OpenSSL lists attributes flat. Neighbours with the same set number belong to one
    // multi-valued name part and are later joined with " + ".
    const int set = X509_NAME_ENTRY_set(entry);
    if (set != last_set) rdns.emplace_back();
    last_set = set;
    rdns.back().push_back(key + "=" + value);
  }
  X509_NAME_free(name);
  if (!ok || rdns.empty()) return std::nullopt;
  std::string out;
  // Only the order of the name parts is reversed; attributes within one part keep theirs. Encoded
  // C=PL, O=Firma, CN=CA comes out as "CN=CA, O=Firma, C=PL".
  for (auto it = rdns.rbegin(); it != rdns.rend(); ++it) {
    if (!out.empty()) out += ", ";
    for (std::size_t k = 0; k < it->size(); ++k) out += (k ? " + " : "") + (*it)[k];
  }
  return out;
}

// Walks the certificate's fields in their fixed order. Failures of structure share the profile's
// file error, while a certificate of the wrong kind gets its usage error, so the caller can tell
// the two apart.
KsefResult<KsefCertificate> load_ksef_certificate(std::string_view file, const CertificateProfile& profile) {
  const auto file_error = [&] { return std::unexpected(std::string(profile.file_error)); };
  const auto structural = [&] {
    report_error_line("ksef", kNotX509);
    return std::unexpected(std::string(profile.file_error));
  };
  KsefCertificate cert;
  // The bytes are copied into the result before parsing, because the elements read below are views
  // into them.
  if (auto pem = pem_to_der(file, "CERTIFICATE")) cert.der = std::move(pem->der);
  else cert.der = std::string(file);

  auto outer = read_der_tlv(cert.der, kSequence);
  if (!outer) return structural();
  std::string_view certificate = outer->content;
  auto tbs_element = next_der_tlv(certificate);
  if (!tbs_element || tbs_element->tag != kSequence) return structural();
  std::string_view tbs = tbs_element->content;

  auto e = next_der_tlv(tbs);
  // The version field, tagged [0], is optional; when present it is skipped and the serial number
  // follows.
  if (e && e->tag == 0xa0) e = next_der_tlv(tbs);
  if (!e || e->tag != kInteger) return structural();
  std::string_view serial = e->content;
  while (!serial.empty() && serial.size() > 1 && serial.front() == '\0') serial.remove_prefix(1);
  // Both texts come from the stripped bytes: a serial stored as 00 8A gives "8A" and "138".
  cert.serial_hex = upper_hex(serial);
  cert.serial_decimal = decimal_of(serial);

  // Read in one go and checked together, which works because a failed read does not move the
  // cursor and so makes the later ones fail too.
  auto signature = next_der_tlv(tbs);
  auto issuer = next_der_tlv(tbs);
  auto validity = next_der_tlv(tbs);
  auto subject = next_der_tlv(tbs);
  auto spki = next_der_tlv(tbs);
  if (!signature || signature->tag != kSequence || !issuer || issuer->tag != kSequence || !validity ||
      validity->tag != kSequence || !subject || subject->tag != kSequence || !spki || spki->tag != kSequence)
    return structural();

  std::string_view validity_content = validity->content;
  // Must be present to reach the second time, but its value is not examined.
  auto not_before = next_der_tlv(validity_content);
  auto not_after = next_der_tlv(validity_content);
  if (!not_before || !not_after || (not_after->tag != kUtcTime && not_after->tag != kGeneralizedTime))
    return structural();
  auto when = parse_der_time(not_after->content, not_after->tag == kGeneralizedTime);
  if (!when) return structural();
  cert.not_after = *when;

  std::string_view spki_content = spki->content;
  auto algorithm = next_der_tlv(spki_content);
  auto bits = next_der_tlv(spki_content);
  // The first byte of a BIT STRING counts the unused bits at its end. A key fills whole bytes, so
  // it must be zero, and it is dropped before the key is used.
  if (!algorithm || algorithm->tag != kSequence || !bits || bits->tag != kBitString || bits->content.empty() ||
      bits->content[0] != '\0')
    return structural();
  std::string_view algorithm_content = algorithm->content;
  auto oid = next_der_tlv(algorithm_content);
  if (!oid || oid->tag != kOid) return structural();
  const std::string_view key_bytes = bits->content.substr(1);
  if (oid->content == kRsaEncryption) {
    auto rsa = read_der_tlv(key_bytes, kSequence);
    if (!rsa) return structural();
    std::string_view rsa_content = rsa->content;
    auto modulus = next_der_tlv(rsa_content);
    auto exponent = next_der_tlv(rsa_content);
    if (!modulus || modulus->tag != kInteger || !exponent || exponent->tag != kInteger) return structural();
    cert.public_key = RsaPublicKey{strip_leading_zeros(modulus->content), strip_leading_zeros(exponent->content)};
  } else if (oid->content == kEcPublicKey) {
    // An EC key is kept as the encoded point, which the private-key loader later compares with the
    // point OpenSSL exports.
    cert.public_key = EcPublicKey{std::string(key_bytes)};
  } else {
    report_error_line("ksef",
                      fmt::format("certyfikat z nieobsługiwanym algorytmem klucza {}", oid_to_string(oid->content)));
    return structural();
  }

  // Extensions: the walk stops at keyUsage.
  std::optional<std::uint8_t> key_usage;
  // The cursor now stands after the public key. Optional elements before the extensions, which are
  // tagged [3], are passed over.
  while (!tbs.empty() && !key_usage) {
    auto element = next_der_tlv(tbs);
    if (!element) return structural();
    if (element->tag != 0xa3) continue;
    auto list = read_der_tlv(element->content, kSequence);
    if (!list) return structural();
    std::string_view extensions = list->content;
    while (!extensions.empty()) {
      auto extension = next_der_tlv(extensions);
      if (!extension || extension->tag != kSequence) return structural();
      std::string_view fields = extension->content;
      auto id = next_der_tlv(fields);
      auto value = next_der_tlv(fields);
      // The "critical" flag may be left out, so the value is either the second or the third field.
      if (value && value->tag == kBoolean) value = next_der_tlv(fields);
      if (!id || id->tag != kOid || !value || value->tag != kOctetString) return structural();
      if (id->content != kKeyUsage) continue;
      auto usage_bits = read_der_tlv(value->content, kBitString);
      if (!usage_bits) return structural();
      // The first content byte is the unused-bit count and the second holds the usages. Content 06
      // C0 gives 0xC0 and suits both profiles; 07 80 gives 0x80 and suits only the online one. A
      // bit string without usage bytes counts as 0, which fails either profile, unlike an absent
      // extension.
      key_usage = usage_bits->content.size() < 2 ? 0 : static_cast<std::uint8_t>(usage_bits->content[1]);
      break;
    }
  }
  if (key_usage && (*key_usage & profile.key_usage_bit) == 0) {
    report_error_line("ksef", fmt::format("certyfikat bez {} w keyUsage — innego typu", profile.usage_name));
    return std::unexpected(std::string(profile.usage_error));
  }

  // Passes the whole element including its header, because OpenSSL's name decoder expects the
  // complete SEQUENCE.
  auto issuer_text = format_x500_name_reversed(issuer->encoding);
  if (!issuer_text || issuer_text->empty()) {
    report_error_line("ksef", "nieczytelny wystawca certyfikatu");
    return file_error();
  }
  cert.issuer = std::move(*issuer_text);
  return cert;
}

namespace {

struct Pbes2Params {
  // PBKDF2 parameters may omit the hash, and the standard's default is then HMAC-SHA1.
  PrfHash prf = PrfHash::Sha1;
  std::string salt;
  std::uint64_t iterations = 0;
  const EVP_CIPHER* cipher = nullptr;
  std::size_t key_length = 0;
  std::size_t block = 0;
  std::string iv;
};

// The PBES2 parameters, or none for anything this reader does not take.
std::optional<Pbes2Params> read_pbes2(std::string_view algorithm_identifier) {
  std::string_view a = algorithm_identifier;
  auto oid = next_der_tlv(a);
  auto params = next_der_tlv(a);
  if (!oid || oid->tag != kOid || oid->content != kPbes2 || !params || params->tag != kSequence) return {};
  std::string_view p = params->content;
  auto kdf = next_der_tlv(p);
  auto scheme = next_der_tlv(p);
  if (!kdf || kdf->tag != kSequence || !scheme || scheme->tag != kSequence) return {};
  std::string_view k = kdf->content;
  auto kdf_oid = next_der_tlv(k);
  auto kdf_params = next_der_tlv(k);
  if (!kdf_oid || kdf_oid->tag != kOid || kdf_oid->content != kPbkdf2 || !kdf_params ||
      kdf_params->tag != kSequence)
    return {};
  Pbes2Params out;
  std::string_view kp = kdf_params->content;
  auto salt = next_der_tlv(kp);
  auto count = next_der_tlv(kp);
  if (!salt || salt->tag != kOctetString || !count || count->tag != kInteger) return {};
  out.salt = std::string(salt->content);
  std::string_view n = count->content;
  // An INTEGER with its top bit set is negative and cannot be a count.
  if (n.empty() || (static_cast<unsigned char>(n[0]) & 0x80)) return {};
  while (n.size() > 1 && n[0] == '\0') n.remove_prefix(1);
  // More than eight significant bytes would overflow the 64-bit total built below.
  if (n.size() > 8) return {};
  for (unsigned char b : n) out.iterations = (out.iterations << 8) | b;
  if (out.iterations < 1 || out.iterations > kMaxKeyIterations) return {};
  auto next = next_der_tlv(kp);
  // An optional key length may precede the hash. It is skipped, since the cipher chosen below
  // fixes the length.
  if (next && next->tag == kInteger) next = next_der_tlv(kp);
  if (next) {
    if (next->tag != kSequence) return {};
    std::string_view prf = next->content;
    auto prf_oid = next_der_tlv(prf);
    if (!prf_oid || prf_oid->tag != kOid) return {};
    if (prf_oid->content == kHmacSha1) out.prf = PrfHash::Sha1;
    else if (prf_oid->content == kHmacSha256) out.prf = PrfHash::Sha256;
    else if (prf_oid->content == kHmacSha384) out.prf = PrfHash::Sha384;
    else if (prf_oid->content == kHmacSha512) out.prf = PrfHash::Sha512;
    else return {};
  }
  std::string_view s = scheme->content;
  auto cipher = next_der_tlv(s);
  auto iv = next_der_tlv(s);
  if (!cipher || cipher->tag != kOid || !iv || iv->tag != kOctetString) return {};
  // Each branch rebuilds the record with the fields read so far plus the cipher, its key length
  // and its block size. The IV stays empty until its size has been checked.
  if (cipher->content == kAes128Cbc) out = {out.prf, out.salt, out.iterations, EVP_aes_128_cbc(), 16, 16, {}};
  else if (cipher->content == kAes192Cbc) out = {out.prf, out.salt, out.iterations, EVP_aes_192_cbc(), 24, 16, {}};
  else if (cipher->content == kAes256Cbc) out = {out.prf, out.salt, out.iterations, EVP_aes_256_cbc(), 32, 16, {}};
  else if (cipher->content == kDesEde3Cbc) out = {out.prf, out.salt, out.iterations, EVP_des_ede3_cbc(), 24, 8, {}};
  else return {};
  // OpenSSL takes the IV as a bare pointer and reads a full block from it, so a shorter one would
  // be read past its end.
  if (iv->content.size() != out.block) return {};
  out.iv = std::string(iv->content);
  return out;
}

// CBC without padding; none when the library refuses.
std::optional<std::string> cbc_decrypt(const Pbes2Params& p, std::string_view key, std::string_view data) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // One spare block, the most OpenSSL may write beyond the input length; the buffer is cut to the
  // real size at the end.
  std::string out(data.size() + p.block, '\0');
  int len = 0, tail = 0;
  const bool ok =
      ctx != nullptr &&
      EVP_DecryptInit_ex(ctx, p.cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(p.iv.data())) == 1 &&
      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
      EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail) == 1;
  // Runs on success and failure alike, and accepts null when the context could not be created.
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(len + tail));
  return out;
}

// The algorithm of a PrivateKeyInfo, or none when it is not one.
std::optional<std::string_view> private_key_info_algorithm(std::string_view der) {
  // Checks the version, algorithm and key tags in order and returns the algorithm's OID as a view
  // into the input, which must therefore outlive it. Elements after the key are allowed.
  auto info = read_der_tlv(der, kSequence);
  if (!info) return std::nullopt;
  std::string_view c = info->content;
  auto version = next_der_tlv(c);
  auto algorithm = next_der_tlv(c);
  auto key = next_der_tlv(c);
  if (!version || version->tag != kInteger || !algorithm || algorithm->tag != kSequence || !key ||
      key->tag != kOctetString)
    return std::nullopt;
  std::string_view a = algorithm->content;
  auto oid = next_der_tlv(a);
  if (!oid || oid->tag != kOid) return std::nullopt;
  return oid->content;
}

// The public part of a key as the certificate carries it.
std::optional<KsefPublicKey> exported_public_key(EVP_PKEY* key) {
  if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    std::optional<KsefPublicKey> out;
    // With null pointers passed in, OpenSSL allocates both numbers. They are freed below on either
    // outcome, even if only the first was obtained.
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1) {
      std::string nb(static_cast<std::size_t>(BN_num_bytes(n)), '\0'), eb(static_cast<std::size_t>(BN_num_bytes(e)), '\0');
      BN_bn2bin(n, reinterpret_cast<unsigned char*>(nb.data()));
      BN_bn2bin(e, reinterpret_cast<unsigned char*>(eb.data()));
      // OpenSSL reports zero bytes for the number zero; one zero byte stands in, matching what
      // stripping leaves on the certificate's side.
      out = RsaPublicKey{strip_leading_zeros(nb.empty() ? std::string(1, '\0') : nb),
                         strip_leading_zeros(eb.empty() ? std::string(1, '\0') : eb)};
    }
    BN_free(n);
    BN_free(e);
    return out;
  }
  if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
    // The exported point is always the uncompressed form.
    if (EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "uncompressed") != 1)
      return std::nullopt;
    unsigned char* point = nullptr;
    const std::size_t len = EVP_PKEY_get1_encoded_public_key(key, &point);
    if (len == 0) return std::nullopt;
    std::string bytes(reinterpret_cast<char*>(point), len);
    OPENSSL_free(point);
    return EcPublicKey{std::move(bytes)};
  }
  return std::nullopt;
}

}  // namespace

KsefResult<KsefPrivateKey> load_ksef_private_key(std::string_view file, std::optional<std::string_view> password,
                                                 const KsefCertificate& certificate) {
  // From here on an empty password and a missing one are the same case.
  if (password && password->empty()) password.reset();
  std::string der;
  bool found = false;
  // The first label found decides, so a file that also holds a certificate block still yields its
  // key. The label only locates the bytes; the form is judged from the content.
  for (std::string_view label : {"ENCRYPTED PRIVATE KEY", "PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY"}) {
    if (auto pem = pem_to_der(file, label)) {
      if (pem->legacy_encrypted) return std::unexpected(key_file_failure("klucz zaszyfrowany w starym formacie PEM OpenSSL"));
      der = std::move(pem->der);
      found = true;
      break;
    }
  }
  // A PEM block whose base64 does not decode also ends up here and then fails the DER check.
  if (!found) der = std::string(file);

  // The first two inner tags tell the forms apart: INTEGER, INTEGER is PKCS#1; INTEGER, OCTET
  // STRING is SEC1; INTEGER, SEQUENCE is plain PKCS#8; SEQUENCE, OCTET STRING is encrypted PKCS#8.
  auto outer = read_der_tlv(der, kSequence);
  std::optional<DerElement> first, second;
  if (outer) {
    std::string_view c = outer->content;
    first = next_der_tlv(c);
    if (first) second = next_der_tlv(c);
  }
  if (!outer || !first || !second) return std::unexpected(key_file_failure("plik nie zawiera klucza prywatnego"));

  std::string pkcs8;
  bool decrypted = false;
  if (first->tag == kInteger && second->tag == kInteger) {
    // The PKCS#1 bytes go in unchanged as the key, under the RSA identifier with its NULL
    // parameter.
    pkcs8 = make_pkcs8(write_der_tlv(kOid, kRsaEncryption) + write_der_tlv(kNull, ""), der);
  } else if (first->tag == kInteger && second->tag == kOctetString) {
    std::string_view c = outer->content;
    auto version = next_der_tlv(c);
    auto private_key = next_der_tlv(c);
    std::optional<DerElement> curve_oid, public_key;
    // Optional fields follow the key: [0] holds the curve and [1] the public key. Only a curve
    // given as a named OID is taken; explicit curve parameters leave it unset and are refused.
    while (!c.empty()) {
      auto e = next_der_tlv(c);
      if (!e) return std::unexpected(key_file_failure("klucz SEC1 bez krzywej"));
      if (e->tag == 0xa0) curve_oid = read_der_tlv(e->content, kOid);
      else if (e->tag == 0xa1) public_key = e;
    }
    if (!curve_oid) return std::unexpected(key_file_failure("klucz SEC1 bez krzywej"));
    // The curve moves to the algorithm identifier, so the inner key is rebuilt without it from
    // version, key and, if present, public key.
    std::string sec1(version->encoding);
    sec1 += private_key->encoding;
    if (public_key) sec1 += public_key->encoding;
    pkcs8 = make_pkcs8(write_der_tlv(kOid, kEcPublicKey) + std::string(curve_oid->encoding),
                       write_der_tlv(kSequence, sec1));
  } else if (first->tag == kInteger && second->tag == kSequence) {
    pkcs8 = der;
  } else if (first->tag == kSequence && second->tag == kOctetString) {
    auto params = read_pbes2(first->content);
    const std::string_view data = second->content;
    // CBC ciphertext is a whole number of blocks, and without padding the library would fail on
    // anything else. Checked before the password, so an unsupported file is reported as such even
    // when none was given.
    if (!params || data.empty() || data.size() % params->block != 0)
      return std::unexpected(key_file_failure("szyfrowanie inne niż PBES2 z PBKDF2 i AES albo 3DES"));
    if (!password) {
      report_error_line("ksef", "klucz prywatny zaszyfrowany, a hasła nie podano");
      return std::unexpected(std::string(err::ksef_key_password));
    }
    auto key = pbkdf2(params->prf, *password, params->salt, params->iterations, params->key_length);
    if (!key) return std::unexpected(report_crypto_failure("PKCS5_PBKDF2_HMAC"));
    auto plain = cbc_decrypt(*params, *key, data);
    if (!plain) return std::unexpected(report_crypto_failure("EVP_DecryptUpdate"));
    // Padding is checked here, not by OpenSSL, so that a wrong password is told apart from a
    // library failure. The last byte gives the padding length and that many bytes must equal it:
    // 48 bytes ending in five 05 leave 43.
    const auto pad = plain->empty() ? 0u : static_cast<unsigned char>(plain->back());
    bool padded = pad >= 1 && pad <= params->block && pad <= plain->size();
    for (std::size_t i = 0; padded && i < pad; ++i)
      padded = static_cast<unsigned char>((*plain)[plain->size() - 1 - i]) == pad;
    if (padded) plain->resize(plain->size() - pad);
    // A wrong password can produce valid-looking padding by chance, about once in 256 tries for a
    // single 01, so the result must also have the shape of a PrivateKeyInfo.
    if (!padded || !private_key_info_algorithm(*plain)) {
      report_error_line("ksef", "klucz prywatny: złe hasło");
      return std::unexpected(std::string(err::ksef_key_password));
    }
    pkcs8 = std::move(*plain);
    decrypted = true;
  } else {
    return std::unexpected(key_file_failure("plik nie zawiera klucza prywatnego"));
  }

  auto algorithm = private_key_info_algorithm(pkcs8);
  if (!algorithm) {
    if (decrypted) {
      report_error_line("ksef", "klucz prywatny: złe hasło");
      return std::unexpected(std::string(err::ksef_key_password));
    }
    return std::unexpected(key_file_failure("PKCS#8 bez klucza RSA ani EC"));
  }
  KsefPrivateKey out;
  if (*algorithm == kRsaEncryption) {
    out.algorithm = KeyAlgorithm::Rsa;
  } else if (*algorithm == kEcPublicKey) {
    out.algorithm = KeyAlgorithm::Ec;
  } else {
    report_error_line("ksef", fmt::format("klucz prywatny z nieobsługiwanym algorytmem {}", oid_to_string(*algorithm)));
    return std::unexpected(key_file_failure("PKCS#8 bez klucza RSA ani EC"));
  }

  // The library has to accept the key as well; its failure is passed on with the code it came
  // with.
  auto imported = import_ksef_private_key(pkcs8);
  if (!imported) return std::unexpected(std::move(imported.error()));
  auto exported = exported_public_key(imported->get());
  if (!exported) return std::unexpected(key_file_failure("nieczytelny klucz publiczny z biblioteki kryptograficznej"));
  // Both sides are in the same form by now, RSA numbers without leading zeros or an EC point, so a
  // plain comparison proves that key and certificate belong together.
  if (*exported != certificate.public_key) {
    report_error_line("ksef", "klucz prywatny nie pasuje do certyfikatu");
    return std::unexpected(std::string(err::ksef_key_mismatch));
  }
  // Moved only at the end, since the algorithm view above points into this buffer.
  out.pkcs8_der = std::move(pkcs8);
  return out;
}

}  // namespace vestrano::ksef
