#include "platforms/inpost_merchant/api/requests.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "platforms/common/page_walk.hpp"
#include "server/integrations/tokens.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::inpost_merchant {
namespace asio = boost::asio;

namespace {

InpostMerchantRequest request_of(const InpostMerchantApiClient& client, std::string method,
                                 std::vector<std::string> path, std::optional<std::string> language = "pl") {
  InpostMerchantRequest request;
  request.method = std::move(method);
  request.client = &client;
  request.path = std::move(path);
  request.language = std::move(language);
  return request;
}

platforms::QueryPairs page_query(std::uint64_t offset) {
  return {{"limit", std::to_string(kInpostMerchantPageSize)}, {"offset", std::to_string(offset)}};
}

// An attachment without a priority sorts after every other.
constexpr std::int32_t kNoPriority = std::numeric_limits<std::int32_t>::max();

bool is_not_found(const InpostMerchantClientError& error) {
  return error.kind == InpostMerchantClientError::Kind::Operation && error.status == 404;
}

// Whether another page is due after a page of `items` items, `received` in all.
bool more_returns(std::size_t items, std::size_t received, const InpostMerchantPage& page) {
  return items > 0 && page.total >= 0 && received < static_cast<std::size_t>(page.total);
}

// The failure of a walk that a page of rows read before ended; `list` names
// the listing without the organization.
InpostMerchantClientError repeated_page(std::string_view list, const platforms::PageWalk& walk) {
  InpostMerchantClientError error;
  error.kind = InpostMerchantClientError::Kind::RepeatedPage;
  error.text = platforms::repeated_page_text(list, walk.pages());
  return error;
}

}  // namespace

asio::awaitable<Result<InpostMerchantOrganizationContext>> resolve_inpost_merchant_organization(
    server::VendorContext& vendor, std::int64_t account_id, std::shared_ptr<http::HttpClient> api,
    std::string api_origin, http::PolicyClock* clock) {
  auto token = co_await server::get_integration_access_token(vendor, account_id);
  if (!token) co_return fail(std::move(token.error()));
  auto client = new_inpost_merchant_client(std::move(api), fmt::format("{}{}", api_origin, kInpostMerchantApiPath), *token);
  if (!client) co_return fail(inpost_merchant_error_message(client.error()));
  client->clock = clock;
  auto request = request_of(*client, "GET", {"v1", "organizations"});
  auto reply = co_await send_inpost_merchant_request_with_policy(std::move(request));
  if (!reply) co_return fail(inpost_merchant_error_message(reply.error()));
  auto organizations = read_inpost_merchant_json<std::vector<InpostMerchantOrganization>>(*reply);
  if (!organizations) co_return fail(inpost_merchant_error_message(organizations.error()));
  if (organizations->size() != 1)
    co_return fail(AppError::fixed(
        "Konto InPost Merchant wymaga jednoznacznej organizacji; token udostępnia inną liczbę organizacji"));
  const auto& id = organizations->front().id;
  if (!id) co_return fail(AppError::fixed("InPost Merchant: brak ID organizacji"));
  co_return InpostMerchantOrganizationContext{std::move(*client), id->to_string()};
}

asio::awaitable<MerchantResult<InpostMerchantOrder>> fetch_inpost_merchant_order(const InpostMerchantApiClient& client,
                                                                                 std::string organization_id,
                                                                                 std::string order_id,
                                                                                 std::optional<std::string> language) {
  auto request = request_of(client, "GET", {"v1", "organizations", organization_id, "orders", order_id}, language);
  co_return co_await request_inpost_merchant_json<InpostMerchantOrder>(std::move(request));
}

asio::awaitable<MerchantResult<InpostMerchantOrders>> fetch_inpost_merchant_orders_page(
    const InpostMerchantApiClient& client, std::string organization_id, std::uint64_t offset, UtcTime updated_since) {
  auto request = request_of(client, "GET", {"v1", "organizations", organization_id, "orders"});
  request.query = platforms::QueryPairs{{"limit", std::to_string(kInpostMerchantPageSize)},
                                        {"offset", std::to_string(offset)},
                                        {"sort", "updatedAt"},
                                        {"updatedAtGte", format_db_time(updated_since)},
                                        {"paymentStatus", "PAID"},
                                        {"paymentStatus", "NOT_PAID"}};
  co_return co_await request_inpost_merchant_json<InpostMerchantOrders>(std::move(request));
}

