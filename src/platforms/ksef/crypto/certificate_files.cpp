/*
 * Loads a certificate file and a private key file, refuses those this program cannot use, and
 * returns DER with a few extracted facts. The certificate comes first, because
 * load_ksef_private_key parses its der again to prove that the key belongs to it. Both loaders
 * take a matching PEM block if the file has one and otherwise treat the whole file as DER.
 * Failures write a detailed reason to the journal and return an error code or, for an unusable
 * issuer name, a message. OpenSSL queues errors per thread, which is why ERR_clear_error follows
 * calls whose failure is expected.
 */
#include "platforms/ksef/crypto/certificate_files.hpp"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <ctime>
#include <memory>
#include <vector>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"

namespace vestrano::ksef {

// The hex values are masks for the first keyUsage byte. X.509 numbers its bits from the highest
// down, so digitalSignature, bit 0, is 0x80, and nonRepudiation, bit 1, is 0x40.
const CertificateProfile kOnlineProfile{"digitalSignature", 0x80, err::ksef_certificate_file,
                                        err::ksef_certificate_usage};
const CertificateProfile kOfflineProfile{"nonRepudiation", 0x40, err::ksef_offline_certificate_file,
                                         err::ksef_offline_certificate_usage};

namespace {

// Makes a stateless deleter from a free function, so each owner below stays as small as a raw
// pointer and releases its object with the function meant for that type.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using X509Ptr = std::unique_ptr<X509, FreeWith<X509_free>>;
using PkeyOwner = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, FreeWith<BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, FreeWith<BN_free>>;
using SigPtr = std::unique_ptr<X509_SIG, FreeWith<X509_SIG_free>>;
using Pbe2Ptr = std::unique_ptr<PBE2PARAM, FreeWith<PBE2PARAM_free>>;
using Pbkdf2Ptr = std::unique_ptr<PBKDF2PARAM, FreeWith<PBKDF2PARAM_free>>;
using Pkcs8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, FreeWith<PKCS8_PRIV_KEY_INFO_free>>;
using DecoderPtr = std::unique_ptr<OSSL_DECODER_CTX, FreeWith<OSSL_DECODER_CTX_free>>;

// OPENSSL_free is a macro and cannot be a template argument, hence this function around it.
void free_openssl_bytes(void* p) { OPENSSL_free(p); }
using OpenSslBytes = std::unique_ptr<void, FreeWith<free_openssl_bytes>>;

constexpr std::uint64_t kMaxKeyIterations = 10'000'000;
constexpr std::string_view kNotX509 = "plik certyfikatu nie zawiera certyfikatu X.509 z kluczem RSA albo EC";

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string text_of(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The first code point of UTF-8 `text` that an XML 1.0 document cannot
// hold (a control character other than tab and line ends, U+FFFE, U+FFFF),
// or a byte that is not UTF-8 read as U+FFFD's stand-in 0xFFFFFFFF.
std::optional<std::uint32_t> first_non_xml_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = lead;
    std::size_t n = 1;
    // The lead byte gives the length and the top bits of the code point. For E2 82 AC, n is 3 and
    // cp goes from 0x2 to 0x82 to 0x20AC, six bits per following byte.
    if (lead >= 0xF0) cp = lead & 0x07, n = 4;
    else if (lead >= 0xE0) cp = lead & 0x0F, n = 3;
    else if (lead >= 0xC0) cp = lead & 0x1F, n = 2;
    else if (lead >= 0x80) return 0xFFFFFFFFu;
    // Tested before the following bytes are read, so a sequence cut off by the end of the text
    // counts as not UTF-8 and nothing past the end is touched.
    if (i + n > text.size()) return 0xFFFFFFFFu;
    for (std::size_t k = 1; k < n; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return 0xFFFFFFFFu;
      cp = (cp << 6) | (next & 0x3F);
    }
    // The gap between 0xD7FF and 0xE000 leaves out the surrogates, and the limit 0xFFFD leaves out
    // U+FFFE and U+FFFF.
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!allowed) return cp;
    i += n;
  }
  return std::nullopt;
}

// The dotted form of an object identifier, for the diagnostic lines.
std::string dotted(const ASN1_OBJECT* oid) {
  // The final argument 1 asks for the numeric form even when OpenSSL knows a name for the
  // identifier.
  std::array<char, 128> buffer{};
  if (oid == nullptr || OBJ_obj2txt(buffer.data(), buffer.size(), oid, 1) <= 0) return "?";
  return buffer.data();
}

