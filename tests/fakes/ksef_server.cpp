/*
 * Plays the KSeF 2.0 API for tests: a loopback server hands requests to one shared State, which
 * records them and answers under a single mutex. A client walks a fixed path: it takes a
 * challenge, signs it, polls the login, redeems tokens, opens a session with an RSA-wrapped AES
 * key, uploads encrypted invoices and then reads statuses, lists and UPOs. Requests are matched by
 * "METHOD /path template", and the same text keys the counters, scripted errors and held replies.
 * The test-side methods take the same mutex and change queues and switches that later requests
 * consume.
 */
#include "fakes/ksef_server.hpp"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "core/base64.hpp"
#include "core/time.hpp"

namespace vestrano::fakes {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::system_clock;

// XPath matches on namespace URIs, so a login document in another namespace yields empty texts and
// is refused as "unknown challenge" even if its element names are right.
constexpr const char* kAuthNs = "http://ksef.mf.gov.pl/auth/token/2.0";
constexpr const char* kFaNs = "http://crd.gov.pl/wzor/2025/06/25/13775/";

// Gives the 32 raw digest bytes, not hex: callers either base64-encode them for a reply or compare
// them with a decoded request field.
std::string sha256_bytes(std::string_view data) {
  unsigned char d[32];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  return std::string(reinterpret_cast<char*>(d), 32);
}

// Callers cut the first ten characters off as the date and sort stored_at values as plain text, so
// the form must start with the date and order like the time itself.
std::string iso(Clock::time_point t) {
  return format_db_time(std::chrono::time_point_cast<std::chrono::microseconds>(t));
}

// The argument counts bytes, so random_hex(5) gives 10 digits. The generator is shared by all
// servers in the process and therefore has its own lock; the mutex of one State would not protect
// it from another.
std::string random_hex(std::size_t bytes) {
  static std::mt19937_64 random{std::random_device{}()};
  static std::mutex guard;
  std::lock_guard lock(guard);
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) out += fmt::format("{:02X}", static_cast<unsigned>(random() & 0xff));
  return out;
}

// A reference number of the API's form: date, kind, 10 + 10 + 2 hex digits.
std::string reference_number(Clock::time_point now, const char* kind) {
  // For a moment on 2025-06-25 and kind "SO" the date part becomes 20250625, giving
  // 20250625-SO-0123456789-ABCDEF0123-4F with random hex groups. The date follows the moment
  // passed in, so a clock set by a test shows up here.
  std::string date = iso(now).substr(0, 10);
  std::erase(date, '-');
  return fmt::format("{}-{}-{}-{}-{}", date, kind, random_hex(5), random_hex(5), random_hex(1));
}

// The tax authority's TEST-ONLY key and its self-signed certificate.
struct MfKey {
  // Owned by this struct and freed by its destructor, so an MfKey must not be copied: two copies
  // would free the same key.
  EVP_PKEY* key = nullptr;
  std::string certificate_der;
  // Makes a fresh key pair per object, so a session key wrapped for one server cannot be unwrapped
  // by another. Clients have to fetch the certificate from the server they talk to.
  MfKey() {
    key = EVP_RSA_gen(2048);
    X509* x = X509_new();
    // X.509 version numbers start at zero, so 2 means version 3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Starts one day back so that the certificate is already valid when it is made. These dates
    // follow the system clock, not a clock set with set_clock.
    X509_gmtime_adj(X509_getm_notBefore(x), -86400);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 365);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Fake KSeF TEST ONLY"),
                               -1, -1, 0);
    // Issuer equals subject because the certificate signs itself. The name is copied, so this has
    // to come after the CN entry is added.
    X509_set_issuer_name(x, name);
    X509_sign(x, key, EVP_sha256());
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer itself, hence OPENSSL_free below. The length is
    // passed on because DER may contain zero bytes.
    const int len = i2d_X509(x, &der);
    certificate_der.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
    OPENSSL_free(der);
    X509_free(x);
  }
  ~MfKey() { EVP_PKEY_free(key); }

  // Undoes RSA-OAEP with SHA-256 as both the digest and the MGF1 hash; a client that leaves MGF1
  // at SHA-1 gets nullopt, as does any other failure. The caller checks the length of the result.
  std::optional<std::string> unwrap(std::string_view wrapped) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    std::optional<std::string> out;
    std::size_t len = 0;
    if (ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1 &&
        EVP_PKEY_decrypt(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(wrapped.data()), wrapped.size()) == 1) {
      // The first decrypt call only reports an upper bound (256 bytes at most for this 2048-bit
      // key). The second writes the data and sets the true length, 32 for an AES-256 key, so the
      // buffer is cut afterwards.
      std::string buffer(len, '\0');
      if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(buffer.data()), &len,
                           reinterpret_cast<const unsigned char*>(wrapped.data()), wrapped.size()) == 1) {
        buffer.resize(len);
        out = std::move(buffer);
      }
    }
    EVP_PKEY_CTX_free(ctx);
    return out;
  }
};

// Decrypts AES-256-CBC with PKCS#7 padding and gives nullopt for a key or IV of the wrong size, a
// length that is not a multiple of 16, or bad padding. A wrong key usually shows up as bad
// padding, though not always, which is why the upload route compares hashes as well.
std::optional<std::string> aes_cbc_decrypt(std::string_view key, std::string_view iv, std::string_view data) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // EVP_DecryptUpdate may write up to one block more than its input, so the buffer has 16 spare
  // bytes.
  std::string out(data.size() + 16, '\0');
  int len = 0, tail = 0;
  // The size checks must come first: OpenSSL reads 32 and 16 bytes from the pointers without
  // knowing how long the strings are.
  const bool ok =
      key.size() == 32 && iv.size() == 16 &&
      EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
      EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  // A 100-byte text arrives as 112 bytes. Update holds the last block back and writes 96, Final
  // strips the padding and writes 4, so the result is cut to 100.
  out.resize(static_cast<std::size_t>(len + tail));
  return out;
}

// The text of the first node an XPath expression finds (prefix "a" is the
// authentication namespace, "f" the FA(3) one).
std::string xpath_text(xmlDocPtr doc, const char* expression) {
  // Gives an empty string when nothing matches, so a caller cannot tell a missing element from an
  // empty one. The result is a copy and stays valid after the document is freed.
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(ctx, BAD_CAST "a", BAD_CAST kAuthNs);
  xmlXPathRegisterNs(ctx, BAD_CAST "f", BAD_CAST kFaNs);
  xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST expression, ctx);
  std::string text;
  if (found && found->nodesetval && found->nodesetval->nodeNr > 0) {
    xmlChar* content = xmlNodeGetContent(found->nodesetval->nodeTab[0]);
    if (content) text = reinterpret_cast<char*>(content);
    xmlFree(content);
  }
  xmlXPathFreeObject(found);
  xmlXPathFreeContext(ctx);
  return text;
}

// Owns a parsed document for the length of a scope. doc is null when the text is not well-formed,
// which callers must check before using it; the destructor accepts null. Not to be copied, since
// both copies would free the same tree.
struct XmlDoc {
  xmlDocPtr doc = nullptr;
  // XML_PARSE_NONET keeps the parser from fetching anything over the network.
  explicit XmlDoc(std::string_view text)
      : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "in.xml", nullptr, XML_PARSE_NONET)) {}
  ~XmlDoc() { xmlFreeDoc(doc); }
};

}  // namespace