asio::awaitable<MerchantResult<InpostMerchantCommandDetails>> accept_inpost_merchant_order(
    const InpostMerchantApiClient& client, std::string organization_id, std::string order_id) {
  auto request = request_of(client, "POST", {"v1", "organizations", organization_id, "orders", order_id, "accept"});
  co_return co_await request_inpost_merchant_json<InpostMerchantCommandDetails>(std::move(request));
}

asio::awaitable<MerchantResult<InpostMerchantCommandDetails>> fetch_inpost_merchant_order_command(
    const InpostMerchantApiClient& client, std::string organization_id, std::string command_id) {
  auto request =
      request_of(client, "GET", {"v1", "organizations", organization_id, "orders", "commands", command_id});
  co_return co_await request_inpost_merchant_json<InpostMerchantCommandDetails>(std::move(request));
}

std::optional<UtcTime> inpost_merchant_orders_lower_bound(const std::optional<std::string>& cursor, UtcTime now) {
  if (!cursor) return now - std::chrono::days(30);
  auto parsed = parse_rfc3339(*cursor);
  if (!parsed) return std::nullopt;
  return *parsed - std::chrono::minutes(2);
}

asio::awaitable<MerchantResult<std::vector<InpostMerchantOrder>>> collect_inpost_merchant_orders(
    const InpostMerchantApiClient& client, std::string organization_id, UtcTime updated_since) {
  std::vector<InpostMerchantOrder> out;
  std::uint64_t received = 0;
  // Every order read is handed on, one listed again too (the caller keeps
  // the last read); a full page of orders read before ends the listing.
  platforms::PageWalk walk;
  for (;;) {
    auto page = co_await fetch_inpost_merchant_orders_page(client, organization_id, received, updated_since);
    if (!page) co_return std::unexpected(std::move(page.error()));
    walk.begin_page();
    const std::size_t count = page->data ? page->data->size() : 0;
    if (page->data)
      for (auto& order : *page->data) {
        walk.first_time(order.id);
        out.push_back(std::move(order));
      }
    received += count;
    if (count < kInpostMerchantPageSize) break;
    if (page->page && (page->page->total <= 0 || received >= static_cast<std::uint64_t>(page->page->total))) break;
    if (walk.page_repeats()) co_return std::unexpected(repeated_page("v1/orders", walk));
  }
  co_return out;
}

InpostMerchantParcelEstimate estimate_inpost_merchant_parcel(
    const InpostMerchantOrder& order, const std::map<std::string, std::optional<InpostMerchantDimension>>& offers) {
  InpostMerchantParcelEstimate estimate;
  auto dimension_of = [&](const InpostMerchantOrderLineItem& line) -> const InpostMerchantDimension* {
    auto it = offers.find(line.offer.offerId.to_string());
    if (it == offers.end() || !it->second) return nullptr;
    return &*it->second;
  };
  if (!order.orderLines.empty() && !offers.empty()) {
    double grams = 0;
    bool complete = true;
    for (const auto& line : order.orderLines) {
      const auto* d = dimension_of(line);
      if (!d || !d->weight || *d->weight <= 0) {
        complete = false;
        break;
      }
      grams += *d->weight;
    }
    if (complete) estimate.weight = grams / 1000;
  }
  if (order.orderLines.size() == 1) {
    if (const auto* d = dimension_of(order.orderLines.front())) {
      auto tenth = [](const std::optional<std::int32_t>& v) -> std::optional<double> {
        if (!v || *v <= 0) return std::nullopt;
        return *v / 10.0;
      };
      estimate.length = tenth(d->length);
      estimate.width = tenth(d->width);
      estimate.height = tenth(d->height);
    }
  }
  return estimate;
}

asio::awaitable<MerchantResult<InpostMerchantOfferDetails>> fetch_inpost_merchant_offer(
    const InpostMerchantApiClient& client, std::string organization_id, std::string offer_id,
    std::optional<std::string> language) {
  auto request = request_of(client, "GET", {"v1", "organizations", organization_id, "offers", offer_id}, language);
  co_return co_await request_inpost_merchant_json<InpostMerchantOfferDetails>(std::move(request));
}