struct PemBlock {
  std::string name;
  // What the base64 of the block decodes to. When legacy_encrypted is set this is still
  // ciphertext, since PEM_read_bio does not decrypt.
  std::string der;
  bool legacy_encrypted = false;  // a "Proc-Type: ...ENCRYPTED" header
};

// Every PEM block of the text, in order, up to the first one that does not
// decode; text around the blocks is skipped.
std::vector<PemBlock> pem_blocks(std::string_view text) {
  std::vector<PemBlock> blocks;
  // BIO_new_mem_buf takes an int length. A larger text yields no blocks, and the loaders then
  // treat it as DER.
  if (text.size() > INT_MAX) return blocks;
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  while (bio) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) break;
    // PEM_read_bio allocated all three buffers; they get owners before anything below can throw.
    OpenSslBytes owned_name(name), owned_header(header), owned_data(data);
    PemBlock block{name, text_of(data, static_cast<std::size_t>(length)), false};
    std::string_view headers(header);
    while (!headers.empty()) {
      const auto end = headers.find('\n');
      const std::string_view line = headers.substr(0, end);
      if (line.starts_with("Proc-Type") && line.find("ENCRYPTED") != std::string_view::npos)
        block.legacy_encrypted = true;
      headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
    }
    blocks.push_back(std::move(block));
  }
  // Running out of blocks is itself a failed read, so an error is queued even when every block
  // decoded well.
  ERR_clear_error();
  return blocks;
}

// A certificate filling the whole input.
X509Ptr parse_certificate(std::string_view der) {
  if (der.empty() || der.size() > LONG_MAX) return nullptr;
  const unsigned char* p = bytes_of(der);
  X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  // d2i_X509 moves p past what it consumed, so a p short of the end means trailing bytes, and the
  // input is refused.
  if (!x509 || p != bytes_of(der) + der.size()) return nullptr;
  return x509;
}

// The content bytes of the serial number as the certificate encodes it.
std::optional<std::string> serial_content(const ASN1_INTEGER* serial) {
  // Encodes the number again and strips the tag and length, which brings back the sign byte that
  // ASN1_INTEGER does not store. Serial 128 encodes as 02 02 00 80 and yields the content 00 80.
  // An encoding without content still gives an empty string, not nullopt.
  unsigned char* encoded = nullptr;
  const int size = i2d_ASN1_INTEGER(serial, &encoded);
  if (size <= 0) return std::nullopt;
  OpenSslBytes owned(encoded);
  const unsigned char* p = encoded;
  long length = 0;
  int tag = 0, cls = 0;
  // On success p has moved to the content and length is its size; bit 0x80 of the result signals
  // an error.
  if (ASN1_get_object(&p, &length, &tag, &cls, size) & 0x80) return std::nullopt;
  return text_of(p, static_cast<std::size_t>(length));
}

std::string upper_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    // Always two digits per byte, so 0x0A gives "0A" and a leading zero digit is kept.
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The end of validity: UTCTime (two-digit year, 50 and above in the 1900s)
// or GeneralizedTime, in whole seconds with "Z" and nothing else.
std::optional<std::chrono::sys_seconds> validity_end(const ASN1_TIME* time) {
  const int type = ASN1_STRING_type(time);
  // Twelve digits and "Z" make 13 characters with a two-digit year, and 15 with a four-digit one.
  // Any other type gets 0, which the test below refuses.
  const std::size_t want = type == V_ASN1_UTCTIME ? 13 : type == V_ASN1_GENERALIZEDTIME ? 15 : 0;
  const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                              static_cast<std::size_t>(ASN1_STRING_length(time)));
  // Length and digits are checked before OpenSSL reads the text, which rules out missing seconds,
  // fractions and numeric offsets.
  if (want == 0 || text.size() != want || text.back() != 'Z' ||
      !std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::tm tm{};
  const bool read = ASN1_TIME_to_tm(time, &tm) == 1;
  ERR_clear_error();
  if (!read) return std::nullopt;
  using namespace std::chrono;
  // std::tm counts years from 1900 and months from 0, so tm_year 130 with tm_mon 0 means January
  // 2030.
  const year_month_day date{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                            day(static_cast<unsigned>(tm.tm_mday))};
  if (!date.ok()) return std::nullopt;
  return sys_days(date) + hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec);
}

