// The Allegro client against the fake Allegro and the fake vendor server:
// token refresh, the request policy, paging of the orders fetch, shipment
// commands, labels, returns and failures of every kind.
#include <gtest/gtest.h>

#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/secret_mask.hpp"
#include "core/time.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/fake_clock.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "server/vendor_fixture.hpp"
#include "platforms/allegro/allegro_fixture.hpp"
#include "secret_forms.hpp"

namespace vestrano::testing {
namespace {
using namespace platforms;
using namespace std::chrono_literals;
using fakes::FakeResponse;
using Json = nlohmann::json;

TEST_F(AllegroAgainstFakes, OrderEventsArePagedAndEachNamedFormIsReadOnce) {
  allegro.seed_demo_account(7, 400);
  ASSERT_GT(allegro.event_count(), 1000u);
  allegro.add_event("BUYER_MODIFIED", allegro.checkout_form_ids().front());  // a second event of one order
  allegro.add_event("BOUGHT", std::nullopt);                                // an event without a form
  allegro.add_event("BOUGHT", "0d6e2f7c-1111-4a4a-8b8b-000000000000");     // a form that is gone (404)
  const std::string last = allegro.add_event("BOUGHT", std::nullopt);

  auto fetched = run(fetch_allegro_orders(client, "ignored", std::string()));
  ASSERT_TRUE(fetched) << fetched.error().error.text();
  EXPECT_EQ(fetched->checkout_forms.size(), 400u);
  EXPECT_EQ(fetched->next_cursor, last);
  const auto pages = allegro_requests("/order/events");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].target.substr(pages[0].target.find('?')),
            "?from=&limit=1000&type=BOUGHT&type=FILLED_IN&type=READY_FOR_PROCESSING&type=BUYER_CANCELLED"
            "&type=FULFILLMENT_STATUS_CHANGED&type=BUYER_MODIFIED&type=AUTO_CANCELLED");
  EXPECT_EQ(allegro.count("GET /order/checkout-forms/0d6e2f7c-1111-4a4a-8b8b-000000000000"), 1);
  EXPECT_EQ(allegro_requests("/order/checkout-forms/" + allegro.checkout_form_ids().front()).size(), 1u);
  // The token was fetched once for all of them.
  EXPECT_EQ(server.count(token_path()), 1);

  // No new events: one page, no form, the same cursor.
  auto again = run(fetch_allegro_orders(client, "ignored", last));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->checkout_forms.empty());
  EXPECT_EQ(again->next_cursor, last);
}

TEST_F(AllegroAgainstFakes, FirstRunListsTheFormsOfTheWindowAndTakesTheLatestEvent) {
  allegro.seed_demo_account(11, 250, 60);
  const std::string since = format_db_time(now_utc() - std::chrono::hours(24 * 30));
  auto fetched = run(fetch_allegro_orders(client, since, std::nullopt));
  ASSERT_TRUE(fetched) << fetched.error().error.text();
  std::size_t in_window = 0;
  for (const auto& id : allegro.checkout_form_ids())
    if (allegro.checkout_form(id)["lineItems"][0]["boughtAt"].get<std::string>() >= since) ++in_window;
  EXPECT_EQ(fetched->checkout_forms.size(), in_window);
  EXPECT_EQ(allegro.count("GET /order/checkout-forms"), static_cast<int>(in_window / 100 + 1));
  EXPECT_EQ(allegro.count("GET /order/event-stats"), 1);
  EXPECT_TRUE(fetched->next_cursor.has_value());
}

// A full page of events with the ids from `first` on, none naming a form.
fakes::FakeResponse full_events_page(std::uint64_t first) {
  Json events = Json::array();
  for (std::uint64_t id = first; id < first + kAllegroOrderEventsPageLimit; ++id)
    events.push_back({{"id", std::to_string(id)},
                      {"type", "BOUGHT"},
                      {"occurredAt", "2026-12-01T10:00:00.000Z"},
                      {"order", {{"seller", {{"id", "1"}}},
                                 {"buyer", {{"id", "2"}, {"email", "k@example.test"}, {"login", "k"}, {"guest", false}}},
                                 {"lineItems", Json::array()}}}});
  return scripted(200, Json{{"events", events}}.dump());
}

