#pragma once
// The fake KSeF (API version 2) on 127.0.0.1, shaped by the published API
// description: authentication with a challenge and an XAdES-signed request
// (the signature is checked with libxmlsec1, a test-only oracle), scripted
// authentication statuses, token redeem and refresh with set lifetimes, the
// tax authority's public-key certificates (a TEST-ONLY key), online sessions
// that unwrap the session key, decrypt each invoice, check its hashes and
// size and validate it against the FA(3) schema, session and invoice status,
// UPO documents valid against the UPO schema, invoice download, and the
// invoice metadata query with paging.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/loopback_server.hpp"

namespace vestrano::fakes {

class FakeKsefServer {
 public:
  struct Invoice {
    std::string session_reference;
    std::string reference;
    std::string ksef_number;
    std::string xml;
    std::string invoice_number;
    std::string issue_date;
    std::string seller_nip;
    std::string invoice_type;  // RodzajFaktury
    std::string stored_at;     // the permanent storage moment
    int ordinal = 0;
    int status_code = 200;
    bool scripted = false;  // judged by a scripted code
    std::string status_description = "Sukces";
    std::vector<std::string> details;
    std::map<std::string, std::string> extensions;
  };

  explicit FakeKsefServer(std::uint16_t port = 0);
  ~FakeKsefServer();

  std::string origin() const;
  // The API root the client is configured with ("<origin>/v2").
  std::string api_base_url() const;

  // The statuses the next authentications report, one poll each; after the
  // list the authentication stays at the last code (default: 200 at once).
  void script_auth_statuses(std::vector<int> codes);
  // The next replies to "METHOD /path-pattern" get these HTTP statuses, in
  // order; patterns use the literal path of the API description, for example
  // "POST /auth/token/refresh" or "GET /sessions/{referenceNumber}". A 0 in
  // the list lets that reply through as usual.
  void script(const std::string& method_path, std::vector<int> statuses);
  // The next reply to "METHOD /path-pattern" is a refusal with this status
  // whose description `message` makes from the request (quoting back the
  // token it carried); it changes nothing.
  void echo_next(const std::string& method_path, int status,
                 std::function<std::string(const FakeRequest&)> message);
  // The next authentication status of refusal a poll reports (a code of
  // script_auth_statuses past 200) has its description and detail made by
  // `message` from the poll's request.
  void echo_in_next_auth_refusal(std::function<std::string(const FakeRequest&)> message);
  void set_token_lifetimes(std::chrono::seconds access, std::chrono::seconds refresh);
  // The moment the fake dates its tokens, sessions and invoices from (the
  // system clock by default): a test that gives the client a clock of its
  // own hands the same one here, so a token's lifetime is measured on one
  // clock however long a request takes. Called on the server's thread.
  void set_clock(std::function<std::chrono::system_clock::time_point()> clock);
  // Every access token issued so far answers 401 from now on.
  void expire_access_tokens();
  // Hands out invoice status 100 (processing) this many times before the final one.
  void set_invoice_processing_polls(int polls);
  // The final status codes of the next invoices sent, one each (for example
  // 405, 450, 500, 550); an invoice beyond the list is judged as usual. A
  // scripted 200 is an acceptance.
  void script_invoice_statuses(std::vector<int> codes);
  // Every invoice judged so far by a scripted code is accepted from now on,
  // as KSeF ends a judgement it answered with a code of its own meanwhile.
  void accept_scripted_invoices();
  // An invoice whose seller NIP, number and kind KSeF accepted before is
  // refused with 440; with `original` (the default) the refusal names the
  // original session and KSeF number.
  void set_duplicate_original(bool original);
  // The next upload is taken (and judged) but its connection is closed
  // without an answer.
  void drop_next_upload_reply();
  // The same for the `nth` next upload (1: the next one).
  void drop_upload_reply(int nth);
  // The next "POST /sessions/online" (a session opened) or "POST
  // /sessions/online/{referenceNumber}/invoices" (an upload taken and judged)
  // does its work and answers with an empty referenceNumber, as a faulty
  // server might.
  void answer_next_without_reference(const std::string& method_path);
  // A session's invoice list serves at most `size` entries a page, whatever
  // page the request asks for (0: as asked); the pageSize the API allows
  // (10..1000) is checked all the same.
  void set_session_list_page_size(int size);
  // Every page of a session's invoice list carries the same continuation
  // token, as a faulty server would: a reader that follows it never ends.
  void repeat_session_list_token(bool repeat);
  // How the status of an accepted invoice (asked alone or in its session's
  // list) gives its KSeF number: as usual, or, as a faulty server might, the
  // code 200 with its storage date but the number empty or left out.
  enum class KsefNumberAnswer { Given, Empty, Missing };
  void answer_ksef_numbers(KsefNumberAnswer how);
  // While on, every entry of a session's invoice list has an empty
  // referenceNumber (the status of one invoice asked alone keeps its own).
  void list_without_references(bool on);
  // The reply to the `nth` next "METHOD /path-pattern" request (1: the next
  // one) waits until the hold is released: the fake has done the request's
  // work (a session opened, an upload taken and judged, a session closed)
  // and the client waits for the answer.
  std::shared_ptr<ReplyHold> hold_reply(const std::string& method_path, int nth = 1);
  // Stores `count` accepted invoices of the seller NIP directly (no session
  // traffic), one second apart in permanent storage, the newest one second
  // before now, in one closed session of that NIP, whose reference it gives:
  // for benchmarks of the metadata query and for the paging of a session's
  // invoice list.
  std::string seed_accepted_invoices(const std::string& nip, int count);
  // Accepted invoices of one seller NIP, number and kind.
  int accepted_count(const std::string& seller_nip, const std::string& invoice_number) const;

  int count(const std::string& method_path) const;
  std::vector<FakeRequest> requests() const;
  std::vector<Invoice> invoices() const;
  // The NIPs of the signed authentication requests accepted so far.
  std::vector<std::string> authenticated_nips() const;
  // The last reason a signed request or an invoice was refused.
  std::string last_refusal() const;

  // Credential files of a demo seller that can be connected: a self-signed
  // EC certificate with the digitalSignature usage and its key, and an
  // Offline pair (nonRepudiation), as PEM files "<stem>.crt", "<stem>.key",
  // "<stem>-offline.crt" and "<stem>-offline.key" in `folder`; false when a
  // file cannot be written.
  static bool write_seller_credentials(const std::string& folder, const std::string& stem, const std::string& nip);

  // The folder of the published schemas this fake validates with.
  static std::string schema_dir();
  // Validation errors of the text against a schema of that folder (a path
  // relative to it); empty when the document is valid.
  static std::string validate(const std::string& schema, std::string_view text);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace vestrano::fakes