// The first key-usage byte; none without the extension, an error when it
// does not read (or is there twice). Read by itself: X509_get_key_usage would
// also refuse the certificate for a malformed extension this program never
// looks at.
Expected<std::optional<std::uint8_t>, bool> first_key_usage_byte(X509* x509) {
  int critical = 0;
  auto* usage = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x509, NID_key_usage, &critical, nullptr));
  ERR_clear_error();
  if (usage == nullptr) {
    // With a null result, -1 means the extension is absent, which is allowed. Other values mean
    // that it occurs more than once or did not decode, and these are errors.
    if (critical == -1) return std::optional<std::uint8_t>();
    return std::unexpected(false);
  }
  // An empty bit string reads as 0 and so fails the usage test of either profile, whereas a
  // missing extension passes it.
  const std::uint8_t first = ASN1_STRING_length(usage) > 0 ? ASN1_STRING_get0_data(usage)[0] : 0;
  ASN1_BIT_STRING_free(usage);
  return std::optional<std::uint8_t>(first);
}

// The X.500 form of a name, last RDN first, "KEY=value" joined with ", "
// (the values of a multi-valued RDN with " + "); none when unreadable.
std::optional<std::string> x500_name_reversed(const X509_NAME* name) {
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
  std::vector<std::vector<std::string>> rdns;
  // Entries of one RDN share a set number and stand next to each other. Starting at -1 makes the
  // first entry open a group of its own.
  int last_set = -1;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    std::string key;
    for (const auto& [k, v] : kKeys)
      if (k == nid) key = v;
    // An attribute outside the table is written by its numeric identifier, as "OID." and the
    // dotted form, and does not fail the name.
    if (key.empty()) key = "OID." + dotted(X509_NAME_ENTRY_get_object(entry));
    unsigned char* utf8 = nullptr;
    // Converts whatever string type the entry uses. The buffer it allocates must be freed here,
    // after the copy.
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (length < 0) {
      ERR_clear_error();
      return std::nullopt;
    }
    std::string value = text_of(utf8, static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    // A value with a separator, a quote or an outer space goes in quotes, with inner quotes
    // doubled: A, B becomes "A, B" and a"b becomes "a""b". An empty value is written as "".
    const bool quote = value.empty() || value.front() == ' ' || value.back() == ' ' ||
                       value.find_first_of(",+=\"\n<>#;") != std::string::npos;
    if (quote) {
      std::string quoted = "\"";
      for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
      }
      value = quoted + "\"";
    }
    const int set = X509_NAME_ENTRY_set(entry);
    if (set != last_set) rdns.emplace_back();
    last_set = set;
    rdns.back().push_back(key + "=" + value);
  }
  if (rdns.empty()) return std::nullopt;
  std::string out;
  // Only the RDNs are reversed; values inside one keep their order. A name stored as C, O, CN
  // comes out as CN, O, C.
  for (auto it = rdns.rbegin(); it != rdns.rend(); ++it) {
    if (!out.empty()) out += ", ";
    for (std::size_t k = 0; k < it->size(); ++k) out += (k ? " + " : "") + (*it)[k];
  }
  return out;
}

// The journal gets the particular reason, while the caller gets one shared code for every unusable
// key file.
KsefCode key_file_failure(std::string_view reason) {
  report_error_line("ksef", fmt::format("plik klucza prywatnego: {}", reason));
  return std::string(err::ksef_key_file);
}

KsefCode wrong_password() {
  report_error_line("ksef", "klucz prywatny: złe hasło");
  return std::string(err::ksef_key_password);
}