// A peer whose full pages of events lead back to a cursor already asked
// from would be asked for ever: the fetch fails at the first page that does.
TEST_F(AllegroAgainstFakes, EventsThatLeadBackToAnAskedCursorEndTheFetch) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> pages;  // the first id of each page the peer answers, in turn
    std::size_t asked;                 // pages asked for before the fetch gives up
  };
  const Case cases[] = {
      {"the same page again and again", {1, 1, 1, 1, 1}, 2},
      {"two pages in a circle", {1, 1001, 1, 1001, 1, 1001}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = allegro.count("GET /order/events");
    std::vector<fakes::FakeResponse> answers;
    for (auto first : c.pages) answers.push_back(full_events_page(first));
    allegro.script("GET /order/events", answers);
    auto fetched = run(fetch_allegro_orders(client, "x", std::string("0")));
    ASSERT_FALSE(fetched);
    EXPECT_EQ(failure_text(fetched.error().error), failure_text(AllegroApiError(err::code_error(err::server_generic))));
    EXPECT_EQ(allegro.count("GET /order/events") - before, static_cast<int>(c.asked));
    allegro.unscript("GET /order/events");
  }
  // Pages that move on to the end are read whole.
  const int before = allegro.count("GET /order/events");
  allegro.script("GET /order/events", {full_events_page(1), full_events_page(1001), scripted(200, R"({"events":[]})")});
  auto fetched = run(fetch_allegro_orders(client, "x", std::string("0")));
  ASSERT_TRUE(fetched) << fetched.error().error.text();
  EXPECT_EQ(fetched->next_cursor, "2000");
  EXPECT_EQ(allegro.count("GET /order/events") - before, 3);
}

