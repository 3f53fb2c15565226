// Product offers: read, create and change with the follow-up of an accepted
// (202) change; the category tree and a category's parameters; catalogue
// products and change proposals; the offer editor's choice lists.
#include <algorithm>
#include <cctype>
#include <charconv>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "platforms/allegro/api/calls.hpp"

namespace vestrano::platforms {

namespace {

using namespace std::chrono_literals;

// Only a tab and visible ASCII may stand in the headers read here.
bool plain_header_text(std::string_view text) {
  // An empty text passes, since all_of over nothing is true. Control characters other than tab
  // fail, as does 0x7f. The cast matters where char is signed: without it, bytes from 0x80 up
  // would be negative and fail the test, while as written they pass.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f); });
}

// Used on the scheme and host, which compare without regard to case. The cast to unsigned char is
// required because std::tolower is undefined for negative values other than EOF.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "scheme://authority" (lower-cased) and the path of an absolute URL.
std::optional<std::pair<std::string, std::string_view>> split_origin(std::string_view url) {
  // The search for the path starts at scheme_end + 3, past the "://", so its slashes are not taken
  // for the start of the path. A port stays part of the origin, so the same host with and without
  // an explicit port counts as two origins. The origin is a copy, but the returned path is a view
  // into url and must not outlive that text.
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const auto path_start = url.find('/', scheme_end + 3);
  const std::string_view origin = url.substr(0, path_start);
  const std::string_view path = path_start == std::string_view::npos ? std::string_view() : url.substr(path_start);
  if (origin.size() == scheme_end + 3) return std::nullopt;  // no host
  return std::pair{lower_ascii(origin), path};
}

// Returns 0 to 15 for a hex digit of either case and -1 for anything else, so a caller has to test
// the sign before combining two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One id of an operation path: percent-decoded, then only letters, digits,
// "-" and "_", at most 128 characters.
std::optional<std::string> operation_segment(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%') {
      // Both digits must lie inside the text. For "%4" i + 2 is 2 and the size is 2, so it is
      // refused; for "%41" the size is 3 and the digits give 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= raw.size()) return std::nullopt;
      const int high = hex_value(raw[i + 1]);
      const int low = hex_value(raw[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(raw[i]);
    }
  }
  // Length and characters are judged after decoding, so an escape cannot bring in what the plain
  // form may not hold: "%2F" becomes a slash and is refused below. An empty id is refused too,
  // which is how a path with two slashes in a row fails in parse_allegro_operation_location.
  if (out.empty() || out.size() > 128) return std::nullopt;
  const bool plain = std::all_of(out.begin(), out.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
  if (!plain) return std::nullopt;
  return out;
}

// Shared by the editor lists that need no query. The path is taken by value so that the coroutine
// frame owns it while the request runs; the client is a reference and must outlive the awaited
// call.
template <class T>
AllegroTask<T> get_list(const AllegroApiClient& client, std::string path) {
  co_return co_await calls::get<T>(client, std::move(path));
}

}  // namespace

// Turns the Location of a 202 reply into an offer id and an operation id, or nothing when any part
// deviates from the expected form. The ids, not the URL itself, are handed back, and the caller
// builds its own request path from them. With an empty base path,
// "/sale/product-offers/123/operations/ab?x=1" gives the offer 123 and the operation ab.
std::optional<AllegroOperationReference> parse_allegro_operation_location(const http::Headers& headers,
                                                                         std::string_view api_base_url) {
  const auto location = http::find_header(headers, "Location");
  if (!location || !plain_header_text(*location)) return std::nullopt;
  std::string_view target = *location;
  // The query and fragment go first, so that neither can end up in the operation id. With neither
  // present, find_first_of returns npos and substr keeps the whole text.
  target = target.substr(0, target.find_first_of("?#"));

  const auto base = split_origin(api_base_url);
  if (!base) return std::nullopt;
  std::string_view path;
  if (target.starts_with("/")) {
    // This has to be tested apart from the single slash: a target starting with two slashes names
    // a host, and would otherwise be read as a path on the API's own host.
    if (target.starts_with("//")) return std::nullopt;  // another host, scheme-relative
    path = target;
  } else {
    const auto origin = split_origin(target);
    // An absolute URL counts only if scheme, host and port equal those of the base URL, compared
    // in lower case. A relative target without a leading slash, such as "operations/ab", also ends
    // here, because split_origin finds no "://" in it.
    if (!origin || origin->first != base->first) return std::nullopt;
    path = origin->second;
  }
  // The API's own path prefix (empty for the real service), then exactly
  // /sale/product-offers/{id}/operations/{op}.
  std::string_view base_path = base->second;
  while (base_path.ends_with("/")) base_path.remove_suffix(1);
  // The prefix need not end at a slash here, because the next check settles it: with the base path
  // "/api", a path starting "/api2/sale" leaves "2/sale", which does not start with kPrefix.
  if (!path.starts_with(base_path)) return std::nullopt;
  path.remove_prefix(base_path.size());
  constexpr std::string_view kPrefix = "/sale/product-offers/";
  if (!path.starts_with(kPrefix)) return std::nullopt;
  path.remove_prefix(kPrefix.size());
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view offer = path.substr(0, slash);
  path.remove_prefix(slash);
  constexpr std::string_view kOperations = "/operations/";
  if (!path.starts_with(kOperations)) return std::nullopt;
  path.remove_prefix(kOperations.size());
  // What remains must be one segment, so a trailing slash or a further path level is refused.
  if (path.find('/') != std::string_view::npos) return std::nullopt;
  auto offer_id = operation_segment(offer);
  auto operation_id = operation_segment(path);
  if (!offer_id || !operation_id) return std::nullopt;
  return AllegroOperationReference{std::move(*offer_id), std::move(*operation_id)};
}

// Gives the wait before the next poll, or nothing when that wait would not end before the
// deadline. With "5" in the header and 30 seconds remaining the result is 5 seconds; with exactly
// 5 seconds remaining it is nothing.
std::optional<std::chrono::seconds> allegro_operation_poll_delay(const http::Headers& headers,
                                                                 std::chrono::steady_clock::duration remaining) {
  // One second stands whenever the header is missing or is not a plain whole number, for example
  // when it holds an HTTP date, a negative number or more digits than 64 bits can hold.
  std::uint64_t seconds = 1;
  const auto header = http::find_header(headers, "Retry-After");
  if (header && plain_header_text(*header)) {
    std::string_view text = *header;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // std::from_chars accepts no plus sign, so one is removed by hand.
    if (text.starts_with("+")) text.remove_prefix(1);
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The end check requires the number to fill the text, so "5s" keeps the default. A parsed 0 is
    // raised to 1, which keeps the polling loop from running without a pause.
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) seconds = std::max<std::uint64_t>(parsed, 1);
  }
  // Anything at or beyond the remaining time (a huge value included) gives nothing.
  const auto remaining_seconds = std::chrono::duration_cast<std::chrono::duration<double>>(remaining).count();
  // The comparison is made in floating point seconds, before any chrono conversion, because a very
  // large count turned into the clock's fine ticks could overflow. When no time remains, even the
  // default of 1 is at least 0, so the caller stops.
  if (static_cast<double>(seconds) >= remaining_seconds) return std::nullopt;
  return std::chrono::seconds(seconds);
}

AllegroTask<AllegroSaleProductOfferResponseV1> get_allegro_product_offer(const AllegroApiClient& client,
                                                                        std::string offer_id) {
  auto path = allegro_path("/sale/product-offers/", {offer_id});
  co_return co_await calls::get<AllegroSaleProductOfferResponseV1>(client, std::move(path));
}

// Waits for the outcome of a write that was answered with 202 and passes other replies through
// untouched. It polls the operation until the status is no longer 202, then reads the offer and
// returns that reply. If the time limit comes first, the result is
// AllegroProductOfferStillProcessing with the offer id, which is a normal result and not an error.
// The first poll comes after a delay, not at once.
AllegroTask<AllegroProductOfferWriteResult> follow_allegro_product_offer_operation(
    const AllegroApiClient& client, AllegroDecoded<AllegroSaleProductOfferResponseV1> reply) {
  if (reply.status != 202) co_return AllegroProductOfferWriteResult(std::move(reply));
  const auto reference = parse_allegro_operation_location(reply.headers, client.api_base_url);
  // Without a usable reference there is nothing to poll. A 202 means the request was accepted, so
  // this error does not tell the caller that the change was refused.
  if (!reference) {
    const auto location = http::find_header(reply.headers, "Location");
    // allegro_log adds the "[allegro] " prefix.
    allegro_log(fmt::format("product-offers 202 bez poprawnego Location: {}",
                            location ? fmt::format("Some(\"{}\")", *location) : std::string("None")));
    co_return std::unexpected(AllegroApiError(err::code_error(err::server_generic)));
  }
  http::PolicyClock& clock = client.clock ? *client.clock : http::system_policy_clock();
  // The limit counts from the moment the 202 is handled here, so time spent on sending the write
  // itself is not included. A clock set on the client replaces the system one for both the reading
  // of time and the sleeping.
  const auto deadline = clock.now() + kAllegroOperationFollowLimit;
  // These headers supply the first Retry-After. They are moved out only after the Location has
  // been parsed.
  http::Headers latest = std::move(reply.headers);
  const auto poll_path = allegro_path("/sale/product-offers/", {reference->offer_id}, "/operations/");
  // The operation id is encoded as a path segment of its own and appended to a prefix that ends in
  // a slash. Both parts are built before the loop, so each poll reuses the same path.
  const auto operation_segment_path = build_allegro_path_from_segments({reference->operation_id});
  if (!poll_path || !operation_segment_path)
    co_return std::unexpected(AllegroApiError(err::code_error(err::server_generic)));
  const std::string path = *poll_path + *operation_segment_path;
  for (;;) {
    const auto now = clock.now();
    // Clamped to zero once the deadline has passed, since a negative remainder has no meaning as
    // time left. Zero makes the delay function return nothing, which ends the loop.
    const auto remaining = now < deadline ? deadline - now : std::chrono::steady_clock::duration::zero();
    const auto delay = allegro_operation_poll_delay(latest, remaining);
    if (!delay) co_return AllegroProductOfferWriteResult(AllegroProductOfferStillProcessing{reference->offer_id});
    co_await clock.sleep_until(now + *delay);
    // The delay was chosen to end before the deadline, but the sleep may wake late, so the time is
    // checked again before another request goes out.
    if (clock.now() >= deadline)
      co_return AllegroProductOfferWriteResult(AllegroProductOfferStillProcessing{reference->offer_id});
    AllegroRequest poll;
    poll.path = path;
    auto status = co_await send_allegro_request_and_decode<AllegroSaleProductOfferStatusResponse>(client, std::move(poll));
    // A failed poll ends the follow-up with its error; this loop does not retry it. The write may
    // still complete afterwards.
    if (!status) co_return std::unexpected(std::move(status.error()));
    if (status->status == 202) {
      // The next delay follows the newest reply, so the server can slow down or speed up the
      // polling. The Location is not read again: the operation stays the one named at the start.
      latest = std::move(status->headers);
      continue;
    }
    // The operation has ended (whatever its body says): read the offer it named.
    AllegroRequest read;
    auto read_path = allegro_path("/sale/product-offers/", {reference->offer_id});
    if (!read_path) co_return std::unexpected(AllegroApiError(std::move(read_path.error())));
    read.path = std::move(*read_path);
    // The offer id comes from the Location, which lets a create, where the caller has no id yet,
    // be followed in the same way as an update. An error in this read is returned as the error of
    // the whole write, although the operation has already ended.
    auto offer = co_await send_allegro_request_and_decode<AllegroSaleProductOfferResponseV1>(client, std::move(read));
    if (!offer) co_return std::unexpected(std::move(offer.error()));
    co_return AllegroProductOfferWriteResult(std::move(*offer));
  }
}

namespace {

// The common course of create and update: send the body, then hand the reply to the follow-up,
// which decides by its status whether there is anything to wait for. The body is held by reference
// and must live until the returned task completes.
template <class Body>
AllegroTask<AllegroProductOfferWriteResult> write_product_offer(const AllegroApiClient& client, std::string method,
                                                                Result<std::string> path, const Body& body) {
  auto reply = co_await calls::send_for_reply<AllegroSaleProductOfferResponseV1>(client, std::move(method),
                                                                                std::move(path), body);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return co_await follow_allegro_product_offer_operation(client, std::move(*reply));
}

}  // namespace

// Sends the create request once and returns the reply as it came, status and headers included. A
// 202 is left to the caller, who can pass the reply to follow_allegro_product_offer_operation;
// create_allegro_product_offer does both in one call.
AllegroTask<AllegroDecoded<AllegroSaleProductOfferResponseV1>> send_allegro_product_offer_request(
    const AllegroApiClient& client, const AllegroSaleProductOfferRequestV1& body) {
  co_return co_await calls::send_for_reply<AllegroSaleProductOfferResponseV1>(
      client, "POST", std::string("/sale/product-offers"), body);
}

AllegroTask<AllegroProductOfferWriteResult> create_allegro_product_offer(const AllegroApiClient& client,
                                                                        const AllegroSaleProductOfferRequestV1& body) {
  co_return co_await write_product_offer(client, "POST", std::string("/sale/product-offers"), body);
}

// Takes the same follow-up as a create. The offer read after a 202 is the one named by the reply's
// Location, not the offer_id passed in.
AllegroTask<AllegroProductOfferWriteResult> update_allegro_product_offer(
    const AllegroApiClient& client, std::string offer_id, const AllegroSaleProductOfferPatchRequestV1& change) {
  auto path = allegro_path("/sale/product-offers/", {offer_id});
  co_return co_await write_product_offer(client, "PATCH", std::move(path), change);
}

// --- Categories and catalogue -----------------------------------------------

AllegroTask<std::vector<AllegroCategoryDto>> fetch_allegro_categories(const AllegroApiClient& client,
                                                                     std::optional<std::string> parent_id) {
  // Without a parent id no query is sent at all, while a parent id that is present but empty is
  // still sent as "parent.id".
  std::optional<QueryPairs> query;
  if (parent_id) {
    query.emplace();
    query->emplace_back("parent.id", std::move(*parent_id));
  }
  auto reply = co_await calls::get<AllegroCategoriesDto>(client, std::string("/sale/categories"),
                                                         kAllegroPublicMediaType, std::move(query));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  // A reply that lacks the list yields an empty vector, so the caller cannot tell it from a
  // category without children.
  co_return reply->categories ? std::move(*reply->categories) : std::vector<AllegroCategoryDto>{};
}

// Takes the body unparsed and runs it through read_allegro_category_parameter_list instead of the
// generic decoding of calls::get. That is why path, URL, status and body are kept here: they are
// needed to describe a body that cannot be read.
AllegroTask<std::vector<AllegroCategoryParameter>> get_allegro_category_parameters(const AllegroApiClient& client,
                                                                                  std::string category_id) {
  auto path = allegro_path("/sale/categories/", {category_id}, "/parameters");
  if (!path) co_return std::unexpected(AllegroApiError(std::move(path.error())));
  AllegroRequest request;
  request.path = *path;
  const std::string url = allegro_request_url(client, *path);
  auto reply = co_await send_allegro_request_checked(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  // A 204 or an empty body is not valid JSON, so the literal null is given to the reader in its
  // place. Otherwise the view points into reply->body, so reply has to stay alive while the list
  // is read.
  const std::string_view text =
      reply->status == 204 || reply->body.empty() ? std::string_view("null") : std::string_view(reply->body);
  auto list = read_allegro_category_parameter_list(text);
  if (!list) {
    AllegroDecodeContext ctx{"GET", *path, url, reply->status, reply->body};
    co_return std::unexpected(AllegroApiError(allegro_contract_failure(ctx, "AllegroCategoryParameterList",
                                                                       list.error().message)));
  }
  co_return std::move(list->parameters);
}

AllegroTask<AllegroSaleProductDto> get_allegro_product(const AllegroApiClient& client, std::string product_id) {
  auto path = allegro_path("/sale/products/", {product_id});
  co_return co_await calls::get<AllegroSaleProductDto>(client, std::move(path));
}

AllegroTask<AllegroGetSaleProductsResponse> search_allegro_products(const AllegroApiClient& client, QueryPairs query) {
  co_return co_await calls::get<AllegroGetSaleProductsResponse>(client, std::string("/sale/products"),
                                                                kAllegroPublicMediaType, std::move(query));
}

AllegroTask<AllegroProductChangeProposalDto> post_allegro_product_change_proposal(
    const AllegroApiClient& client, std::string product_id, const AllegroProductChangeProposalRequest& proposal) {
  auto path = allegro_path("/sale/products/", {product_id}, "/change-proposals");
  co_return co_await calls::send<AllegroProductChangeProposalDto>(client, "POST", std::move(path), proposal);
}

// A proposal is read by its own id under a fixed path. The product id, which is needed to post
// one, plays no part here.
AllegroTask<AllegroProductChangeProposalDto> get_allegro_product_change_proposal(const AllegroApiClient& client,
                                                                                std::string proposal_id) {
  auto path = allegro_path("/sale/products/change-proposals/", {proposal_id});
  co_return co_await calls::get<AllegroProductChangeProposalDto>(client, std::move(path));
}

// --- Offer editor choices ---------------------------------------------------

AllegroTask<AllegroGetListOfShippingRatestUsingGet200Response> get_allegro_shipping_rates(
    const AllegroApiClient& client) {
  co_return co_await get_list<AllegroGetListOfShippingRatestUsingGet200Response>(client, "/sale/shipping-rates");
}
AllegroTask<AllegroReturnPoliciesListReturnPolicyV1> get_allegro_return_policies(const AllegroApiClient& client) {
  co_return co_await get_list<AllegroReturnPoliciesListReturnPolicyV1>(
      client, "/after-sales-service-conditions/return-policies");
}
AllegroTask<AllegroImpliedWarrantiesListImpliedWarrantyBasic> get_allegro_implied_warranties(
    const AllegroApiClient& client) {
  co_return co_await get_list<AllegroImpliedWarrantiesListImpliedWarrantyBasic>(
      client, "/after-sales-service-conditions/implied-warranties");
}
AllegroTask<AllegroWarrantiesListWarrantyBasic> get_allegro_warranties(const AllegroApiClient& client) {
  co_return co_await get_list<AllegroWarrantiesListWarrantyBasic>(client,
                                                                  "/after-sales-service-conditions/warranties");
}
AllegroTask<AllegroResponsibleProducersGet200Response> get_allegro_responsible_producers(
    const AllegroApiClient& client) {
  co_return co_await get_list<AllegroResponsibleProducersGet200Response>(client, "/sale/responsible-producers");
}
AllegroTask<AllegroResponsiblePersonsGet200Response> get_allegro_responsible_persons(const AllegroApiClient& client) {
  co_return co_await get_list<AllegroResponsiblePersonsGet200Response>(client, "/sale/responsible-persons");
}
// Goes to calls::get directly because get_list has no way to pass a query.
AllegroTask<AllegroCategoryTaxSettings> get_allegro_tax_settings(const AllegroApiClient& client, QueryPairs query) {
  co_return co_await calls::get<AllegroCategoryTaxSettings>(client, std::string("/sale/tax-settings"),
                                                            kAllegroPublicMediaType, std::move(query));
}

namespace {

// The list a reply holds under `member`, an absent one as empty.
template <class Reply, class List>
AllegroResult<List> take_list(AllegroResult<Reply> reply, Present<List> Reply::*member) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto& list = (*reply).*member;
  return list ? std::move(*list) : List{};
}

// Keeps three outcomes apart: no category was given and nothing was asked, the request failed, or
// the settings arrived. Without a category it completes with no request, which lets the loader
// await the same seven parts in both cases.
boost::asio::awaitable<std::variant<AllegroTaxSettingsNotRequested, AllegroResult<AllegroCategoryTaxSettings>>>
tax_settings_slot(const AllegroApiClient& client, std::optional<std::string> category_id) {
  using Slot = std::variant<AllegroTaxSettingsNotRequested, AllegroResult<AllegroCategoryTaxSettings>>;
  if (!category_id) co_return Slot(AllegroTaxSettingsNotRequested{});
  QueryPairs query;
  query.emplace_back("category.id", std::move(*category_id));
  auto settings = co_await get_allegro_tax_settings(client, std::move(query));
  co_return Slot(std::move(settings));
}

}  // namespace

// Runs the requests concurrently and returns once the last one has finished. Each part of the
// result carries its own list or error, so one failed request leaves the others usable.
boost::asio::awaitable<AllegroOfferEditorData> load_allegro_offer_editor_data(const AllegroApiClient& client,
                                                                              std::optional<std::string> category_id) {
  using namespace boost::asio::experimental::awaitable_operators;
  // None of the seven throws (each carries its failure), so none cancels another.
  auto all = co_await (get_allegro_shipping_rates(client) && get_allegro_return_policies(client) &&
                       get_allegro_implied_warranties(client) && get_allegro_warranties(client) &&
                       get_allegro_responsible_producers(client) && get_allegro_responsible_persons(client) &&
                       tax_settings_slot(client, std::move(category_id)));
  // The awaited && chain yields one flat tuple in the order of its operands. These names have to
  // keep that order, and a request added to the chain needs a name at the same position.
  auto& [rates, policies, implied, warranties, producers, persons, tax] = all;
  AllegroOfferEditorData data{
      take_list(std::move(rates), &AllegroGetListOfShippingRatestUsingGet200Response::shippingRates),
      take_list(std::move(policies), &AllegroReturnPoliciesListReturnPolicyV1::returnPolicies),
      take_list(std::move(implied), &AllegroImpliedWarrantiesListImpliedWarrantyBasic::impliedWarranties),
      take_list(std::move(warranties), &AllegroWarrantiesListWarrantyBasic::warranties),
      take_list(std::move(producers), &AllegroResponsibleProducersGet200Response::responsibleProducers),
      take_list(std::move(persons), &AllegroResponsiblePersonsGet200Response::responsiblePersons),
      std::move(tax),
  };
  co_return data;
}

}  // namespace vestrano::platforms