asio::awaitable<MerchantResult<void>> complete_inpost_merchant_offer_images(const InpostMerchantApiClient& client,
                                                                           std::string organization_id,
                                                                           InpostMerchantOfferDetails& details) {
  auto& offer = details.offer;
  if (offer.images && !offer.images->empty()) co_return MerchantResult<void>();
  const std::string offer_id = offer.id.to_string();
  std::vector<InpostMerchantAttachmentInfo> attachments;
  std::uint64_t offset = 0;
  // Each attachment once, so that no picture is shown twice; a page of
  // attachments read before ends the reading.
  platforms::PageWalk walk;
  for (;;) {
    auto request = request_of(client, "GET", {"v1", "organizations", organization_id, "offers", offer_id, "attachments"});
    request.query = platforms::QueryPairs{{"limit", std::to_string(kInpostMerchantPageSize)},
                                          {"offset", std::to_string(offset)}};
    auto page = co_await request_inpost_merchant_json<InpostMerchantAttachments>(std::move(request));
    if (!page && is_not_found(page.error())) co_return MerchantResult<void>();
    if (!page) co_return std::unexpected(std::move(page.error()));
    walk.begin_page();
    const std::size_t count = page->data ? page->data->size() : 0;
    if (page->data)
      for (auto& attachment : *page->data)
        if (walk.first_time(attachment.id.to_string())) attachments.push_back(std::move(attachment));
    offset += count;
    const std::int64_t total = page->page ? std::max<std::int64_t>(page->page->total, 0) : 0;
    if (count == 0 || offset >= static_cast<std::uint64_t>(total)) break;
    if (walk.page_repeats()) co_return std::unexpected(repeated_page("v1/offers/attachments", walk));
  }
  auto images = build_inpost_merchant_offer_images_from_attachments(attachments);
  if (!images.empty()) offer.images = std::move(images);
  co_return MerchantResult<void>();
}

std::vector<InpostMerchantImage> build_inpost_merchant_offer_images_from_attachments(
    const std::vector<InpostMerchantAttachmentInfo>& attachments) {
  std::vector<const InpostMerchantAttachmentInfo*> kept;
  for (const auto& attachment : attachments)
    if (attachment.attachmentType == InpostMerchantAttachmentType::Image && attachment.url &&
        !platforms::trim_unicode(*attachment.url).empty())
      kept.push_back(&attachment);
  std::stable_sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) {
    return a->priority.value_or(kNoPriority) < b->priority.value_or(kNoPriority);
  });
  std::vector<InpostMerchantImage> images;
  for (const auto* attachment : kept)
    images.push_back({attachment->name, *attachment->url, static_cast<std::int32_t>(images.size() + 1)});
  return images;
}

namespace {

// Every page of the listing; `with_images` completes each new offer's
// pictures from its attachments, `keep` (when given) chooses the offers kept.
asio::awaitable<MerchantResult<std::vector<InpostMerchantOfferDetails>>> walk_inpost_merchant_offers(
    const InpostMerchantApiClient& client, std::string organization_id, std::vector<std::string> statuses,
    bool with_images, std::function<bool(const InpostMerchantOfferDetails&)> keep) {
  std::vector<InpostMerchantOfferDetails> offers;
  // A page of offers read before ends the walk as failed: a walk cut short
  // would read as offers that are gone, or as a create that never arrived.
  platforms::PageWalk walk;
  std::uint64_t offset = 0;
  for (;;) {
    auto request = request_of(client, "GET", {"v1", "organizations", organization_id, "offers"});
    platforms::QueryPairs query = page_query(offset);
    query.emplace_back("sort", "createdAt");
    for (const auto& status : statuses) query.emplace_back("offerStatus", status);
    request.query = std::move(query);
    auto page = co_await request_inpost_merchant_json<InpostMerchantOffers>(std::move(request));
    if (!page) co_return std::unexpected(std::move(page.error()));
    walk.begin_page();
    const std::size_t count = page->data ? page->data->size() : 0;
    if (page->data) {
      for (auto& details : *page->data) {
        if (!walk.first_time(details.offer.id.to_string())) continue;
        if (keep && !keep(details)) continue;
        if (with_images) {
          auto completed = co_await complete_inpost_merchant_offer_images(client, organization_id, details);
          if (!completed) co_return std::unexpected(std::move(completed.error()));
        }
        offers.push_back(std::move(details));
      }
    }
    offset += count;
    // A reply without its page ends the listing; a negative total counts as none.
    if (count == 0 || !page->page) break;
    if (offset >= static_cast<std::uint64_t>(std::max<std::int32_t>(page->page->total, 0))) break;
    if (walk.page_repeats()) co_return std::unexpected(repeated_page("v1/offers", walk));
  }
  co_return offers;
}

}  // namespace