// The encryption of an EncryptedPrivateKeyInfo is one this program takes:
// PBES2 with PBKDF2 (HMAC with SHA-1, -256, -384 or -512, 1 to 10,000,000
// iterations) and AES-CBC or 3DES-CBC, over whole cipher blocks. Checked
// before anything is derived, so that a file cannot make the derivation run
// for as long as it likes.
bool supported_key_encryption(const X509_SIG* info) {
  const X509_ALGOR* scheme = nullptr;
  const ASN1_OCTET_STRING* data = nullptr;
  X509_SIG_get0(info, &scheme, &data);
  if (OBJ_obj2nid(scheme->algorithm) != NID_pbes2 || scheme->parameter == nullptr) return false;
  // Yields null when the parameter is not a sequence of this shape, so the test that follows
  // covers malformed parameters too.
  Pbe2Ptr pbes2(static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), scheme->parameter)));
  if (!pbes2 || OBJ_obj2nid(pbes2->keyfunc->algorithm) != NID_id_pbkdf2 || pbes2->keyfunc->parameter == nullptr)
    return false;
  Pbkdf2Ptr kdf(
      static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)));
  // PBKDF2 also allows the salt to be named by an algorithm; only a salt given as literal bytes is
  // taken.
  if (!kdf || kdf->salt == nullptr || kdf->salt->type != V_ASN1_OCTET_STRING) return false;
  std::uint64_t iterations = 0;
  // Both ends are included: 1 and 10,000,000 pass, 0 and 10,000,001 do not. The conversion itself
  // fails for negative or oversized numbers.
  if (ASN1_INTEGER_get_uint64(&iterations, kdf->iter) != 1 || iterations < 1 || iterations > kMaxKeyIterations)
    return false;
  // An absent prf stands for the PBKDF2 default, HMAC with SHA-1, which is on the accepted list.
  if (kdf->prf != nullptr) {
    const int prf = OBJ_obj2nid(kdf->prf->algorithm);
    if (prf != NID_hmacWithSHA1 && prf != NID_hmacWithSHA256 && prf != NID_hmacWithSHA384 &&
        prf != NID_hmacWithSHA512)
      return false;
  }
  const int cipher = OBJ_obj2nid(pbes2->encryption->algorithm);
  // The block size doubles as the verdict on the cipher, with 0 for one that is not taken. In CBC
  // mode the IV is one block long, so the same number checks its length below.
  const int block = cipher == NID_aes_128_cbc || cipher == NID_aes_192_cbc || cipher == NID_aes_256_cbc ? 16
                    : cipher == NID_des_ede3_cbc                                                         ? 8
                                                                                                         : 0;
  const ASN1_TYPE* iv = pbes2->encryption->parameter;
  if (block == 0 || iv == nullptr || iv->type != V_ASN1_OCTET_STRING ||
      ASN1_STRING_length(iv->value.octet_string) != block)
    return false;
  const int length = ASN1_STRING_length(data);
  // Padded CBC output is at least one block and always whole blocks: with AES, 48 bytes pass and
  // 50 do not.
  return length > 0 && length % block == 0;
}

// An EncryptedPrivateKeyInfo filling the whole input; none for any other
// content.
SigPtr encrypted_key_info(std::string_view der) {
  if (der.size() > LONG_MAX) return nullptr;
  const unsigned char* p = bytes_of(der);
  // X509_SIG is an algorithm followed by an octet string, the same layout as
  // EncryptedPrivateKeyInfo. A plain PKCS#8 key starts with a version number and does not decode
  // as one, so the result also tells the two apart.
  SigPtr info(d2i_X509_SIG(nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  if (!info || p != bytes_of(der) + der.size()) return nullptr;
  return info;
}

// A private key in any DER form OpenSSL knows (PKCS#8, encrypted with the
// password, or the key type's own), filling the whole input.
PkeyOwner decode_private_key(std::string_view der, std::optional<std::string_view> password) {
  if (der.empty()) return nullptr;
  EVP_PKEY* key = nullptr;
  // The decoder stores its result through &key, so key must stay in place until decoding is done.
  // The null structure and key type let it try each form it knows.
  DecoderPtr decoder(
      OSSL_DECODER_CTX_new_for_pkey(&key, "DER", nullptr, nullptr, EVP_PKEY_KEYPAIR, nullptr, nullptr));
  if (!decoder) {
    ERR_clear_error();
    return nullptr;
  }
  if (password) OSSL_DECODER_CTX_set_passphrase(decoder.get(), bytes_of(*password), password->size());
  const unsigned char* data = bytes_of(der);
  std::size_t left = der.size();
  const bool decoded = OSSL_DECODER_from_data(decoder.get(), &data, &left) == 1;
  ERR_clear_error();
  // Takes ownership before the checks below, so a key that was decoded but is followed by extra
  // bytes is freed on the early return.
  PkeyOwner owned(key);
  if (!decoded || left != 0) return nullptr;
  return owned;
}

// The key belongs to the certificate. A certificate that stores its EC point
// compressed matches no key, as it never has: the point is compared as the
// certificate stores it with the key's point, which is always uncompressed.
bool key_matches_certificate(X509* certificate, EVP_PKEY* key) {
  if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
    const unsigned char* point = nullptr;
    int length = 0;
    // The first byte of an encoded EC point names its form: 0x04 is uncompressed, 0x02 and 0x03
    // are compressed.
    if (X509_PUBKEY_get0_param(nullptr, &point, &length, nullptr, X509_get_X509_PUBKEY(certificate)) != 1 ||
        length < 1 || point[0] != 0x04)
      return false;
  }
  const bool matches = X509_check_private_key(certificate, key) == 1;
  ERR_clear_error();
  return matches;
}

}  // namespace