// The first run's listing of forms by offset takes each form once, and a
// full page of forms read before ends it as failed: a peer that answers
// every offset with the same page, its total growing, was asked for ever,
// each page's forms counted again.
TEST_F(AllegroAgainstFakes, FirstRunListingTakesEachFormOnceAndEndsAtAFullPageOfFormsReadBefore) {
  allegro.seed_demo_account(13, 250);
  const auto ids = allegro.checkout_form_ids();
  ASSERT_EQ(ids.size(), 250u);
  auto page = [&](std::size_t first, std::size_t count, int total) {
    Json forms = Json::array();
    for (std::size_t i = first; i < first + count; ++i) forms.push_back(allegro.checkout_form(ids[i]));
    return scripted(200, Json{{"checkoutForms", forms}, {"count", count}, {"totalCount", total}}.dump());
  };
  struct Case {
    const char* name;
    std::vector<FakeResponse> pages;
    int asked;
    std::optional<std::size_t> listed;  // none: the fetch fails
    std::string line;
  };
  const Case cases[] = {
      {"the same full page for every offset, its total growing",
       {page(0, 100, 300), page(0, 100, 400), page(0, 100, 500), page(0, 100, 600)}, 2, std::nullopt,
       "[allegro] /order/checkout-forms: strona 2 przynosi tylko pozycje już odczytane — nie czytano dalej\n"},
      {"two full pages in a circle",
       {page(0, 100, 1000), page(100, 100, 1000), page(0, 100, 1000), page(100, 100, 1000)}, 3, std::nullopt,
       "[allegro] /order/checkout-forms: strona 3 przynosi tylko pozycje już odczytane — nie czytano dalej\n"},
      {"a full page that begins with the last forms of the one before",
       {page(0, 100, 250), page(90, 100, 250), page(190, 50, 250)}, 3, 240, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = allegro.count("GET /order/checkout-forms");
    allegro.script("GET /order/checkout-forms", c.pages);
    ::testing::internal::CaptureStderr();
    auto fetched = run(fetch_allegro_orders(client, "2020-01-01T00:00:00Z", std::nullopt));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(allegro.count("GET /order/checkout-forms") - before, c.asked);
    if (c.listed) {
      ASSERT_TRUE(fetched) << fetched.error().error.text();
      std::set<std::string> distinct;
      for (const auto& form : fetched->checkout_forms) distinct.insert(form.id.to_string());
      EXPECT_EQ(fetched->checkout_forms.size(), *c.listed);
      EXPECT_EQ(distinct.size(), *c.listed);
    } else {
      ASSERT_FALSE(fetched);
      EXPECT_FALSE(fetched.error().events_failed);
      EXPECT_EQ(failure_text(fetched.error().error), failure_text(AllegroApiError(err::code_error(err::server_generic))));
    }
    allegro.unscript("GET /order/checkout-forms");
  }
}

TEST_F(AllegroAgainstFakes, FailedEventsPageIsToldApartFromAFailedForm) {
  allegro.seed_demo_account(3, 5);
  allegro.script("GET /order/events",
                 {scripted(422, R"({"errors":[{"code":"X","message":"zly kursor","userMessage":"Zły kursor"}]})")});
  auto events_failed = run(fetch_allegro_orders(client, "x", std::string("5")));
  ASSERT_FALSE(events_failed);
  EXPECT_TRUE(events_failed.error().events_failed);
  EXPECT_TRUE(events_failed.error().error.is_http_status(422));
  EXPECT_EQ(failure_text(events_failed.error().error), "Allegro: Zły kursor");

  const std::string first = allegro.checkout_form_ids().front();
  allegro.script("GET /order/checkout-forms/" + first, {scripted(422, "nie JSON")});
  auto form_failed = run(fetch_allegro_orders(client, "x", std::string()));
  ASSERT_FALSE(form_failed);
  EXPECT_FALSE(form_failed.error().events_failed);
  ASSERT_TRUE(form_failed.error().error.http());
  EXPECT_EQ(form_failed.error().error.http()->body, "nie JSON");
}

TEST_F(AllegroAgainstFakes, ShipmentCreateCommandPolledToSuccessThenLabelAndCancel) {
  allegro.seed_demo_account(5, 3);
  allegro.set_command_polls_in_progress(2);
  const std::string form_id = allegro.checkout_form_ids().front();
  auto proposal = run(get_allegro_delivery_proposals(client, form_id));
  ASSERT_TRUE(proposal) << proposal.error().text();
  ASSERT_TRUE(proposal->suggestedInput);

  AllegroShipmentCreateCommandDto command;
  command.commandId = "3f0c6a5e-1b2d-4c3e-8f9a-0b1c2d3e4f50";
  command.input = *proposal->suggestedInput;
  AllegroPackageRequestDto package;
  package.length = {30, AllegroDimensionValueUnit::Centimeter};
  package.width = {20, AllegroDimensionValueUnit::Centimeter};
  package.height = {10, AllegroDimensionValueUnit::Centimeter};
  package.weight = {1.5, AllegroWeightValueUnit::Kilograms};
  command.input.packages = {package};
  command.input.labelFormat.emplace(AllegroShipmentCreateLabelFormat::Pdf);
  auto posted = run(post_allegro_shipment_create_command(client, command));
  ASSERT_TRUE(posted) << posted.error().text();
  EXPECT_EQ(*posted->commandId, *command.commandId);
  EXPECT_EQ(posted->input.packages.size(), 1u);

  std::vector<AllegroCommandStatus> seen;
  AllegroCreateShipmentCommandStatusDto status;
  do {
    auto polled = run(get_allegro_shipment_create_command_status(client, *command.commandId));
    ASSERT_TRUE(polled) << polled.error().text();
    status = polled->record;
    seen.push_back(*status.status);
  } while (status.status == AllegroCommandStatus::InProgress && seen.size() < 10);
  EXPECT_EQ(seen, (std::vector{AllegroCommandStatus::InProgress, AllegroCommandStatus::InProgress,
                               AllegroCommandStatus::Success}));
  ASSERT_TRUE(status.shipmentId);

  auto shipment = run(get_allegro_shipment(client, *status.shipmentId));
  ASSERT_TRUE(shipment) << shipment.error().text();
  EXPECT_TRUE(shipment->packages->at(0).waybill.has_value());

  AllegroLabelRequestDto label_request;
  label_request.shipmentIds = {*status.shipmentId};
  label_request.pageSize.emplace(AllegroLabelPageSize::A6);
  auto label = run(download_allegro_shipment_labels(client, label_request));
  ASSERT_TRUE(label) << label.error().text();
  EXPECT_EQ(*label, fakes::FakeAllegroServer::label_pdf());
  EXPECT_TRUE(label->starts_with("%PDF-"));
  const auto label_call = allegro_requests("/shipment-management/label").at(0);
  EXPECT_EQ(label_call.header("Accept"), kAllegroOctetStream);
  EXPECT_EQ(label_call.header("Content-Type"), kAllegroPublicMediaType);
  EXPECT_EQ(label_call.body, R"({"pageSize":"A6","shipmentIds":[")" + *status.shipmentId + R"("]})");

  AllegroShipmentCancelCommandDto cancel;
  cancel.commandId = "0c4d5e6f-0000-4000-8000-00000000cafe";
  cancel.input.shipmentId = *status.shipmentId;
  allegro.set_command_polls_in_progress(0);
  ASSERT_TRUE(run(post_allegro_shipment_cancel_command(client, cancel)));
  auto cancelled = run(get_allegro_shipment_cancel_command_status(client, *cancel.commandId));
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->record.status, std::optional(AllegroCommandStatus::Success));
  EXPECT_EQ(cancelled->record.shipmentId.value_or(""), *status.shipmentId);
}