// An empty result means valid; otherwise it holds the messages libxml2 gave, joined together. The
// schema is parsed anew on each call, while the catalog is loaded once per process.
std::string FakeKsefServer::validate(const std::string& schema_file, std::string_view text) {
  const std::string schema_path = schema_dir() + "/" + schema_file;
  static std::once_flag catalog;
  // The catalog maps addresses named in the schemas to other locations such as local files, so it
  // has to be loaded before the first schema is parsed. call_once is needed because several
  // servers may validate at the same time.
  std::call_once(catalog, [] {
    xmlInitializeCatalog();
    const auto catalog_path = fmt::format("{}/catalog.xml", FakeKsefServer::schema_dir());
    xmlLoadCatalog(catalog_path.c_str());
  });
  std::string errors;
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schema_path.c_str());
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  // This text is not empty, so it counts as a validation error: an uploaded invoice then ends with
  // status 450 and this message in its details.
  if (schema == nullptr) return "schema not parsed: " + schema_path;
  xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema);
  // The lambda captures nothing because libxml2 takes a plain function pointer; the error string
  // reaches it through the user-data argument instead.
  xmlSchemaSetValidStructuredErrors(
      context, [](void* out, xmlErrorPtr error) { *static_cast<std::string*>(out) += error->message; }, &errors);
  XmlDoc doc(text);
  // A document that does not parse is not validated at all. The "invalid" fallback covers a
  // non-zero result that came without a message, since an empty string would read as valid.
  if (doc.doc == nullptr) errors += "not well-formed";
  else if (xmlSchemaValidateDoc(context, doc.doc) != 0 && errors.empty()) errors = "invalid";
  // The validation context refers to the schema, so it is freed first.
  xmlSchemaFreeValidCtxt(context);
  xmlSchemaFree(schema);
  return errors;
}

namespace {

// Whether the enveloped signature of the document verifies with the
// certificate it carries (the certificate chain is not checked).
bool xades_signature_verifies(xmlDocPtr doc, std::string& why) {
  // xmlsec is set up once per process. If that fails, ready stays false and later calls report the
  // same reason rather than trying again.
  static std::once_flag init;
  static bool ready = false;
  std::call_once(init, [] {
    ready = xmlSecInit() >= 0 && xmlSecCryptoAppInit(nullptr) >= 0 && xmlSecCryptoInit() >= 0;
  });
  if (!ready) {
    why = "xmlsec not initialised";
    return false;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // Without a DTD, libxml2 does not know that "Id" attributes are identifiers. They are registered
  // here so that signature references such as "#signed-props" can find their elements; otherwise
  // those references would not resolve.
  const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
  xmlSecAddIDs(doc, root, ids);
  xmlNodePtr signature = xmlSecFindNode(root, xmlSecNodeSignature, xmlSecDSigNs);
  if (signature == nullptr) {
    why = "no signature";
    return false;
  }
  xmlSecKeysMngrPtr manager = xmlSecKeysMngrCreate();
  xmlSecCryptoAppDefaultKeysMngrInit(manager);
  xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(manager);
  // The key comes from the certificate inside the signature. This flag lets xmlsec use it although
  // no trusted issuer vouches for it, as with the self-signed pairs from write_seller_credentials.
  ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
  // Both tests are needed: a return of 0 or more says only that processing ran, and a document
  // changed after signing can get that far. The status says whether the digests and the signature
  // matched.
  const bool ok = xmlSecDSigCtxVerify(ctx, signature) >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
  if (!ok) why = "signature does not verify";
  xmlSecDSigCtxDestroy(ctx);
  xmlSecKeysMngrDestroy(manager);
  return ok;
}

// Builds a problem-details body. `status` is the HTTP status, while `code` is the API's own error
// number inside the errors list; the description fills title, detail and the error entry alike.
Json problem(int status, int code, std::string description) {
  return Json{{"title", description},
              {"status", status},
              {"detail", description},
              {"errors", Json::array({Json{{"code", code}, {"description", description}}})}};
}

FakeResponse error_reply(int status, int code, std::string description) {
  return FakeResponse::json(status, problem(status, code, std::move(description)).dump());
}

// The header carries the base64 SHA-256 of the body so that a client can check the download. It is
// computed before the body is moved into the reply.
FakeResponse xml_reply(std::string body) {
  FakeResponse r;
  r.status = 200;
  r.headers.emplace_back("Content-Type", "application/xml");
  r.headers.emplace_back("x-ms-meta-hash", base64::encode(sha256_bytes(body)));
  r.body = std::move(body);
  return r;
}

// Empty segments vanish, so "/sessions//online/" gives {"sessions", "online"}. Each segment is
// decoded after the cut, so a slash that only appears through decoding does not split it further.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    auto j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    out.push_back(form_decode(std::string_view(path).substr(i, j - i)));
    i = j;
  }
  return out;
}

}  // namespace

// Everything the server remembers. The request handler holds it through a shared_ptr of its own.
// The fields are read and changed with m held; the mutex is not recursive, so code running under
// it must not call the public methods of the fake.
struct FakeKsefServer::State {
  mutable std::mutex m;
  MfKey mf;
  std::vector<FakeRequest> requests;
  // Keyed by method and path template, for example "GET /sessions/{referenceNumber}". Requests
  // that end in a refusal count too.
  std::map<std::string, int> counts;
  // Error statuses by the same key, one used per request. A 0 is used up as well but lets its
  // request through to the normal answer, so {0, 503} fails the second call.
  std::map<std::string, std::deque<int>> scripted;
  // Each entry is an HTTP status and a function that builds the error text from the request, which
  // lets a test have request data sent back in an error.
  std::map<std::string, std::deque<std::pair<int, std::function<std::string(const FakeRequest&)>>>> echoes;
  std::deque<std::function<std::string(const FakeRequest&)>> auth_refusal_echoes;
  // Belongs to the next login that is signed: the queue moves into its AuthOperation and is
  // emptied here.
  std::deque<int> auth_statuses;
  int last_auth_status = 200;
  // The two lifetimes only set validUntil in the replies. A token stops working when
  // expire_access_tokens lists it, not when its time has passed.
  std::chrono::seconds access_lifetime{900};
  std::chrono::seconds refresh_lifetime{7 * 86400};
  // How many status reads of an invoice answer 150 before its outcome shows. With 2, the first and
  // second reads say "processing" and the third gives the result, counted for each invoice
  // separately.
  int processing_polls = 0;
  // One code is taken per upload that passes the decryption and hash checks; 0 and 200 stand for
  // normal handling.
  std::deque<int> invoice_statuses;
  bool duplicate_original = true;
  int drop_upload_reply = 0;  // the upload whose reply is dropped: 1 the next one, 0 none
  std::set<std::string> without_reference;  // "METHOD /path-pattern" whose next answer names nothing
  int session_list_page_size = 0;  // 0: the page the request asks for
  bool repeat_session_list_token = false;
  KsefNumberAnswer ksef_numbers = KsefNumberAnswer::Given;
  bool list_without_references = false;
  struct PendingHold {
    int requests_left = 1;  // this many more requests, the last one held
    std::shared_ptr<ReplyHold> hold;
  };
  // Several holds may wait on one key, each with its own countdown.
  std::map<std::string, std::vector<PendingHold>> holds;

  // One login between the signed request and the redeeming of its tokens. Reads take `statuses`
  // from the front; the last one taken becomes final_status and is repeated from then on.
  struct AuthOperation {
    std::string nip;
    std::deque<int> statuses;
    int final_status = 200;
    bool redeemed = false;
  };
  // Challenges handed out and not yet used by a successful login.
  std::set<std::string> challenges;
  std::map<std::string, std::string> auth_tokens;  // token -> reference
  std::map<std::string, AuthOperation> operations;
  std::map<std::string, std::string> access_tokens;  // token -> nip
  // Expired tokens also stay in access_tokens, so bearer_nip has to look in both.
  std::set<std::string> expired_access;
  std::map<std::string, std::string> refresh_tokens;  // token -> nip
  // One entry per successful signature, in order, so a NIP that logs in twice appears twice.
  std::vector<std::string> authenticated;