KsefResult<KsefCertificate> load_ksef_certificate(std::string_view file, const CertificateProfile& profile) {
  // Ends the load with the profile's own code, so online and offline certificate files report
  // different errors.
  const auto unreadable = [&] {
    report_error_line("ksef", kNotX509);
    return std::unexpected(std::string(profile.file_error));
  };
  KsefCertificate cert;
  const auto blocks = pem_blocks(file);
  // The first CERTIFICATE block is used, so in a file with a whole chain the user's own
  // certificate has to come first.
  const auto pem = std::find_if(blocks.begin(), blocks.end(), [](const PemBlock& b) { return b.name == "CERTIFICATE"; });
  cert.der = pem != blocks.end() ? pem->der : std::string(file);
  auto x509 = parse_certificate(cert.der);
  if (!x509) return unreadable();

  auto serial = serial_content(X509_get0_serialNumber(x509.get()));
  if (!serial) return unreadable();
  // DER puts a zero byte before a positive number whose top bit is set. Content 00 80 loses it and
  // gives the hex "80" and the decimal "128". The last byte is never dropped, so serial zero stays
  // "00" and "0".
  std::string_view magnitude = *serial;
  while (magnitude.size() > 1 && magnitude.front() == '\0') magnitude.remove_prefix(1);
  cert.serial_hex = upper_hex(magnitude);
  BnPtr number(BN_bin2bn(bytes_of(magnitude), static_cast<int>(magnitude.size()), nullptr));
  char* decimal = number ? BN_bn2dec(number.get()) : nullptr;
  if (decimal == nullptr) return unreadable();
  cert.serial_decimal = decimal;
  OPENSSL_free(decimal);

  auto not_after = validity_end(X509_get0_notAfter(x509.get()));
  if (!not_after) return unreadable();
  // Stored without comparing it to the current time, so an expired certificate loads as well.
  cert.not_after = *not_after;

  // Will point into x509, so it is not freed here and must not be used after x509 is gone.
  ASN1_OBJECT* algorithm = nullptr;
  X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(x509.get()));
  const int key_type = OBJ_obj2nid(algorithm);
  if (key_type != NID_rsaEncryption && key_type != NID_X9_62_id_ecPublicKey) {
    report_error_line("ksef", fmt::format("certyfikat z nieobsługiwanym algorytmem klucza {}", dotted(algorithm)));
    return unreadable();
  }
  // The identifier above only names the algorithm; this confirms that the key itself decodes.
  const bool key_reads = X509_get0_pubkey(x509.get()) != nullptr;
  ERR_clear_error();
  if (!key_reads) return unreadable();
  cert.key_algorithm = key_type == NID_rsaEncryption ? KeyAlgorithm::Rsa : KeyAlgorithm::Ec;

  auto usage = first_key_usage_byte(x509.get());
  if (!usage) return unreadable();
  // A certificate without the extension passes. With it, a byte of 0x80 fits the online profile
  // only, 0x40 the offline one only, and 0xC0 both.
  if (*usage && (**usage & profile.key_usage_bit) == 0) {
    report_error_line("ksef", fmt::format("certyfikat bez {} w keyUsage — innego typu", profile.usage_name));
    return std::unexpected(std::string(profile.usage_error));
  }

  auto issuer = x500_name_reversed(X509_get_issuer_name(x509.get()));
  if (!issuer) {
    report_error_line("ksef", "nieczytelny wystawca certyfikatu");
    return std::unexpected(std::string(profile.file_error));
  }
  // The issuer goes into the signed login document as text: a character XML
  // cannot hold would make KSeF refuse it as not well-formed.
  if (const auto bad = first_non_xml_char(*issuer)) {
    const auto named = *bad == 0xFFFFFFFFu ? std::string("bajt spoza UTF-8") : fmt::format("U+{:04X}", *bad);
    report_error_line("ksef", fmt::format("wystawca certyfikatu ze znakiem niedozwolonym w XML: {}", named));
    // Returns a finished message instead of an error code, because the text names the offending
    // character.
    return std::unexpected(fmt::format(
        "Nazwa wystawcy certyfikatu zawiera znak, którego nie może zawierać dokument XML ({}); KSeF nie przyjmie "
        "logowania tym certyfikatem.",
        named));
  }
  cert.issuer = std::move(*issuer);
  return cert;
}