TEST_F(AllegroAgainstFakes, ShipmentCreateCommandPolledToError) {
  allegro.set_command_polls_in_progress(1);
  allegro.fail_next_create_command("Nieprawidłowy kod pocztowy odbiorcy");
  AllegroShipmentCreateCommandDto command;
  command.commandId = "9e8d7c6b-0000-4000-8000-000000000001";
  command.input.receiver.postalCode = "00-000";
  ASSERT_TRUE(run(post_allegro_shipment_create_command(client, command)));
  auto first = run(get_allegro_shipment_create_command_status(client, *command.commandId));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->record.status, AllegroCommandStatus::InProgress);
  auto second = run(get_allegro_shipment_create_command_status(client, *command.commandId));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->record.status, AllegroCommandStatus::Error);
  EXPECT_FALSE(second->record.shipmentId);
  EXPECT_EQ(allegro_create_command_error_text(*second->record.errors), "\tAllegro: Nieprawidłowy kod pocztowy odbiorcy");
}

TEST_F(AllegroAgainstFakes, ExpiredTokenIsRefreshedOnceAndTheRequestRepeated) {
  ASSERT_TRUE(run(get_allegro_order_event_stats(client)));
  allegro.expire_seen_tokens();
  auto stats = run(get_allegro_order_event_stats(client));
  ASSERT_TRUE(stats) << stats.error().text();
  EXPECT_EQ(server.count(token_path()), 2);
  const auto calls = allegro_requests("/order/event-stats");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].header("Authorization"), calls[0].header("Authorization"));
  EXPECT_NE(calls[2].header("Authorization"), calls[1].header("Authorization"));
  EXPECT_EQ(server.token_reports(), 0);
}

TEST_F(AllegroAgainstFakes, TokenRefusedAfterTheRefreshIsReportedAndRejected) {
  allegro.script("GET /order/event-stats", {scripted(401), scripted(401)});
  auto stats = run(get_allegro_order_event_stats(client));
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().text(), err::request_rejected);
  EXPECT_EQ(allegro.count("GET /order/event-stats"), 2);
  EXPECT_EQ(server.count(token_path()), 2);  // the first token and one refresh
  EXPECT_EQ(server.token_reports(), 1);
}

TEST_F(AllegroAgainstFakes, FailedRefreshEndsTheCallWithItsText) {
  ASSERT_TRUE(run(get_allegro_order_event_stats(client)));
  allegro.expire_seen_tokens();
  server.script(token_path(), {404});
  auto stats = run(get_allegro_order_event_stats(client));
  ASSERT_FALSE(stats);
  EXPECT_TRUE(stats.error().app());
  EXPECT_NE(stats.error().text(), err::request_rejected);
  EXPECT_EQ(allegro.count("GET /order/event-stats"), 2);  // the refused request is not repeated
  EXPECT_EQ(server.token_reports(), 0);
}

TEST_F(AllegroAgainstFakes, UnreachableAllegroIsUnavailable) {
  AllegroApiClient closed = new_allegro_api_client(http::make_curl_client({}), *ctx, account, "http://127.0.0.1:9",
                                                   "http://127.0.0.1:9", "https://docs.example.test/allegro");
  closed.clock = &clock;
  auto stats = run(get_allegro_order_event_stats(closed));
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().text(), err::server_unavailable);
}

TEST_F(AllegroAgainstFakes, ConcurrentRejectionsRefreshTheTokenOnce) {
  ASSERT_TRUE(run(get_allegro_order_event_stats(client)));
  allegro.expire_seen_tokens();
  using namespace boost::asio::experimental::awaitable_operators;
  auto both = run([this]() -> asio::awaitable<bool> {
    auto [a, b] = co_await (get_allegro_order_event_stats(client) && get_allegro_order_event_stats(client));
    co_return a.has_value() && b.has_value();
  }());
  EXPECT_TRUE(both);
  EXPECT_EQ(server.count(token_path()), 2);
}