  // The key and IV are raw bytes (32 and 16), checked when the session opens, and are used for
  // each invoice uploaded to it.
  struct Session {
    std::string key, iv, nip;
    Json form_code;
    bool closed = false;
    // Indexes into State::invoices rather than pointers, because that vector moves its elements as
    // it grows. They stay right as long as invoices are only appended and never removed or
    // reordered.
    std::vector<std::size_t> invoices;
  };
  std::map<std::string, Session> sessions;
  std::vector<Invoice> invoices;
  std::map<std::string, int> status_polls;  // invoice reference -> polls made
  // Keeps the reason of the latest refusal; a later success does not clear it.
  std::string last_refusal;
  // The moment tokens, sessions and invoices are dated from; the system
  // clock unless a test sets its own.
  std::function<Clock::time_point()> clock;

  Clock::time_point now() const { return clock ? clock() : Clock::now(); }
  FakeResponse handle(const FakeRequest& request);
  // The answer, with the lock held.
  FakeResponse answer(const FakeRequest& request, const std::string& key, const std::vector<std::string>& segments);
  std::optional<std::string> bearer_nip(const FakeRequest& request, FakeResponse& refusal);
  Json invoice_status(const Invoice& invoice, bool processing) const;
  std::string upo_of(const Invoice& invoice) const;
  // The KSeF number an acceptance gives the invoice.
  static std::string ksef_number_of(const Invoice& invoice);
};

namespace {

// The API description's path template of a concrete path.
std::string path_pattern(const std::vector<std::string>& s) {
  // Gives an empty string for a path it does not know, which answer turns into 404. The texts must
  // match the keys compared in answer and the method_path strings tests pass, letter for letter.
  const auto n = s.size();
  if (n >= 2 && s[0] == "auth") {
    if (n == 2 && (s[1] == "challenge" || s[1] == "xades-signature")) return "/auth/" + s[1];
    if (n == 3 && s[1] == "token") return "/auth/token/" + s[2];
    // Comes after the fixed names of the same length; placed earlier it would take "challenge" for
    // a reference number.
    if (n == 2) return "/auth/{referenceNumber}";
  }
  if (n == 2 && s[0] == "security" && s[1] == "public-key-certificates") return "/security/public-key-certificates";
  // Tested before the general session paths for the same reason: "/sessions/online" would
  // otherwise read as a session called "online".
  if (n >= 2 && s[0] == "sessions" && s[1] == "online") {
    if (n == 2) return "/sessions/online";
    if (n == 4 && s[3] == "invoices") return "/sessions/online/{referenceNumber}/invoices";
    if (n == 4 && s[3] == "close") return "/sessions/online/{referenceNumber}/close";
  }
  if (n >= 2 && s[0] == "sessions") {
    if (n == 2) return "/sessions/{referenceNumber}";
    if (n == 3 && s[2] == "invoices") return "/sessions/{referenceNumber}/invoices";
    if (n == 4 && s[2] == "invoices") return "/sessions/{referenceNumber}/invoices/{invoiceReferenceNumber}";
    if (n == 6 && s[2] == "invoices" && s[3] == "ksef" && s[5] == "upo")
      return "/sessions/{referenceNumber}/invoices/ksef/{ksefNumber}/upo";
  }
  if (n == 3 && s[0] == "invoices" && s[1] == "ksef") return "/invoices/ksef/{ksefNumber}";
  if (n == 3 && s[0] == "invoices" && s[1] == "query" && s[2] == "metadata") return "/invoices/query/metadata";
  return {};
}

}  // namespace

// Gives the NIP behind the access token, or fills `refusal` and returns nullopt. A missing header,
// an unknown token and an expired one all get the same 401, so a client cannot tell them apart.
std::optional<std::string> FakeKsefServer::State::bearer_nip(const FakeRequest& request, FakeResponse& refusal) {
  const auto header = request.header("Authorization");
  const std::string token = header.starts_with("Bearer ") ? header.substr(7) : "";
  auto it = access_tokens.find(token);
  if (it == access_tokens.end() || expired_access.contains(token)) {
    refusal = error_reply(401, 21301, "Brak autoryzacji.");
    return std::nullopt;
  }
  return it->second;
}

// `processing` hides the outcome: the reply then carries status 150 and neither details nor KSeF
// number, although the outcome was already settled at upload.
Json FakeKsefServer::State::invoice_status(const Invoice& inv, bool processing) const {
  const std::string now = iso(this->now());
  Json j{{"ordinalNumber", inv.ordinal},
         {"invoiceNumber", inv.invoice_number},
         {"referenceNumber", inv.reference},
         {"invoiceHash", base64::encode(sha256_bytes(inv.xml))},
         {"invoicingDate", now},
         {"invoicingMode", "Online"}};
  if (processing) {
    j["status"] = {{"code", 150}, {"description", "Trwa przetwarzanie"}};
    return j;
  }
  j["status"] = {{"code", inv.status_code}, {"description", inv.status_description}};
  // Details and extensions are left out when empty rather than sent as empty values.
  if (!inv.details.empty()) j["status"]["details"] = inv.details;
  if (!inv.extensions.empty()) j["status"]["extensions"] = inv.extensions;
  if (inv.status_code == 200) {
    // Missing drops the key from the reply and Empty sends it with no text: two ways an accepted
    // invoice can come back without a usable number.
    if (ksef_numbers != KsefNumberAnswer::Missing)
      j["ksefNumber"] = ksef_numbers == KsefNumberAnswer::Empty ? std::string() : inv.ksef_number;
    j["acquisitionDate"] = inv.stored_at;
    j["permanentStorageDate"] = inv.stored_at;
  }
  return j;
}

// For NIP 1234567890 and issue date 2025-06-25 this gives 1234567890-20250625-, then 12 and 2 hex
// digits. Those are random, so each call yields another number; it must be called once per
// acceptance and the result stored.
std::string FakeKsefServer::State::ksef_number_of(const Invoice& inv) {
  std::string date = inv.issue_date;
  std::erase(date, '-');
  return fmt::format("{}-{}-{}-{}", inv.seller_nip, date, random_hex(6), random_hex(1));
}

// Builds the confirmation anew on each read, so both of its timestamps are the moment of reading.
// The session lookup uses at(), which throws for an unknown reference; it holds because invoices
// are only stored under a session that exists.
std::string FakeKsefServer::State::upo_of(const Invoice& inv) const {
  const std::string now = format_local_rfc3339(std::chrono::time_point_cast<std::chrono::microseconds>(this->now()));
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Potwierdzenie xmlns=\"http://upo.schematy.mf.gov.pl/KSeF/v4-3\">\n"
      "\t<NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>\n"
      "\t<NumerReferencyjnySesji>{}</NumerReferencyjnySesji>\n"
      "\t<Uwierzytelnienie>\n\t\t<IdKontekstu>\n\t\t\t<Nip>{}</Nip>\n\t\t</IdKontekstu>\n"
      "\t\t<SkrotDokumentuUwierzytelniajacego>{}</SkrotDokumentuUwierzytelniajacego>\n\t</Uwierzytelnienie>\n"
      "\t<NazwaStrukturyLogicznej>Schemat_FA(3)_v1-0E.xsd</NazwaStrukturyLogicznej>\n"
      "\t<KodFormularza>FA (3)</KodFormularza>\n"
      "\t<Dokument>\n\t\t<NipSprzedawcy>{}</NipSprzedawcy>\n\t\t<NumerKSeFDokumentu>{}</NumerKSeFDokumentu>\n"
      "\t\t<NumerFaktury>{}</NumerFaktury>\n\t\t<DataWystawieniaFaktury>{}</DataWystawieniaFaktury>\n"
      "\t\t<DataPrzeslaniaDokumentu>{}</DataPrzeslaniaDokumentu>\n"
      "\t\t<DataNadaniaNumeruKSeF>{}</DataNadaniaNumeruKSeF>\n"
      "\t\t<SkrotDokumentu>{}</SkrotDokumentu>\n\t\t<TrybWysylki>Online</TrybWysylki>\n\t</Dokument>\n"
      "</Potwierdzenie>\n",
      inv.session_reference, sessions.at(inv.session_reference).nip, base64::encode(sha256_bytes(inv.reference)),
      inv.seller_nip, inv.ksef_number, inv.invoice_number, inv.issue_date, now, now,
      base64::encode(sha256_bytes(inv.xml)));
}