asio::awaitable<MerchantResult<std::vector<InpostMerchantOfferDetails>>> list_inpost_merchant_offers(
    const InpostMerchantApiClient& client, std::string organization_id, std::vector<std::string> statuses) {
  co_return co_await walk_inpost_merchant_offers(client, std::move(organization_id), std::move(statuses), true, {});
}

asio::awaitable<MerchantResult<std::vector<InpostMerchantOfferDetails>>> find_inpost_merchant_offers_by_external_id(
    const InpostMerchantApiClient& client, std::string organization_id, std::string external_id) {
  auto named = [external_id = std::move(external_id)](const InpostMerchantOfferDetails& details) {
    return details.offer.externalId && *details.offer.externalId == external_id;
  };
  co_return co_await walk_inpost_merchant_offers(client, std::move(organization_id), {}, false, std::move(named));
}

asio::awaitable<MerchantResult<std::vector<InpostMerchantOfferDetails>>> fetch_inpost_merchant_offers_by_ids(
    const InpostMerchantApiClient& client, std::string organization_id, std::vector<std::string> offer_ids) {
  std::vector<InpostMerchantOfferDetails> offers;
  for (const auto& text : offer_ids) {
    auto id = Uuid::parse_any(platforms::trim_unicode(text));
    if (!id) continue;
    auto offer = co_await fetch_inpost_merchant_offer(client, organization_id, id->to_string(), "pl");
    if (!offer && is_not_found(offer.error())) continue;
    if (!offer) co_return std::unexpected(std::move(offer.error()));
    const bool known = std::any_of(offers.begin(), offers.end(),
                                   [&](const InpostMerchantOfferDetails& o) { return o.offer.id == offer->offer.id; });
    if (known) continue;
    auto completed = co_await complete_inpost_merchant_offer_images(client, organization_id, *offer);
    if (!completed) co_return std::unexpected(std::move(completed.error()));
    offers.push_back(std::move(*offer));
  }
  co_return offers;
}

asio::awaitable<MerchantResult<InpostMerchantReturnDetails>> fetch_inpost_merchant_return(
    const InpostMerchantApiClient& client, std::string organization_id, std::string return_id,
    std::optional<std::string> language) {
  auto request = request_of(client, "GET", {"v2", "organizations", organization_id, "returns", return_id}, language);
  co_return co_await request_inpost_merchant_json<InpostMerchantReturnDetails>(std::move(request));
}

asio::awaitable<MerchantResult<InpostMerchantReturnDetails>> get_inpost_merchant_return_details(
    const InpostMerchantApiClient& client, std::string organization_id, std::string return_id) {
  co_return co_await fetch_inpost_merchant_return(client, std::move(organization_id), std::move(return_id), "pl");
}

asio::awaitable<MerchantResult<InpostMerchantReturnListResponseV2>> fetch_inpost_merchant_returns_page(
    const InpostMerchantApiClient& client, std::string organization_id, std::uint64_t offset) {
  auto request = request_of(client, "GET", {"v2", "organizations", organization_id, "returns"});
  request.query = page_query(offset);
  co_return co_await request_inpost_merchant_json<InpostMerchantReturnListResponseV2>(std::move(request));
}

asio::awaitable<MerchantResult<InpostMerchantReturnListResponseV2>> fetch_inpost_merchant_order_returns_page(
    const InpostMerchantApiClient& client, std::string organization_id, std::string order_id, std::uint64_t offset) {
  auto request = request_of(client, "GET", {"v2", "organizations", organization_id, "orders", order_id, "returns"});
  request.query = page_query(offset);
  co_return co_await request_inpost_merchant_json<InpostMerchantReturnListResponseV2>(std::move(request));
}

asio::awaitable<MerchantResult<std::vector<InpostMerchantDictionaryEntry>>> fetch_inpost_merchant_return_reject_reasons(
    const InpostMerchantApiClient& client) {
  auto request = request_of(client, "GET", {"v2", "dictionaries", "return-reject-reasons"});
  co_return co_await request_inpost_merchant_json<std::vector<InpostMerchantDictionaryEntry>>(std::move(request));
}