TEST_F(AllegroAgainstFakes, RetryAfterIsHonoured) {
  allegro.script("GET /order/event-stats", {scripted(429, "{}", {{"Retry-After", "3"}})});
  auto stats = run(get_allegro_order_event_stats(client));
  ASSERT_TRUE(stats) << stats.error().text();
  EXPECT_EQ(allegro.count("GET /order/event-stats"), 2);
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_EQ(clock.sleeps.back(), std::chrono::steady_clock::duration(3s));
}

TEST_F(AllegroAgainstFakes, MalformedReplyIsReportedWithRecordAndPosition) {
  const std::string id = "29738e61-7f6a-11e8-ac45-09db60ede9d6";
  allegro.script("GET /order/checkout-forms/" + id,
                 {scripted(200, "{\n  \"id\": \"" + id + "\",\n  \"buyer\": {\"id\": ")});
  auto form = run(get_allegro_checkout_form(client, id));
  ASSERT_FALSE(form);
  ASSERT_TRUE(form.error().app());
  EXPECT_EQ(form.error().text(), err::server_generic);
  const std::string full = form.error().app()->full_text();
  EXPECT_NE(full.find("AllegroCheckoutForm: "), std::string::npos) << full;
  EXPECT_NE(full.find("at line 3 column"), std::string::npos) << full;
}

TEST_F(AllegroAgainstFakes, IdsNeverLeaveTheirPathSegment) {
  for (std::string_view id : {"..", ".", ""}) {
    auto form = run(get_allegro_checkout_form(client, std::string(id)));
    ASSERT_FALSE(form) << id;
    EXPECT_EQ(form.error().text(), err::server_generic);
  }
  EXPECT_TRUE(allegro.requests().empty());  // refused before anything was sent
  auto slashed = run(get_allegro_customer_return(client, "a/../b c"));
  ASSERT_FALSE(slashed);
  EXPECT_TRUE(slashed.error().is_http_status(404));
  EXPECT_EQ(allegro.requests().back().target, "/order/customer-returns/a%2F..%2Fb%20c");
}

TEST_F(AllegroAgainstFakes, AnErrorPageWithSecretsGivesLinesWithoutThem) {
  // Each form behind a 400 text/html page: the decode line quotes the body
  // as JSON, the fallback line quotes it again; both read masked.
  allegro.seed_demo_account(9, 1);
  const std::string id = allegro.checkout_form_ids().front();
  const std::string form_path = "GET /order/checkout-forms/" + id;
  for (const auto& form : road_texts()) {
    SCOPED_TRACE(form.name);
    FakeResponse page;
    page.status = 400;
    page.body = form.text;
    page.headers = {{"Content-Type", "text/html"}};
    allegro.script(form_path, {page});
    ::testing::internal::CaptureStderr();
    auto reply = run(get_allegro_checkout_form(client, id));
    ASSERT_FALSE(reply);
    EXPECT_EQ(failure_text(reply.error()), R"(err_platform_rejected:{"platform":"Allegro","status":400})");
    const std::string lines = ::testing::internal::GetCapturedStderr();
    Json masked = Json::parse(form.masked, nullptr, false);
    if (masked.is_discarded()) masked = form.masked;
    const std::string quoted = log_safe_text(masked.dump());
    EXPECT_EQ(lines, "[allegro] " + form_path + ": HTTP 400 Bad Request " + quoted +
                         "\n[allegro] HTTP 400 bez czytelnego błędu: " + quoted + "\n");
    std::string rest = lines;
    for (std::size_t at = rest.find(id); at != std::string::npos; at = rest.find(id)) rest.erase(at, id.size());
    for (const std::string& secret : planted_secrets()) EXPECT_EQ(rest.find(secret), std::string::npos) << secret;
  }
}

// A megabyte of an error's message reaches the caller as its head, cut and
// marked with the body's size, however the body arrives: the client keeps
// only the head of a body of a stated length and reads the message from it.
TEST_F(AllegroAgainstFakes, AMessagePastTheReadLimitReachesTheCallerAsItsHead) {
  allegro.seed_demo_account(9, 1);
  const std::string id = allegro.checkout_form_ids().front();
  const std::string message(1u << 20, 'a');
  FakeResponse answer;
  answer.status = 422;
  answer.body = Json{{"errors", {{{"code", "VALIDATION_ERROR"}, {"userMessage", message}}}}}.dump();
  answer.headers = {{"Content-Type", "application/json"}};
  allegro.script("GET /order/checkout-forms/" + id, {answer});
  ::testing::internal::CaptureStderr();
  auto reply = run(get_allegro_checkout_form(client, id));
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(reply);
  const std::size_t at = answer.body.find("aaa");
  EXPECT_EQ(failure_text(reply.error()),
            "Allegro: " + message.substr(0, kJournalTextLimit - at) + cut_marker(answer.body.size()));
}