// A path outside /v2/ is answered before the lock and is neither recorded nor counted.
FakeResponse FakeKsefServer::State::handle(const FakeRequest& request) {
  std::string path = request.path();
  if (!path.starts_with("/v2/")) return error_reply(404, 404, "Nie znaleziono.");
  // Cuts "/v2" and keeps the slash: "/v2/sessions/online" becomes {"sessions", "online"}.
  const auto segments = split_path(path.substr(3));
  const std::string pattern = path_pattern(segments);
  const std::string key = request.method + " " + pattern;
  // Held until the answer is ready, so requests are handled one at a time. Recording and counting
  // come first, which is why refused requests appear in requests() and count() as well.
  std::lock_guard lock(m);
  requests.push_back(request);
  ++counts[key];
  std::shared_ptr<ReplyHold> held;
  // Counts down each hold on this key. With nth = 2 the first request leaves 1 and the second
  // reaches 0 and is held. Holds that have fired are then removed so that they do not touch later
  // requests.
  if (auto h = holds.find(key); h != holds.end()) {
    for (auto& pending : h->second)
      if (--pending.requests_left == 0) held = pending.hold;
    std::erase_if(h->second, [](const PendingHold& p) { return p.requests_left <= 0; });
  }
  auto reply = answer(request, key, segments);
  // The hold travels with the reply and is not waited on here, so the lock is released first. By
  // then the request has taken effect: a held upload is already stored and visible to other calls.
  if (held) reply.hold = std::move(held);
  return reply;
}