asio::awaitable<MerchantResult<InpostMerchantAcceptReturnResponse>> accept_inpost_merchant_return(
    const InpostMerchantApiClient& client, std::string organization_id, std::string return_id,
    InpostMerchantMoney refund_amount) {
  auto request =
      request_of(client, "POST", {"v2", "organizations", organization_id, "returns", return_id, "accept"});
  request.body = {{json::write_text(InpostMerchantAcceptReturnBody{std::move(refund_amount)}), "application/json"}};
  co_return co_await request_inpost_merchant_json<InpostMerchantAcceptReturnResponse>(std::move(request));
}

asio::awaitable<MerchantResult<InpostMerchantSuccessResponse>> reject_inpost_merchant_return(
    const InpostMerchantApiClient& client, std::string organization_id, std::string return_id, Uuid reject_reason_id) {
  auto request =
      request_of(client, "POST", {"v2", "organizations", organization_id, "returns", return_id, "reject"});
  request.body = {{json::write_text(InpostMerchantRejectReturnBody{reject_reason_id}), "application/json"}};
  co_return co_await request_inpost_merchant_json<InpostMerchantSuccessResponse>(std::move(request));
}

asio::awaitable<MerchantResult<std::vector<InpostMerchantReturnListItem>>> collect_inpost_merchant_returns(
    const InpostMerchantApiClient& client, std::string organization_id) {
  std::vector<InpostMerchantReturnListItem> out;
  // A page that lists a return of the listing again ends the paging there:
  // a peer that answers every offset with the same page would be asked up
  // to the total it states, and the caller refuses the repeat anyway.
  std::set<std::string> ids;
  for (;;) {
    auto page = co_await fetch_inpost_merchant_returns_page(client, organization_id, out.size());
    if (!page) co_return std::unexpected(std::move(page.error()));
    const std::size_t items = page->items.size();
    bool repeated = false;
    for (auto& item : page->items) {
      if (!ids.insert(item.id.to_string()).second) repeated = true;
      out.push_back(std::move(item));
    }
    if (repeated || !more_returns(items, out.size(), page->page)) break;
  }
  co_return out;
}

asio::awaitable<MerchantResult<std::optional<InpostMerchantReturnListItem>>> find_inpost_merchant_order_return(
    const InpostMerchantApiClient& client, std::string organization_id, std::string order_id, std::string return_id) {
  std::size_t received = 0;
  // A page of returns read before ends the search as failed, never as a
  // return that is not there.
  platforms::PageWalk walk;
  for (;;) {
    auto page = co_await fetch_inpost_merchant_order_returns_page(client, organization_id, order_id, received);
    if (!page) co_return std::unexpected(std::move(page.error()));
    walk.begin_page();
    for (auto& item : page->items) {
      walk.first_time(item.id.to_string());
      if (item.id.to_string() == return_id) co_return std::optional<InpostMerchantReturnListItem>(std::move(item));
    }
    received += page->items.size();
    if (!more_returns(page->items.size(), received, page->page)) co_return std::nullopt;
    if (walk.page_repeats()) co_return std::unexpected(repeated_page("v2/orders/returns", walk));
  }
}

asio::awaitable<MerchantResult<InpostMerchantRefundDetails>> fetch_inpost_merchant_refund(
    const InpostMerchantApiClient& client, std::string organization_id, std::string refund_id) {
  auto request = request_of(client, "GET", {"v2", "organizations", organization_id, "refunds", refund_id});
  co_return co_await request_inpost_merchant_json<InpostMerchantRefundDetails>(std::move(request));
}