TEST_F(AllegroAgainstFakes, StatusesBecomeFailuresOrReplies) {
  allegro.seed_demo_account(9, 2);
  const std::string id = allegro.checkout_form_ids().front();
  const std::string form_path = "GET /order/checkout-forms/" + id;

  ::testing::internal::CaptureStderr();
  allegro.script(form_path, {scripted(403)});
  EXPECT_EQ(run(get_allegro_checkout_form(client, id)).error().text(), err::request_rejected);

  allegro.script(form_path, {scripted(503), scripted(503), scripted(503)});
  EXPECT_EQ(run(get_allegro_checkout_form(client, id)).error().text(), err::server_unavailable);
  EXPECT_EQ(allegro.count(form_path), 4);  // one 403, then three attempts of a GET

  allegro.script("POST /shipment-management/shipments/create-commands", {scripted(503)});
  AllegroShipmentCreateCommandDto command;
  EXPECT_EQ(run(post_allegro_shipment_create_command(client, command)).error().text(), err::server_unavailable);
  EXPECT_EQ(allegro.count("POST /shipment-management/shipments/create-commands"), 1);  // a POST is not retried

  allegro.script(form_path, {scripted(599), scripted(599), scripted(599)});
  EXPECT_EQ(run(get_allegro_checkout_form(client, id)).error().text(), err::server_unavailable);

  auto missing = run(get_allegro_checkout_form(client, "0d6e2f7c-1111-4a4a-8b8b-000000000000"));
  ASSERT_TRUE(missing.error().http());
  EXPECT_EQ(missing.error().http()->status, 404);
  EXPECT_TRUE(missing.error().http()->body.contains("errors"));

  // Each refused or failed reply leaves a line with its status and reason phrase.
  const std::string lines = ::testing::internal::GetCapturedStderr();
  for (const std::string& line : std::vector<std::string>{"[allegro] GET /order/checkout-forms/" + id + ": HTTP 403 Forbidden\n",
                                 "[allegro] GET /order/checkout-forms/" + id + ": HTTP 503 Service Unavailable\n",
                                 "[allegro] POST /shipment-management/shipments/create-commands: HTTP 503 "
                                 "Service Unavailable\n",
                                 "[allegro] GET /order/checkout-forms/" + id + ": HTTP 599 <unknown status code>\n",
                                 std::string("[allegro] GET /order/checkout-forms/0d6e2f7c-1111-4a4a-8b8b-000000000000: "
                                             "HTTP 404 Not Found {")})
    EXPECT_NE(lines.find(line), std::string::npos) << line << "\nin:\n" << lines;

  EXPECT_TRUE(run(update_allegro_order_fulfillment(client, id, AllegroFulfillmentStatus::Sent)));
  EXPECT_EQ(allegro.checkout_form(id)["fulfillment"]["status"], "SENT");
  EXPECT_EQ(allegro_requests("/order/checkout-forms/" + id + "/fulfillment").back().body, R"({"status":"SENT"})");
  allegro.script("PUT /order/checkout-forms/" + id + "/fulfillment", {scripted(200, "{}")});
  EXPECT_EQ(run(update_allegro_order_fulfillment(client, id, AllegroFulfillmentStatus::Sent)).error().text(),
            err::server_generic);

  allegro.script("GET /shipment-management/delivery-proposals/" + id, {scripted(204)});
  EXPECT_EQ(run(get_allegro_delivery_proposals(client, id)).error().text(), err::server_generic);
}