KsefResult<KsefPrivateKey> load_ksef_private_key(std::string_view file, std::optional<std::string_view> password,
                                                 const KsefCertificate& certificate) {
  // From here on an empty password equals none, so an encrypted key then reports a missing
  // password and not a wrong one.
  if (password && password->empty()) password.reset();
  std::string der(file);
  const auto blocks = pem_blocks(file);
  // The order of labels decides, not the order in the file: with both an encrypted and a plain
  // PKCS#8 block, the encrypted one is used. Blocks with other labels, such as a certificate in
  // the same file, are skipped.
  for (std::string_view label : {"ENCRYPTED PRIVATE KEY", "PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY"}) {
    const auto pem = std::find_if(blocks.begin(), blocks.end(), [&](const PemBlock& b) { return b.name == label; });
    if (pem == blocks.end()) continue;
    // OpenSSL's own PEM encryption (a password-derived key without a salt
    // worth the name) is refused rather than decrypted.
    if (pem->legacy_encrypted) return std::unexpected(key_file_failure("klucz zaszyfrowany w starym formacie PEM OpenSSL"));
    der = pem->der;
    break;
  }

  // Encryption is judged by the content, not by the PEM label, so a raw DER file goes through the
  // same checks.
  const auto encrypted_info = encrypted_key_info(der);
  const bool encrypted = encrypted_info != nullptr;
  if (encrypted) {
    // Comes before the password test, so an encryption this program does not take is reported as
    // such even when no password was given.
    if (!supported_key_encryption(encrypted_info.get()))
      return std::unexpected(key_file_failure("szyfrowanie inne niż PBES2 z PBKDF2 i AES albo 3DES"));
    if (!password) {
      report_error_line("ksef", "klucz prywatny zaszyfrowany, a hasła nie podano");
      return std::unexpected(std::string(err::ksef_key_password));
    }
  }
  // A password given for a key that is not encrypted is ignored and causes no error.
  auto key = decode_private_key(der, encrypted ? password : std::nullopt);
  if (!key) {
    // The encryption parameters were accepted above, so a failure here is put down to the
    // password. Damaged ciphertext cannot be told from it and reports the same code.
    if (encrypted) return std::unexpected(wrong_password());
    return std::unexpected(key_file_failure("plik nie zawiera klucza prywatnego"));
  }

  // Brings every accepted input form to PKCS#8, so users of pkcs8_der meet a single, unencrypted
  // format.
  Pkcs8Ptr info(EVP_PKEY2PKCS8(key.get()));
  ERR_clear_error();
  if (!info) return std::unexpected(key_file_failure("PKCS#8 bez klucza RSA ani EC"));
  const ASN1_OBJECT* algorithm = nullptr;
  PKCS8_pkey_get0(&algorithm, nullptr, nullptr, nullptr, info.get());
  KsefPrivateKey out;
  const int key_type = OBJ_obj2nid(algorithm);
  if (key_type == NID_rsaEncryption) {
    out.algorithm = KeyAlgorithm::Rsa;
  } else if (key_type == NID_X9_62_id_ecPublicKey) {
    out.algorithm = KeyAlgorithm::Ec;
  } else {
    report_error_line("ksef", fmt::format("klucz prywatny z nieobsługiwanym algorytmem {}", dotted(algorithm)));
    return std::unexpected(key_file_failure("PKCS#8 bez klucza RSA ani EC"));
  }
  unsigned char* encoded = nullptr;
  const int size = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &encoded);
  if (size <= 0) return std::unexpected(key_file_failure("PKCS#8 bez klucza RSA ani EC"));
  out.pkcs8_der = text_of(encoded, static_cast<std::size_t>(size));
  // Overwrites the temporary copy of the unencrypted key before releasing it; the copy in out
  // remains for the caller.
  OPENSSL_clear_free(encoded, static_cast<std::size_t>(size));

  // Works from the stored DER, so a KsefCertificate whose der does not parse ends as a key
  // mismatch, not as a certificate error.
  auto x509 = parse_certificate(certificate.der);
  if (!x509 || !key_matches_certificate(x509.get(), key.get())) {
    report_error_line("ksef", "klucz prywatny nie pasuje do certyfikatu");
    return std::unexpected(std::string(err::ksef_key_mismatch));
  }
  return out;
}

}  // namespace vestrano::ksef