asio::awaitable<MerchantResult<void>> retry_inpost_merchant_refund_payment(const InpostMerchantApiClient& client,
                                                                           std::string organization_id,
                                                                           std::string refund_id) {
  auto request = request_of(client, "POST",
                            {"v2", "organizations", organization_id, "refunds", refund_id, "payments", "retry"},
                            std::nullopt);
  auto reply = co_await send_inpost_merchant_request_with_policy(std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return MerchantResult<void>{};
}

// --- Offer commands and catalog hints ---------------------------------------

namespace {

asio::awaitable<void> sleep_for(const InpostMerchantApiClient& client, std::chrono::milliseconds delay) {
  http::PolicyClock& clock = client.clock ? *client.clock : http::system_policy_clock();
  co_await clock.sleep_until(clock.now() + delay);
}

}  // namespace

asio::awaitable<MerchantResult<InpostMerchantOfferCommandStatusDetails>> fetch_inpost_merchant_offer_command_status(
    const InpostMerchantApiClient& client, std::string organization_id, std::string command_id,
    std::optional<std::string> language) {
  auto request = request_of(client, "GET", {"v1", "organizations", organization_id, "offers", "commands", command_id},
                            std::move(language));
  co_return co_await request_inpost_merchant_json<InpostMerchantOfferCommandStatusDetails>(std::move(request));
}

asio::awaitable<MerchantResult<InpostMerchantOfferCommandStatusDetails>> wait_for_inpost_merchant_editor_command(
    const InpostMerchantApiClient& client, std::string organization_id, std::string command_id) {
  using namespace std::chrono_literals;
  static constexpr std::array<std::chrono::milliseconds, 5> kDelays = {500ms, 1000ms, 1000ms, 2000ms, 2000ms};
  for (std::size_t used = 0;; ++used) {
    auto status = co_await fetch_inpost_merchant_offer_command_status(client, organization_id, command_id, "pl");
    if (!status) co_return status;
    if (used == kDelays.size() || status->status != InpostMerchantCommandStatus::Pending) co_return status;
    co_await sleep_for(client, kDelays[used]);
  }
}

asio::awaitable<MerchantResult<InpostMerchantOfferCommandStatusDetails>> wait_for_inpost_merchant_bulk_edit_command(
    const InpostMerchantApiClient& client, std::string organization_id, InpostMerchantOfferCommandDetails change) {
  using namespace std::chrono_literals;
  static constexpr std::array<std::chrono::milliseconds, 3> kDelays = {500ms, 1000ms, 2000ms};
  InpostMerchantOfferCommandStatusDetails last{change.commandId, change.status, {}};
  if (change.status == InpostMerchantCommandStatus::Success) co_return last;
  // A FAILURE in the change reply is read again like a PENDING one.
  const std::string command_id = change.commandId.to_string();
  for (const auto delay : kDelays) {
    co_await sleep_for(client, delay);
    auto status = co_await fetch_inpost_merchant_offer_command_status(client, organization_id, command_id, "pl");
    if (!status) co_return status;
    last = std::move(*status);
    if (last.status != InpostMerchantCommandStatus::Pending) break;
  }
  co_return last;
}

std::string serialize_inpost_merchant_offer_proposal(const InpostMerchantOfferProposal& proposal) {
  return json::write_text(proposal);
}

asio::awaitable<MerchantResult<std::optional<InpostMerchantOfferDetails>>> find_inpost_merchant_offer(
    const InpostMerchantApiClient& client, std::string organization_id, std::string offer_id,
    std::optional<std::string> language) {
  auto offer = co_await fetch_inpost_merchant_offer(client, std::move(organization_id), std::move(offer_id),
                                                    std::move(language));
  if (!offer) {
    if (offer.error().kind == InpostMerchantClientError::Kind::Operation && offer.error().status == 404)
      co_return std::optional<InpostMerchantOfferDetails>();
    co_return std::unexpected(std::move(offer.error()));
  }
  co_return std::optional<InpostMerchantOfferDetails>(std::move(*offer));
}

asio::awaitable<MerchantResult<InpostMerchantHintPage>> fetch_inpost_merchant_offer_hints(
    const InpostMerchantApiClient& client, std::string organization_id, InpostMerchantHintSearchField field,
    std::string text, std::uint64_t offset) {
  const char* key = field == InpostMerchantHintSearchField::Ean   ? "ean"
                    : field == InpostMerchantHintSearchField::Mpn ? "mpn"
                                                                   : "name";
  auto request = request_of(client, "GET", {"v1", "organizations", organization_id, "offers", "hint"});
  platforms::QueryPairs query;
  query.emplace_back("limit", std::to_string(kInpostMerchantPageSize));
  query.emplace_back("offset", std::to_string(offset));
  query.emplace_back(key, std::move(text));
  request.query = std::move(query);
  auto hints = co_await request_inpost_merchant_json<InpostMerchantHints>(std::move(request));
  if (!hints) co_return std::unexpected(std::move(hints.error()));
  InpostMerchantHintPage page;
  if (hints->data) page.hints = std::move(*hints->data);
  if (hints->page && hints->page->total >= 1) page.total = hints->page->total;
  co_return page;
}

}  // namespace vestrano::inpost_merchant