FakeResponse FakeKsefServer::State::answer(const FakeRequest& request, const std::string& key,
                                           const std::vector<std::string>& segments) {
  const std::string pattern = key.substr(key.find(' ') + 1);
  if (pattern.empty()) return error_reply(404, 404, "Nie znaleziono.");
  // Checked before the scripts, so a request without this header does not use up a scripted
  // status.
  if (request.header("x-error-format") != "problem-details") return error_reply(400, 400, "Brak x-error-format.");
  if (auto e = echoes.find(key); e != echoes.end() && !e->second.empty()) {
    // The entry is moved out before pop_front destroys it. The message function runs with the lock
    // held and must not call back into the fake.
    auto [status, message] = std::move(e->second.front());
    e->second.pop_front();
    // A status of 503 gets the error code 21503.
    return error_reply(status, 21000 + status, message(request));
  }
  if (auto s = scripted.find(key); s != scripted.end() && !s->second.empty()) {
    const int status = s->second.front();
    s->second.pop_front();
    // Returns before any route runs, so a scripted error leaves sessions, tokens and invoices
    // unchanged.
    if (status != 0)
      return error_reply(status, status == 429 ? 429 : 21000 + status, fmt::format("Odpowiedź skryptu {}.", status));
  }
  const auto now = this->now();
  FakeResponse refusal;

  if (key == "POST /auth/challenge") {
    const std::string challenge = reference_number(now, "CR");
    // Remembered until a signed request uses it; the signature route accepts only challenges found
    // here.
    challenges.insert(challenge);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return FakeResponse::json(200, Json{{"challenge", challenge},
                                        {"timestamp", iso(now)},
                                        {"timestampMs", ms},
                                        {"clientIp", "127.0.0.1"}}
                                       .dump());
  }
  if (key == "POST /auth/xades-signature") {
    // The parameter is noted for the test to find in last_refusal, but the login itself goes on.
    if (!request.query_param("verifyCertificateChain").empty()) last_refusal = "verifyCertificateChain sent";
    XmlDoc doc(request.body);
    std::string why;
    if (doc.doc == nullptr) why = "not well-formed";
    const std::string challenge = doc.doc ? xpath_text(doc.doc, "/a:AuthTokenRequest/a:Challenge") : "";
    const std::string nip = doc.doc ? xpath_text(doc.doc, "/a:AuthTokenRequest/a:ContextIdentifier/a:Nip") : "";
    // Each check runs only while `why` is empty, so the first reason is the one reported, and a
    // null document never reaches the later XPath and signature calls.
    if (why.empty() && !challenges.contains(challenge)) why = "unknown challenge";
    if (why.empty() && xpath_text(doc.doc, "/a:AuthTokenRequest/a:SubjectIdentifierType") != "certificateSubject")
      why = "subject identifier type";
    // The return value is not needed: the function fills `why` exactly when it returns false.
    if (why.empty()) xades_signature_verifies(doc.doc, why);
    if (!why.empty()) {
      last_refusal = why;
      return error_reply(400, 21111, "Nieprawidłowy podpis: " + why);
    }
    // Used up only on success. After a refusal the same challenge may be signed again, while a
    // second login with it fails as unknown.
    challenges.erase(challenge);
    authenticated.push_back(nip);
    const std::string reference = reference_number(now, "AU");
    const std::string token = "auth-" + random_hex(16);
    // The login takes the whole script with it, and clearing the queue leaves the login after it
    // with last_auth_status only.
    AuthOperation op{nip, auth_statuses, last_auth_status, false};
    auth_statuses.clear();
    operations[reference] = std::move(op);
    auth_tokens[token] = reference;
    return FakeResponse::json(
        202, Json{{"referenceNumber", reference},
                  {"authenticationToken", {{"token", token}, {"validUntil", iso(now + std::chrono::minutes(10))}}}}
                 .dump());
  }
  // Both routes take the authentication token from the signature reply, not an access token, so
  // they are handled before bearer_nip is asked.
  if (key == "GET /auth/{referenceNumber}" || key == "POST /auth/token/redeem") {
    const auto header = request.header("Authorization");
    auto token = auth_tokens.find(header.starts_with("Bearer ") ? header.substr(7) : "");
    if (token == auth_tokens.end()) return error_reply(401, 21301, "Brak autoryzacji.");
    auto& op = operations[token->second];
    if (key == "GET /auth/{referenceNumber}") {
      // The token must belong to the login named in the path; a token of another login gets 404.
      if (segments[1] != token->second) return error_reply(404, 21304, "Brak uwierzytelnienia.");
      int code = op.final_status;
      // With {100, 100, 200} three reads answer 100, 100 and 200, and later ones stay at 200. With
      // no script the first read already gives final_status.
      if (!op.statuses.empty()) {
        code = op.statuses.front();
        op.statuses.pop_front();
        if (op.statuses.empty()) op.final_status = code;
      }
      const char* description = code == 100 ? "Uwierzytelnianie w toku" : code == 200 ? "Uwierzytelnianie zakończone sukcesem"
                                                                                         : "Uwierzytelnianie zakończone niepowodzeniem";
      Json status{{"code", code}, {"description", description}};
      if (code != 100 && code != 200) status["details"] = Json::array({"Scripted refusal."});
      if (code != 100 && code != 200 && !auth_refusal_echoes.empty()) {
        // Runs with the lock held. The text replaces both the description and the details of this
        // one failed login status.
        const std::string echoed = auth_refusal_echoes.front()(request);
        auth_refusal_echoes.pop_front();
        status["description"] = echoed;
        status["details"] = Json::array({echoed});
      }
      return FakeResponse::json(
          200, Json{{"startDate", iso(now)},
                    {"authenticationMethod", "QualifiedSeal"},
                    {"authenticationMethodInfo",
                     {{"category", "XadesSignature"}, {"code", "Seal.Qualified"}, {"displayName", "Pieczęć"}}},
                    {"status", status}}
                   .dump());
    }
    // Redeeming works once, and only after reads have gone through the whole script and ended at
    // 200. With {100, 200} it is refused after one read and accepted after the second; with no
    // script it works at once.
    if (op.final_status != 200 || !op.statuses.empty() || op.redeemed)
      return error_reply(400, 21308, "Uwierzytelnianie nie zakończone albo tokeny już odebrane.");
    op.redeemed = true;
    const std::string access = "access-" + random_hex(16), refresh = "refresh-" + random_hex(16);
    access_tokens[access] = op.nip;
    refresh_tokens[refresh] = op.nip;
    return FakeResponse::json(
        200, Json{{"accessToken", {{"token", access}, {"validUntil", iso(now + access_lifetime)}}},
                  {"refreshToken", {{"token", refresh}, {"validUntil", iso(now + refresh_lifetime)}}}}
                 .dump());
  }
  if (key == "POST /auth/token/refresh") {
    const auto header = request.header("Authorization");
    auto it = refresh_tokens.find(header.starts_with("Bearer ") ? header.substr(7) : "");
    if (it == refresh_tokens.end()) return error_reply(401, 21301, "Brak autoryzacji.");
    const std::string access = "access-" + random_hex(16);
    // Adds a new access token beside the older ones, which keep working, and leaves the refresh
    // token usable again. This is how a client recovers after expire_access_tokens.
    access_tokens[access] = it->second;
    return FakeResponse::json(
        200, Json{{"accessToken", {{"token", access}, {"validUntil", iso(now + access_lifetime)}}}}.dump());
  }
  if (key == "GET /security/public-key-certificates") {
    const std::string der = base64::encode(mf.certificate_der);
    const auto from = iso(now - std::chrono::hours(24)), to = iso(now + std::chrono::hours(24 * 365));
    Json list = Json::array();
    // Both entries carry the same certificate and differ in usage and publicKeyId. Opening a
    // session accepts only the id of the SymmetricKeyEncryption entry, so a client has to choose
    // by usage.
    for (const char* usage : {"KsefTokenEncryption", "SymmetricKeyEncryption"})
      list.push_back(Json{{"certificate", der},
                          {"certificateId", base64::encode(std::string("mf-") + usage)},
                          {"publicKeyId", base64::encode(std::string("mf-key-") + usage)},
                          {"validFrom", from},
                          {"validTo", to},
                          {"usage", Json::array({usage})}});
    return FakeResponse::json(200, list.dump());
  }

  // Everything below acts for an authenticated account.
  const auto nip = bearer_nip(request, refusal);
  // From here on a bad token gives 401 before an unknown session or a wrong method is looked at.
  if (!nip) return refusal;
  // Parsing without exceptions turns an empty or broken body into a discarded value, for which
  // is_object() is false. GET requests pass through here too.
  const Json body = Json::parse(request.body, nullptr, false);

  if (key == "POST /sessions/online") {
    // Must come before the lookups below: operator[] on a const JSON object requires the key to
    // exist.
    if (!body.is_object() || !body.contains("encryption") || !body.contains("formCode"))
      return error_reply(400, 21405, "Błąd walidacji danych wejściowych.");
    const auto wrapped = base64::decode(body["encryption"].value("encryptedSymmetricKey", ""));
    const auto iv = base64::decode(body["encryption"].value("initializationVector", ""));
    const auto key_id = base64::decode(body["encryption"].value("publicKeyId", ""));
    const auto session_key = wrapped ? mf.unwrap(*wrapped) : std::nullopt;
    // The sizes are settled here, when the session opens, so that later uploads can rely on a
    // 32-byte key and a 16-byte IV.
    if (!session_key || session_key->size() != 32 || !iv || iv->size() != 16 ||
        key_id != std::optional<std::string>("mf-key-SymmetricKeyEncryption")) {
      last_refusal = "session key";
      return error_reply(400, 21405, "Nie udało się odszyfrować klucza sesji.");
    }
    const std::string reference = reference_number(now, "SO");
    sessions[reference] = Session{*session_key, *iv, *nip, body["formCode"], false, {}};
    // erase reports whether the switch was set and resets it in one step. The session exists
    // either way; only the reply leaves its reference empty.
    const std::string answered = without_reference.erase(key) > 0 ? "" : reference;
    return FakeResponse::json(
        201, Json{{"referenceNumber", answered}, {"validUntil", iso(now + std::chrono::hours(12))}}.dump());
  }
  // "/sessions/online/X/invoices" names the session in the third segment, "/sessions/X" in the
  // second. For the /invoices/ paths the value is not a session, but those return before it is
  // looked up.
  const std::string reference = segments.size() > 2 && segments[1] == "online" ? segments[2]
                                : segments.size() > 1                          ? segments[1]
                                                                               : "";
  if (key == "POST /invoices/query/metadata") {
    // pageOffset counts pages, not items: offset 2 with size 10 starts at item 20. A missing
    // offset reads as 0, and a missing or non-positive size becomes 10.
    const int offset = std::atoi(request.query_param("pageOffset").c_str());
    int size = std::atoi(request.query_param("pageSize").c_str());
    if (size <= 0) size = 10;
    Json page = Json::array();
    // Pointers into `invoices` are good here because the lock is held and nothing is appended
    // while they are in use.
    std::vector<const Invoice*> matching;
    // The permanent-storage range of the filter: from inclusive, to exclusive.
    std::optional<UtcTime> from, to;
    // A bound that is absent or cannot be parsed leaves that side of the range open.
    if (body.is_object() && body.contains("dateRange") && body["dateRange"].is_object()) {
      if (body["dateRange"].contains("from")) from = parse_rfc3339(body["dateRange"].value("from", ""));
      if (body["dateRange"].contains("to")) to = parse_rfc3339(body["dateRange"].value("to", ""));
    }
    // As the end is exclusive, two ranges that share a border return an invoice stored at that
    // moment once, not twice.
    auto in_range = [&](const Invoice& inv) {
      const auto at = parse_rfc3339(inv.stored_at);
      return at && (!from || *at >= *from) && (!to || *at < *to);
    };
    // Only the seller's view (Subject1) finds invoices; other subject types get an empty page. The
    // owner is the NIP of the session that uploaded the invoice, not the seller NIP in its XML.
    if (body.is_object() && body.value("subjectType", "") == "Subject1")
      for (const auto& inv : invoices)
        if (inv.status_code == 200 && sessions.at(inv.session_reference).nip == *nip && in_range(inv))
          matching.push_back(&inv);
    // Ordered by the permanent-storage moment, as the sort order asks.
    const bool descending = request.query_param("sortOrder") == "Desc";
    // Comparing texts works because stored_at always comes from iso. The sort is stable, so
    // invoices stored at the same moment keep their upload order and do not jump between pages.
    std::stable_sort(matching.begin(), matching.end(), [descending](const Invoice* a, const Invoice* b) {
      return descending ? a->stored_at > b->stored_at : a->stored_at < b->stored_at;
    });
    for (std::size_t i = static_cast<std::size_t>(offset) * static_cast<std::size_t>(size);
         i < matching.size() && page.size() < static_cast<std::size_t>(size); ++i) {
      const auto& inv = *matching[i];
      // Number, issue date, storage date, seller NIP and hash come from the invoice; the buyer and
      // the amounts are fixed and say nothing about its XML.
      page.push_back(Json{{"ksefNumber", inv.ksef_number},
                          {"invoiceNumber", inv.invoice_number},
                          {"issueDate", inv.issue_date},
                          {"invoicingDate", iso(now)},
                          {"acquisitionDate", iso(now)},
                          {"permanentStorageDate", inv.stored_at},
                          {"seller", {{"nip", inv.seller_nip}, {"name", "Sprzedawca"}}},
                          {"buyer", {{"identifier", {{"type", "Nip"}, {"value", "7740001454"}}}, {"name", "Nabywca"}}},
                          {"netAmount", 100.0},
                          {"grossAmount", 123.0},
                          {"vatAmount", 23.0},
                          {"currency", "PLN"},
                          {"invoicingMode", "Online"},
                          {"invoiceType", "Vat"},
                          {"formCode", {{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}}},
                          {"isSelfInvoicing", false},
                          {"hasAttachment", false},
                          {"invoiceHash", base64::encode(sha256_bytes(inv.xml))}});
    }
    // With 11 matches and size 10, page 0 compares 10 < 11 and reports more, and page 1 compares
    // 20 < 11 and ends the list.
    const bool more = (static_cast<std::size_t>(offset) + 1) * static_cast<std::size_t>(size) < matching.size();
    return FakeResponse::json(200, Json{{"hasMore", more},
                                        {"isTruncated", false},
                                        {"permanentStorageHwmDate", iso(now)},
                                        {"invoices", page}}
                                       .dump());
  }
  if (key == "GET /invoices/ksef/{ksefNumber}") {
    for (const auto& inv : invoices)
      if (inv.ksef_number == segments[2] && inv.status_code == 200) return xml_reply(inv.xml);
    return error_reply(404, 21164, "Faktura o podanym numerze KSeF nie istnieje.");
  }
  // A session of another NIP gets the same 404 as one that does not exist.
  auto session = sessions.find(reference);
  if (session == sessions.end() || session->second.nip != *nip)
    return error_reply(404, 21170, "Sesja o podanym numerze referencyjnym nie istnieje.");
  auto& s = session->second;

  if (key == "POST /sessions/online/{referenceNumber}/invoices") {
    if (s.closed) return error_reply(400, 21180, "Sesja jest zamknięta.");
    auto field = [&](const char* name) { return base64::decode(body.is_object() ? body.value(name, "") : ""); };
    const auto content = field("encryptedInvoiceContent");
    const auto plain = content ? aes_cbc_decrypt(s.key, s.iv, *content) : std::nullopt;
    // The order of the checks matters: the later ones dereference plain and content, and call
    // body.value, which throws on anything but an object. A body that is no object has no content
    // to decrypt and stops at the first check.
    std::string why;
    if (!plain) why = "content does not decrypt";
    else if (field("invoiceHash") != sha256_bytes(*plain)) why = "invoiceHash";
    else if (body.value("invoiceSize", -1) != static_cast<long long>(plain->size())) why = "invoiceSize";
    else if (field("encryptedInvoiceHash") != sha256_bytes(*content)) why = "encryptedInvoiceHash";
    else if (body.value("encryptedInvoiceSize", -1) != static_cast<long long>(content->size())) why = "encryptedInvoiceSize";
    if (!why.empty()) {
      // Such an upload is refused outright and stores nothing, so it takes no ordinal and no
      // scripted status. Faults in the XML itself are instead accepted with 202 and show in the
      // invoice's status.
      last_refusal = why;
      return error_reply(400, 21405, "Błąd walidacji danych wejściowych: " + why);
    }
    Invoice inv;
    inv.session_reference = reference;
    inv.reference = reference_number(now, "EE");
    inv.xml = *plain;
    // Counts from 1 within the session: the third upload to it gets 3.
    inv.ordinal = static_cast<int>(s.invoices.size()) + 1;
    const std::string errors = FakeKsefServer::validate("faktury/schemy/FA/schemat_FA(3)_v1-0E.xsd", inv.xml);
    XmlDoc doc(inv.xml);
    // If the XML does not parse, these fields stay empty; `errors` is then set as well and the
    // invoice ends with 450.
    if (doc.doc) {
      inv.invoice_number = xpath_text(doc.doc, "/f:Faktura/f:Fa/f:P_2");
      inv.issue_date = xpath_text(doc.doc, "/f:Faktura/f:Fa/f:P_1");
      inv.seller_nip = xpath_text(doc.doc, "/f:Faktura/f:Podmiot1/f:DaneIdentyfikacyjne/f:NIP");
      inv.invoice_type = xpath_text(doc.doc, "/f:Faktura/f:Fa/f:RodzajFaktury");
    }
    // KSeF keeps one invoice per seller NIP, number and kind.
    const Invoice* original = nullptr;
    for (const auto& earlier : invoices)
      if (earlier.status_code == 200 && earlier.seller_nip == inv.seller_nip &&
          earlier.invoice_number == inv.invoice_number && earlier.invoice_type == inv.invoice_type)
        original = &earlier;
    // Taken from the queue even when the invoice turns out to be a duplicate or invalid, so the
    // script stays in step with the uploads.
    int scripted_status = 0;
    if (!invoice_statuses.empty()) {
      scripted_status = invoice_statuses.front();
      invoice_statuses.pop_front();
    }
    // The order decides which outcome wins: a duplicate beats a scripted status, a valid invoice
    // takes the scripted status, an invalid one gets 450, and what remains is accepted.
    if (errors.empty() && original) {
      inv.status_code = 440;
      inv.status_description = "Duplikat faktury";
      inv.details = {"Faktura o tym numerze została już przyjęta."};
      if (duplicate_original)
        inv.extensions = {{"originalSessionReferenceNumber", original->session_reference},
                          {"originalKsefNumber", original->ksef_number}};
    } else if (errors.empty() && scripted_status != 0 && scripted_status != 200) {
      inv.status_code = scripted_status;
      // The mark by which accept_scripted_invoices finds the invoices it may accept later.
      inv.scripted = true;
      inv.status_description = fmt::format("Odpowiedź skryptu {}", scripted_status);
      inv.details = {"Scripted status."};
    } else if (!errors.empty()) {
      last_refusal = errors;
      inv.status_code = 450;
      inv.status_description = "Błąd weryfikacji semantyki dokumentu faktury";
      inv.details = {errors};
    } else {
      // Only an accepted invoice gets a number here; its status stays as Invoice starts out.
      inv.ksef_number = ksef_number_of(inv);
    }
    inv.stored_at = iso(now);
    // The size before push_back is the index the invoice is about to get: with 3 stored, the new
    // one becomes index 3.
    s.invoices.push_back(invoices.size());
    invoices.push_back(std::move(inv));
    // Read from the stored copy, because inv has just been moved from.
    const std::string answered = without_reference.erase(key) > 0 ? "" : invoices.back().reference;
    auto reply = FakeResponse::json(202, Json{{"referenceNumber", answered}}.dump());
    // With 2, the first upload brings the counter to 1 and the second to 0, which drops its reply;
    // the test for > 0 then keeps it at rest. The invoice is already stored, so a client that
    // simply sends it again meets the duplicate rule if it was accepted.
    reply.drop = drop_upload_reply > 0 && --drop_upload_reply == 0;
    return reply;
  }
  if (key == "POST /sessions/online/{referenceNumber}/close") {
    // Closing twice answers 204 both times. Uploads are refused from now on, while reads go on
    // working.
    s.closed = true;
    FakeResponse r;
    r.status = 204;
    return r;
  }
  if (key == "GET /sessions/{referenceNumber}") {
    int ok = 0, failed = 0;
    // Every status other than 200 counts as failed. The counts use the stored outcome and pay no
    // heed to processing_polls.
    for (auto i : s.invoices) (invoices[i].status_code == 200 ? ok : failed)++;
    Json status{{"status", {{"code", s.closed ? 200 : 100}, {"description", s.closed ? "Sesja przetworzona" : "Sesja otwarta"}}},
                {"dateCreated", iso(now)},
                {"dateUpdated", iso(now)},
                {"invoiceCount", s.invoices.size()},
                {"successfulInvoiceCount", ok},
                {"failedInvoiceCount", failed}};
    // The session's own UPO entry appears only once it is closed.
    if (s.closed)
      status["upo"] = {{"pages", Json::array({Json{{"referenceNumber", reference + "-UPO"},
                                                   {"downloadUrl", "http://127.0.0.1/upo/" + reference},
                                                   {"downloadUrlExpirationDate", iso(now + std::chrono::hours(1))}}})}};
    return FakeResponse::json(200, status.dump());
  }
  if (key == "GET /sessions/{referenceNumber}/invoices") {
    // Paged as the API describes: pageSize 10..1000 (10 when absent), the
    // next page asked for with the token of the one before.
    const std::string asked = request.query_param("pageSize");
    int size = asked.empty() ? 10 : std::atoi(asked.c_str());
    if (size < 10 || size > 1000) return error_reply(400, 21405, "Błąd walidacji danych wejściowych: pageSize");
    // Applied after the range check, so a test can force pages shorter than the 10 a client may
    // ask for.
    if (session_list_page_size > 0) size = std::min(size, session_list_page_size);
    std::size_t offset = 0;
    // The token is base64 of "reference:offset". The reference is checked so that a token from
    // another session is refused, and what follows it must be digits only.
    if (const std::string token = request.header("x-continuation-token"); !token.empty()) {
      const auto decoded = base64::decode(token);
      const std::string prefix = reference + ":";
      const std::string text = decoded ? std::string(decoded->begin(), decoded->end()) : std::string();
      if (!text.starts_with(prefix) || text.size() == prefix.size() ||
          text.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
        return error_reply(400, 21418, "Przekazany token kontynuacji ma nieprawidłowy format.");
      offset = static_cast<std::size_t>(std::stoull(text.substr(prefix.size())));
    }
    Json list = Json::array();
    for (std::size_t i = offset; i < s.invoices.size() && list.size() < static_cast<std::size_t>(size); ++i) {
      // The list shows the final outcome at once, even where a single status read would still say
      // 150, and it does not count as a poll.
      list.push_back(invoice_status(invoices[s.invoices[i]], false));
      if (list_without_references) list.back()["referenceNumber"] = "";
    }
    Json page{{"invoices", list}};
    // With 25 invoices and size 10 the tokens name 10, then 20, and the third page has none. With
    // the repeat switch on, every page names offset 10 again, so a client that only follows tokens
    // would never finish.
    const std::size_t next = repeat_session_list_token ? static_cast<std::size_t>(size) : offset + list.size();
    if (offset + list.size() < s.invoices.size() || repeat_session_list_token)
      page["continuationToken"] = base64::encode(fmt::format("{}:{}", reference, next));
    return FakeResponse::json(200, page.dump());
  }
  if (key == "GET /sessions/{referenceNumber}/invoices/{invoiceReferenceNumber}") {
    for (auto i : s.invoices)
      if (invoices[i].reference == segments[3]) {
        // The count is compared before it is raised: with processing_polls = 2, the reads see 0, 1
        // and then 2, and the third one shows the outcome.
        const bool processing = status_polls[invoices[i].reference]++ < processing_polls;
        return FakeResponse::json(200, invoice_status(invoices[i], processing).dump());
      }
    return error_reply(404, 21171, "Faktura o podanym numerze referencyjnym nie istnieje.");
  }
  if (key == "GET /sessions/{referenceNumber}/invoices/ksef/{ksefNumber}/upo") {
    // Looks only at this session's invoices, so a KSeF number from another session gives 404 here.
    for (auto i : s.invoices)
      if (invoices[i].ksef_number == segments[4] && invoices[i].status_code == 200) return xml_reply(upo_of(invoices[i]));
    return error_reply(404, 21178, "UPO nie istnieje.");
  }
  // Reached by a known path with a method it does not serve, provided the token and the session
  // were good.
  return error_reply(405, 405, "Metoda niedozwolona.");
}

FakeKsefServer::FakeKsefServer(std::uint16_t port) : state_(std::make_shared<State>()) {
  // The handler keeps its own shared_ptr, so the state lives as long as a request may still use
  // it, whatever order the members are destroyed in.
  server_ = std::make_unique<LoopbackServer>([state = state_](const FakeRequest& r) { return state->handle(r); }, port);
}

FakeKsefServer::~FakeKsefServer() = default;

std::string FakeKsefServer::origin() const { return server_->origin(); }
namespace {

// A self-signed P-256 certificate with one critical key usage, valid for two
// years, and its key, both as PEM.
std::optional<std::pair<std::string, std::string>> seller_pair(const std::string& nip, const char* usage) {
  // The NIP goes into the subject's serialNumber as "TINPL-" plus its digits. Gives nullopt when
  // any OpenSSL step checked below fails.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  std::optional<std::pair<std::string, std::string>> out;
  if (key && x) {
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 0x00ff1234);
    X509_gmtime_adj(X509_getm_notBefore(x), -86400);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 730);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    const std::string serial = "TINPL-" + nip;
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "serialNumber", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(serial.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Sklep Demo"), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Subject and issuer are the same certificate because it is self-signed.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    // `usage` is OpenSSL's configuration text: in "critical,digitalSignature" the first word marks
    // the extension critical and the rest names the usage.
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_key_usage, usage);
    // The extension goes in before signing because the signature covers it.
    if (ext && X509_add_ext(x, ext, -1) == 1 && X509_sign(x, key, EVP_sha256()) > 0) {
      BIO* cert_bio = BIO_new(BIO_s_mem());
      BIO* key_bio = BIO_new(BIO_s_mem());
      if (PEM_write_bio_X509(cert_bio, x) == 1 &&
          PEM_write_bio_PrivateKey(key_bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        const long cert_len = BIO_get_mem_data(cert_bio, &data);
        // BIO_get_mem_data points into the BIO's own memory, so both texts are copied before the
        // BIOs are freed.
        std::string cert(data, static_cast<std::size_t>(cert_len));
        const long key_len = BIO_get_mem_data(key_bio, &data);
        out = std::pair{std::move(cert), std::string(data, static_cast<std::size_t>(key_len))};
      }
      BIO_free(cert_bio);
      BIO_free(key_bio);
    }
    // X509_add_ext stores a copy, so the original is still ours to free; null is accepted here
    // when the extension could not be made.
    X509_EXTENSION_free(ext);
  }
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

bool write_private_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the text, so a write that fails late, such as on a full disk, still shows in
  // the stream state returned below.
  out.close();
  std::error_code ec;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  return static_cast<bool>(out);
}

}  // namespace