TEST_F(AllegroAgainstFakes, CustomerReturnsArePagedWithinTheirCreationWindow) {
  for (auto [id, created] : {std::pair{"r-old", "2026-11-01T10:00:00Z"}, std::pair{"r-mid", "2026-12-01T10:00:00Z"},
                             std::pair{"r-new", "2026-12-15T10:00:00Z"}})
    allegro.add_customer_return(Json{{"id", id}, {"createdAt", created}, {"status", "CREATED"}});
  auto ids = [&](QueryPairs query) {
    std::vector<std::string> found;
    auto page = run(list_allegro_customer_returns(client, std::move(query)));
    EXPECT_TRUE(page) << page.error().text();
    if (page)
      for (const auto& r : page->customerReturns) found.push_back(*r.id);
    return found;
  };
  EXPECT_EQ(ids({{"limit", "10"}, {"offset", "0"}, {"createdAt.lte", "2026-12-10T00:00:00Z"},
                 {"createdAt.gte", "2026-11-15T00:00:00Z"}}),
            (std::vector<std::string>{"r-mid"}));
  EXPECT_EQ(ids({{"limit", "1"}, {"offset", "1"}, {"createdAt.lte", "2026-12-16T00:00:00Z"}}),
            (std::vector<std::string>{"r-mid"}));
  EXPECT_EQ(ids({{"limit", "10"}, {"offset", "0"}, {"createdAt.gte", "2026-12-16T00:00:00Z"}}),
            (std::vector<std::string>{}));
}

// A full page of customer returns with the ids from `first` on.
fakes::FakeResponse full_returns_page(int first) {
  Json returns = Json::array();
  for (int id = first; id < first + static_cast<int>(kAllegroCustomerReturnsPageLimit); ++id)
    returns.push_back({{"id", "r-" + std::to_string(id)}, {"createdAt", "2026-12-01T10:00:00Z"}, {"status", "CREATED"}});
  return scripted(200, Json{{"count", 5000}, {"customerReturns", returns}}.dump());
}