// For stem "shop" this writes shop.crt, shop.key, shop-offline.crt and shop-offline.key: two
// separate pairs, one for signing online and one for offline use. Both are made before the first
// file is written. Writing stops at the first failure and leaves the earlier files in place. The
// folder must exist already.
bool FakeKsefServer::write_seller_credentials(const std::string& folder, const std::string& stem,
                                              const std::string& nip) {
  auto online = seller_pair(nip, "critical,digitalSignature");
  auto offline = seller_pair(nip, "critical,nonRepudiation");
  if (!online || !offline) return false;
  const std::string base = folder + "/" + stem;
  return write_private_file(base + ".crt", online->first) && write_private_file(base + ".key", online->second) &&
         write_private_file(base + "-offline.crt", offline->first) &&
         write_private_file(base + "-offline.key", offline->second);
}

std::string FakeKsefServer::api_base_url() const { return server_->origin() + "/v2"; }

void FakeKsefServer::script_auth_statuses(std::vector<int> codes) {
  std::lock_guard lock(state_->m);
  // Replaces a script not yet used, unlike script(), which appends. It applies to the next
  // successfully signed login, not to one in progress.
  state_->auth_statuses.assign(codes.begin(), codes.end());
}

void FakeKsefServer::script(const std::string& method_path, std::vector<int> statuses) {
  std::lock_guard lock(state_->m);
  // The key must be spelled as path_pattern gives it, with the names in braces; one with a real
  // reference number would never match.
  auto& q = state_->scripted[method_path];
  q.insert(q.end(), statuses.begin(), statuses.end());
}

void FakeKsefServer::echo_next(const std::string& method_path, int status,
                               std::function<std::string(const FakeRequest&)> message) {
  std::lock_guard lock(state_->m);
  state_->echoes[method_path].emplace_back(status, std::move(message));
}

void FakeKsefServer::echo_in_next_auth_refusal(std::function<std::string(const FakeRequest&)> message) {
  std::lock_guard lock(state_->m);
  state_->auth_refusal_echoes.push_back(std::move(message));
}

void FakeKsefServer::set_token_lifetimes(std::chrono::seconds access, std::chrono::seconds refresh) {
  std::lock_guard lock(state_->m);
  // Tokens already handed out keep the validUntil they were given.
  state_->access_lifetime = access;
  state_->refresh_lifetime = refresh;
}

void FakeKsefServer::set_clock(std::function<std::chrono::system_clock::time_point()> clock) {
  std::lock_guard lock(state_->m);
  // The clock is called with the lock held, so it must not call the fake. An empty function brings
  // back the system clock.
  state_->clock = std::move(clock);
}

void FakeKsefServer::expire_access_tokens() {
  std::lock_guard lock(state_->m);
  // Marks only the tokens known now: refresh tokens still work, and the access tokens they bring
  // are good.
  for (const auto& [token, nip] : state_->access_tokens) state_->expired_access.insert(token);
}