// The listing ends at the first page that lists a return again, that page
// kept: a peer answering every offset with the same full page was asked for
// ever, each page kept, before the sync could refuse the repeat.
TEST_F(AllegroAgainstFakes, CustomerReturnsPagingEndsAtAPageThatListsAReturnAgain) {
  const auto short_page = scripted(200, R"({"count":2001,"customerReturns":[{"id":"r-2001","status":"CREATED"}]})");
  struct Case {
    const char* name;
    std::vector<fakes::FakeResponse> pages;
    std::size_t asked;
    std::size_t listed;
  };
  const Case cases[] = {
      {"the same full page for every offset", {full_returns_page(1), full_returns_page(1), full_returns_page(1)}, 2,
       2000},
      {"a full page that begins with the last return of the one before",
       {full_returns_page(1), full_returns_page(1000), full_returns_page(2000)}, 2, 2000},
      {"full pages that move on, then a short one", {full_returns_page(1), full_returns_page(1001), short_page}, 3,
       2001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = allegro.count("GET /order/customer-returns");
    allegro.script("GET /order/customer-returns", c.pages);
    auto listed = run(list_all_allegro_customer_returns(client, {{"createdAt.lte", "2026-12-16T00:00:00Z"}}));
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(listed->size(), c.listed);
    EXPECT_EQ(allegro.count("GET /order/customer-returns") - before, static_cast<int>(c.asked));
    const auto asked = allegro_requests("/order/customer-returns");
    EXPECT_EQ(asked.back().query_param("offset"), std::to_string((c.asked - 1) * 1000));
    EXPECT_EQ(asked.back().query_param("createdAt.lte"), "2026-12-16T00:00:00Z");
    allegro.unscript("GET /order/customer-returns");
  }
}

TEST_F(AllegroAgainstFakes, DemoAccountReadsWholeThroughTheClient) {
  allegro.seed_demo_account(20261217, 320);
  std::size_t forms = 0;
  std::set<std::string> currencies;
  bool cod = false;
  bool locker = false;
  for (std::uint64_t offset = 0;; offset += 100) {
    auto page = run(list_allegro_checkout_forms(client, "", offset));
    ASSERT_TRUE(page) << page.error().text();
    for (const auto& form : page->checkoutForms) {
      currencies.insert(form.summary.totalToPay.currency);
      cod |= form.payment && form.payment->type == AllegroCheckoutFormPaymentType::CashOnDelivery;
      locker |= form.delivery && form.delivery->pickupPoint.has_value();
    }
    forms += page->checkoutForms.size();
    if (page->checkoutForms.size() < 100) break;
  }
  EXPECT_EQ(forms, 320u);
  EXPECT_GE(currencies.size(), 3u);
  EXPECT_TRUE(cod);
  EXPECT_TRUE(locker);

  auto returns = run(list_allegro_customer_returns(client, {{"limit", "1000"}}));
  ASSERT_TRUE(returns) << returns.error().text();
  ASSERT_FALSE(returns->customerReturns.empty());
  std::set<std::string> statuses;
  for (const auto& r : returns->customerReturns) {
    statuses.insert(r.status.value_or(""));
    if (r.status.value_or("") == "REJECTED") {
      EXPECT_TRUE(r.rejection.has_value());
    }
  }
  for (const char* status : {"WAITING_FOR_PARCEL", "DELIVERED", "FINISHED", "REJECTED"})
    EXPECT_TRUE(statuses.contains(status)) << status;
  EXPECT_EQ(allegro_requests("/order/customer-returns").back().header("Accept"), kAllegroBetaMediaType);
  const std::string return_id = *returns->customerReturns.front().id;
  auto one = run(get_allegro_customer_return(client, return_id));
  ASSERT_TRUE(one) << one.error().text();
  AllegroCustomerReturnRefundRejectionRequest rejection;
  rejection.rejection.code = AllegroCustomerReturnRefundRejectionRequestRejectionCode::ItemMismatch;
  rejection.rejection.reason = "Inny produkt w paczce";
  auto rejected = run(reject_allegro_customer_return_refund(client, return_id, rejection));
  ASSERT_TRUE(rejected) << rejected.error().text();
  EXPECT_EQ(rejected->rejection->code, rejection.rejection.code);

  const Json form = allegro.checkout_form(*one->orderId);
  AllegroInitializeRefund refund;
  refund.payment.id = Uuid::parse(form["payment"]["id"].get<std::string>());
  refund.order.id = Uuid::parse(form["id"].get<std::string>());
  refund.commandId = "7d1c2b3a-0000-4000-8000-000000000007";
  refund.reason = AllegroInitializeRefundReason::Refund;
  refund.delivery = AllegroRefundValue{PlatformMoney{"8.99", "PLN"}};
  auto refunded = run(post_allegro_refund(client, refund));
  ASSERT_TRUE(refunded) << refunded.error().text();
  EXPECT_EQ(refunded->status, AllegroRefundDetailsStatus::Success);
  EXPECT_EQ(refunded->totalValue.amount, "8.99");
  // The demo's finished returns were refunded before; "id" picks one refund.
  auto refunds = run(list_allegro_refunds(client, {}));
  ASSERT_TRUE(refunds);
  EXPECT_GT(refunds->refunds->size(), 1u);
  auto mine = run(list_allegro_refunds(client, {{"id", refunded->id.to_string()}}));
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->refunds->size(), 1u);
  EXPECT_EQ(mine->refunds->front().totalValue.amount, "8.99");

  allegro.set_wrong_tracking_carrier(true);
  auto tracking = run(get_allegro_carrier_tracking(client, "INPOST", {"620000000002", "620000000003"}));
  ASSERT_TRUE(tracking) << tracking.error().text();
  EXPECT_EQ(tracking->carrierId, "DPD");  // the caller rejects a reply about another carrier
  EXPECT_EQ(tracking->waybills.size(), 2u);
  EXPECT_EQ(allegro_requests("/order/carriers/INPOST/tracking").back().target,
            "/order/carriers/INPOST/tracking?waybill=620000000002&waybill=620000000003");

  AllegroPickupAddressDto address{std::nullopt, "Demo", "Prosta 20", "00-850", "Warszawa", std::nullopt, "PL",
                                  "demo@example.test", "+48500600700"};
  AllegroPickupProposalsRequestDto proposals_request{{"s-1", "s-2"}, std::nullopt, address};
  auto proposals = run(get_allegro_pickup_proposals(client, proposals_request));
  ASSERT_TRUE(proposals) << proposals.error().text();
  EXPECT_EQ(proposals->at(0).proposals->size(), 2u);
  AllegroPickupCreateCommandDto pickup;
  pickup.commandId = "11111111-2222-4333-8444-555555555555";
  pickup.input.shipmentIds = {"s-1"};
  pickup.input.pickupTime = proposals->at(0).proposals->at(0).pickupTimes->at(0);
  pickup.input.address = address;
  allegro.set_command_polls_in_progress(0);
  ASSERT_TRUE(run(post_allegro_pickup_create_command(client, pickup)));
  auto pickup_status = run(get_allegro_pickup_create_command_status(client, *pickup.commandId));
  ASSERT_TRUE(pickup_status);
  ASSERT_TRUE(pickup_status->record.pickupId);
  auto ordered = run(get_allegro_pickup(client, *pickup_status->record.pickupId));
  ASSERT_TRUE(ordered) << ordered.error().text();
  EXPECT_EQ(ordered->shipmentIds, std::vector<std::string>{"s-1"});
}

}  // namespace
}  // namespace vestrano::testing