void FakeKsefServer::set_invoice_processing_polls(int polls) {
  std::lock_guard lock(state_->m);
  // Compared with the polls already made, so it also affects invoices uploaded earlier: raising it
  // can turn a finished invoice back to "processing".
  state_->processing_polls = polls;
}

void FakeKsefServer::script_invoice_statuses(std::vector<int> codes) {
  std::lock_guard lock(state_->m);
  state_->invoice_statuses.assign(codes.begin(), codes.end());
}

// Turns invoices refused by script into accepted ones, as if KSeF had finished with them later.
// Duplicates and invalid documents are left alone, and stored_at stays the moment of the upload.
void FakeKsefServer::accept_scripted_invoices() {
  std::lock_guard lock(state_->m);
  for (auto& inv : state_->invoices) {
    if (!inv.scripted) continue;
    inv.scripted = false;
    inv.status_code = 200;
    inv.status_description = "Sukces";
    inv.details.clear();
    // The number depends on the issue date and seller NIP read at upload; it is made here because
    // a scripted refusal got none.
    inv.ksef_number = state_->ksef_number_of(inv);
  }
}

void FakeKsefServer::set_duplicate_original(bool original) {
  std::lock_guard lock(state_->m);
  state_->duplicate_original = original;
}

void FakeKsefServer::drop_next_upload_reply() {
  std::lock_guard lock(state_->m);
  state_->drop_upload_reply = 1;
}

// nth = 1 holds the next matching request, counted from this call. The test keeps the returned
// hold and releases it; the server's copy goes out with the reply.
std::shared_ptr<ReplyHold> FakeKsefServer::hold_reply(const std::string& method_path, int nth) {
  std::lock_guard lock(state_->m);
  auto hold = std::make_shared<ReplyHold>();
  state_->holds[method_path].push_back(State::PendingHold{nth, hold});
  return hold;
}

void FakeKsefServer::drop_upload_reply(int nth) {
  std::lock_guard lock(state_->m);
  // Counts uploads that get as far as a 202; those refused with 400 do not count. 0 cancels a drop
  // that is still waiting.
  state_->drop_upload_reply = nth;
}

void FakeKsefServer::answer_next_without_reference(const std::string& method_path) {
  std::lock_guard lock(state_->m);
  // A set, so asking twice before the next request still affects only one. Only opening a session
  // and uploading an invoice look at it.
  state_->without_reference.insert(method_path);
}

void FakeKsefServer::set_session_list_page_size(int size) {
  std::lock_guard lock(state_->m);
  state_->session_list_page_size = size;
}

void FakeKsefServer::repeat_session_list_token(bool repeat) {
  std::lock_guard lock(state_->m);
  state_->repeat_session_list_token = repeat;
}

void FakeKsefServer::answer_ksef_numbers(KsefNumberAnswer how) {
  std::lock_guard lock(state_->m);
  state_->ksef_numbers = how;
}

void FakeKsefServer::list_without_references(bool on) {
  std::lock_guard lock(state_->m);
  state_->list_without_references = on;
}

// Puts accepted invoices straight into the state without upload or schema check; their XML is a
// short placeholder text. Returns the reference of the session that holds them.
std::string FakeKsefServer::seed_accepted_invoices(const std::string& nip, int count) {
  std::lock_guard lock(state_->m);
  const auto now = state_->now();
  const std::string session = reference_number(now, "SO");
  // The session is closed from the start, so its filler key and IV are never used to decrypt an
  // upload.
  state_->sessions[session] = State::Session{std::string(32, 'k'), std::string(16, 'v'), nip, Json::object(), true, {}};
  for (int i = 0; i < count; ++i) {
    Invoice inv;
    inv.session_reference = session;
    inv.reference = reference_number(now, "EE");
    inv.invoice_number = fmt::format("SEED/{}", i + 1);
    inv.issue_date = iso(now).substr(0, 10);
    inv.seller_nip = nip;
    inv.invoice_type = "VAT";
    inv.xml = fmt::format("<seed nip=\"{}\" n=\"{}\"/>", nip, i + 1);
    // With count = 3 the invoices are stored 3, 2 and 1 seconds ago: distinct moments in the order
    // of their numbers, which gives date ranges and sorting something definite to work on.
    inv.stored_at = iso(now - std::chrono::seconds(count - i));
    std::string date = inv.issue_date;
    std::erase(date, '-');
    inv.ksef_number = fmt::format("{}-{}-{}-{}", nip, date, random_hex(6), random_hex(1));
    inv.ordinal = i + 1;
    state_->sessions[session].invoices.push_back(state_->invoices.size());
    state_->invoices.push_back(std::move(inv));
  }
  return session;
}

// Counts by seller NIP and number whatever the invoice kind, so a result above 1 can mean two
// kinds under one number.
int FakeKsefServer::accepted_count(const std::string& seller_nip, const std::string& invoice_number) const {
  std::lock_guard lock(state_->m);
  int n = 0;
  for (const auto& inv : state_->invoices)
    if (inv.status_code == 200 && inv.seller_nip == seller_nip && inv.invoice_number == invoice_number) ++n;
  return n;
}

int FakeKsefServer::count(const std::string& method_path) const {
  std::lock_guard lock(state_->m);
  auto it = state_->counts.find(method_path);
  // A key never requested gives 0, and so does a misspelt one.
  return it == state_->counts.end() ? 0 : it->second;
}

std::vector<FakeRequest> FakeKsefServer::requests() const {
  std::lock_guard lock(state_->m);
  // A copy, so a test can go through it while the server takes further requests.
  return state_->requests;
}

std::vector<FakeKsefServer::Invoice> FakeKsefServer::invoices() const {
  std::lock_guard lock(state_->m);
  return state_->invoices;
}

std::vector<std::string> FakeKsefServer::authenticated_nips() const {
  std::lock_guard lock(state_->m);
  return state_->authenticated;
}

std::string FakeKsefServer::last_refusal() const {
  std::lock_guard lock(state_->m);
  return state_->last_refusal;
}

// The macro comes from the build and must expand to a string. validate looks up both the schemas
// and catalog.xml below this folder.
std::string FakeKsefServer::schema_dir() { return VESTRANO_KSEF_FAKE_SCHEMAS; }

}  // namespace vestrano::fakes
