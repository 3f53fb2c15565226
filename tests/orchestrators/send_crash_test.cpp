// A send killed at each of its steps, in a child process, and settled here as
// after a restart, for InPost ShipX and for Allegro shipment management: the
// carrier makes one paid shipment, the program ends up storing it with its
// label (found by the key kept before the create call), and the order can be
// sent on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>


#include "backup/restore_over_live.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "crash_child.hpp"
#include "db/derived_state.hpp"
#include "diagnostics/process_journal.hpp"
#include "event_wait.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/dropping_proxy.hpp"
#include "fakes/report_service.hpp"
#include "fakes/shipx_server.hpp"
#include "net/http_policy.hpp"
#include "orchestrators/shipping/allegro_send.hpp"
#include "orchestrators/shipping/send_recovery.hpp"
#include "orchestrators/shipping/separate_shipments_sync.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"
#include "telemetry/reports.hpp"
#include "send_parcel_support.hpp"

namespace vestrano::shipping::testing {
namespace {

using Json = nlohmann::json;
namespace pa = platforms;

// The next start settles the row, or the repeated send does before it would
// be refused.
enum class Restart { StartUp, Repeat };

// Stands for the marketplaces: the orders they were told were sent.
class ToldMarketplace {
 public:
  MarkOrderSent mark() {
    return [this](std::int64_t, std::int64_t order) { return tell(this, order); };
  }
  std::vector<std::int64_t> orders() {
    std::lock_guard lock(mutex_);
    return orders_;
  }

 private:
  static Task<Status> tell(ToldMarketplace* told, std::int64_t order) {
    std::lock_guard lock(told->mutex_);
    told->orders_.push_back(order);
    co_return Status{};
  }
  std::mutex mutex_;
  std::vector<std::int64_t> orders_;
};

struct CrashCase {
  std::string carrier;         // "shipx" or "allegro"
  std::string step;            // where the child dies ("held": the test kills it while the fake holds the reply)
  std::string journal;         // the row's state after the crash
  std::int64_t shipments;      // shipments stored locally by the child
  Restart restart;
  std::size_t made = 1;        // shipments the carrier made before the kill
};

class SendCrash : public SendParcelFixture, public ::testing::WithParamInterface<CrashCase> {
 protected:
  SendCrash() {
    shipx_client = inpost_shipx::new_shipx_client(*ctx, http::make_curl_client({}), shipx.origin(),
                                                  shipx.points_origin(), account);
    shipx_client.clock = &clock;
    // The child's tokens come from its own vendor server: any token passes.
    allegro.seed_demo_account(5, 3);
    form_id = allegro.checkout_form_ids().front();
    allegro_integration = server.add_integration(7, "allegro", "sklep");
    allegro_account = store->add_account(7, allegro_integration, "allegro");
    allegro_client = pa::new_allegro_api_client(http::make_curl_client({}), *ctx, allegro_account,
                                                allegro.origin() + "/", allegro.origin(), "https://docs.example.test");
    allegro_client.clock = &clock;
    auto proposal = run(pa::get_allegro_delivery_proposals(allegro_client, form_id));
    auto form = run(pa::get_allegro_checkout_form(allegro_client, form_id));
    EXPECT_TRUE(proposal && form);
    if (proposal && form) allegro_service = static_cast<std::int64_t>(*pa::allegro_delivery_option_id(*proposal, *form));
    auto c = db::get_pooled_connection(db_);
    allegro_row = db::testing::add_account(**c, 7, allegro_integration, "allegro", "sklep");
    allegro_before = allegro.shipment_ids().size();
  }

  bool is_shipx() const { return GetParam().carrier == "shipx"; }

  // The send arguments of parcel `parcel` for the case's carrier.
  records::SendParcelCarrierParams params(const std::string& parcel = "p-1") const {
    auto base = Json::parse(kLockerSend);
    base["parcels"][0]["id"] = parcel;
    if (!is_shipx()) {
      base["channel"] = {{"platform", "allegro"}, {"account", "sklep"}};
      base["serviceId"] = allegro_service;
      base["sender"] = nullptr;
    }
    return read_send(base.dump());
  }
  std::int64_t row() const { return is_shipx() ? shipx_row_ : allegro_row; }

  // Runs the child to the step; true when it was killed there.
  bool killed_at(const std::string& step) {
    const std::string program = VESTRANO_SEND_CRASH_CHILD;
    const bool held = step == "held";
    std::shared_ptr<fakes::ReplyHold> hold;
    if (held)
      hold = is_shipx() ? shipx.hold_next_reply("POST /v1/organizations/48213/shipments")
                        : allegro.hold_next_reply("POST /shipment-management/shipments/create-commands");
    std::vector<std::string> args = {program,
                                     dir_.file("vestrano.sqlite3"),
                                     (dir_.path() / "local").string(),
                                     GetParam().carrier,
                                     is_shipx() ? shipx.origin() : allegro.origin(),
                                     shipx.points_origin(),
                                     std::to_string(row()),
                                     step,
                                     json::write_text(params()),
                                     form_id};
    return vestrano::testing::run_killed_child(std::move(args), hold);
  }

  // The lookups of the program, on this process's clients.
  PendingSendEnv carrier_recovery() {
    auto env = recovery_env([this](const db::shipping::PendingSend& row, const KeptSend& kept,
                               const db::shipping::SendingPlatform& platform) -> CarrierLookup {
      const auto key = row.carrier_key.value_or("");
      if (platform.courier) {
        const auto since = parse_rfc3339(row.started_at.value_or("")).value_or(now_utc());
        return [this, params = kept.params, key, since]() -> Task<CarrierLookupResult> {
          co_return co_await find_shipx_shipment_by_key(shipx_client, params, key, since);
        };
      }
      return [this, key, order = kept.marketplaceOrderId.value_or(""),
              left = kept.createLeft.value_or(false)]() -> Task<CarrierLookupResult> {
        co_return co_await find_allegro_shipment_by_command(allegro_client, key, order, left);
      };
    });
    env.mark_order_sent = told.mark();
    return env;
  }

  // The send of `parcel` as the command makes it after the restart.
  SendParcelJob repeat(const std::string& parcel) {
    const auto send_params = params(parcel);
    const auto key = new_carrier_key();
    CarrierSend carrier;
    if (is_shipx()) {
      carrier = [this, send_params, key]() -> Task<CarrierSendResult> {
        ShipxSendOptions options;
        options.shipment_key = key;
        co_return co_await send_shipx_parcel(shipx_client, send_params, options);
      };
    } else {
      carrier = [this, send_params, key]() -> Task<CarrierSendResult> {
        AllegroSendOptions options;
        options.command_id = key;
        co_return co_await send_allegro_parcel(allegro_client, send_params, form_id, options);
      };
    }
    auto j = job(std::move(carrier), 42, {parcel});
    j.params = send_params;
    j.account_id = row();
    if (!is_shipx()) {
      j.platform = {};
      j.platform.marketplace = pa::MarketplacePlatform::Allegro;
    }
    j.carrier_key = key;
    j.marketplace_order_id = form_id;
    j.resolve_pending = pending_send_resolver(carrier_recovery());
    j.mark_order_sent = told.mark();
    return j;
  }

  // Shipments the carrier holds (paid), made by these sends.
  std::size_t carrier_shipments() const {
    return is_shipx() ? shipx.shipment_count() : allegro.shipment_ids().size() - allegro_before;
  }
  std::string first_carrier_shipment() {
    if (!is_shipx()) return allegro.shipment_ids().at(allegro_before);
    auto listed = run(inpost_shipx::fetch_shipx_shipment(shipx_client, "9000001"));
    return listed ? std::to_string(*listed->value.id) : std::string();
  }

  fakes::FakeShipxServer shipx;
  fakes::FakeAllegroServer allegro;
  inpost_shipx::ShipxClient shipx_client;
  pa::AllegroApiClient allegro_client;
  ToldMarketplace told;
  std::string form_id;
  std::int64_t allegro_integration = 0, allegro_account = 0, allegro_row = 0, allegro_service = 0;
  std::size_t allegro_before = 0;
};

TEST_P(SendCrash, TheShipmentIsMadeOnceStoredWithItsLabelAndTheOrderGoesOn) {
  const auto& c = GetParam();
  ASSERT_TRUE(killed_at(c.step));
  EXPECT_EQ(carrier_shipments(), c.made);
  EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), c.journal);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), c.shipments);
  // The key went into the row before the create call, and the carrier has it.
  const auto key = text("SELECT carrier_key FROM shipment_send_operations");
  ASSERT_FALSE(key.empty());
  const auto created = is_shipx() ? shipx.requests() : allegro.requests();
  const auto carried = std::count_if(created.begin(), created.end(), [&](const fakes::FakeRequest& r) {
    if (r.method != "POST" || r.body.empty()) return false;
    const auto body = Json::parse(r.body, nullptr, false);
    return is_shipx() ? body.value("external_customer_id", "") == key : body.value("commandId", "") == key;
  });
  EXPECT_EQ(carried, static_cast<std::ptrdiff_t>(c.made));

  if (c.restart == Restart::StartUp) {
    run(resolve_pending_sends(carrier_recovery()));
    // The carrier holds nothing under the key: the row is released.
    if (c.made == 0) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);
    }
  }
  // The repeated send answers from the journal: sent.
  EXPECT_EQ(answer(send(repeat("p-1"))), R"({"status":"success"})");
  EXPECT_EQ(carrier_shipments(), 1u);
  ASSERT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  EXPECT_EQ(text("SELECT external_id FROM shipments"), first_carrier_shipment());
  std::ifstream label(label_folder() / (std::to_string(count("SELECT min(id) FROM shipment_parcels")) + ".pdf"));
  const std::string bytes(std::istreambuf_iterator<char>(label), {});
  EXPECT_EQ(bytes, is_shipx() ? fakes::FakeShipxServer::label_pdf() : fakes::FakeAllegroServer::label_pdf());
  // A courier's shipment is told to the order's marketplace once, whichever
  // step the kill cut (an Allegro shipment is Allegro's own).
  EXPECT_EQ(told.orders(), is_shipx() ? std::vector<std::int64_t>{42} : std::vector<std::int64_t>{});

  // Another parcel of the order is sent as usual.
  EXPECT_EQ(answer(send(repeat("p-2"))), R"({"status":"success"})");
  EXPECT_EQ(carrier_shipments(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, SendCrash,
    ::testing::Values(
        // Killed with the row kept and the carrier not called: the carrier,
        // asked by the key, has no shipment, the row is released and the
        // repeat makes the one shipment.
        CrashCase{"shipx", "journaled", "pending", 0, Restart::Repeat, 0},
        CrashCase{"shipx", "journaled", "pending", 0, Restart::StartUp, 0},
        CrashCase{"allegro", "journaled", "pending", 0, Restart::StartUp, 0},
        // Killed while the carrier's answer to the create was on its way, and
        // between the create and the label: the row is pending, and the
        // carrier, asked by the kept key, gives the shipment.
        CrashCase{"shipx", "held", "pending", 0, Restart::Repeat},
        CrashCase{"shipx", "held", "pending", 0, Restart::StartUp},
        CrashCase{"shipx", "created", "pending", 0, Restart::Repeat},
        CrashCase{"shipx", "polled", "pending", 0, Restart::StartUp},
        CrashCase{"shipx", "labelled", "pending", 0, Restart::Repeat},
        CrashCase{"allegro", "held", "pending", 0, Restart::Repeat},
        CrashCase{"allegro", "held", "pending", 0, Restart::StartUp},
        CrashCase{"allegro", "polled", "pending", 0, Restart::Repeat},
        CrashCase{"allegro", "labelled", "pending", 0, Restart::StartUp},
        // Killed after the acceptance was marked, before and after the local
        // record: the shipment found by the key is stored, or found stored,
        // and its labels kept.
        CrashCase{"shipx", "received", "received", 0, Restart::Repeat},
        CrashCase{"shipx", "recorded", "received", 1, Restart::StartUp},
        CrashCase{"allegro", "received", "received", 0, Restart::StartUp},
        CrashCase{"allegro", "recorded", "received", 1, Restart::Repeat}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
      return info.param.carrier + "_" + info.param.step +
             (info.param.restart == Restart::StartUp ? "_settledAtStartUp" : "_settledByTheRepeat");
    });

// Stands for the print server: the jobs it was given (the bytes of each
// file), or a refusal of every job.
class FakeSpool {
 public:
  labels::LabelPrinter printer() {
    return [this](const labels::LabelPaths&, const std::optional<std::string>&,
                  const std::vector<std::filesystem::path>& files) -> Status {
      std::lock_guard lock(mutex_);
      if (refuses) return fail(err::code_error(err::label_printer_unavailable));
      std::vector<std::string> job;
      for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        job.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      jobs_.push_back(std::move(job));
      return {};
    };
  }
  std::vector<std::vector<std::string>> jobs() {
    std::lock_guard lock(mutex_);
    return jobs_;
  }
  bool refuses = false;

 private:
  std::mutex mutex_;
  std::vector<std::vector<std::string>> jobs_;
};

// Sends of order 42 through ShipX as the command makes them (a new key per
// send, a pending row in the way settled by asking ShipX), on a client of
// the fake itself or of a proxy in front of it that can lose an answer.
class ShipxSends : public SendParcelFixture {
 protected:
  ShipxSends() {
    direct = inpost_shipx::new_shipx_client(*ctx, http::make_curl_client({}), shipx.origin(), shipx.points_origin(),
                                            account);
    direct.clock = &clock;
    lossy = inpost_shipx::new_shipx_client(*ctx, http::make_curl_client({}), proxy.origin(), shipx.points_origin(),
                                           account);
    lossy.clock = &clock;
    context.carriers = server::default_carrier_settings();
    context.carriers.shipx_api_url = shipx.origin();
    context.carriers.inpost_points_url = shipx.points_origin();
    context.http = http::make_curl_client({});
  }
  // The settling of pending sends as the program makes it, asking ShipX through `client`.
  PendingSendEnv recovery(const inpost_shipx::ShipxClient& client) {
    auto env = recovery_env([&client](const db::shipping::PendingSend& row, const KeptSend& kept,
                                      const db::shipping::SendingPlatform&) -> CarrierLookup {
      const auto since = parse_rfc3339(row.started_at.value_or("")).value_or(now_utc());
      return [&client, params = kept.params, key = row.carrier_key.value_or(""), since]() -> Task<CarrierLookupResult> {
        co_return co_await find_shipx_shipment_by_key(client, params, key, since);
      };
    });
    env.mark_order_sent = told.mark();
    env.printer = spool.printer();
    return env;
  }
  SendParcelJob send_job(const inpost_shipx::ShipxClient& client, const std::string& parcel = "p-1",
                         std::int64_t order = 42) {
    const auto key = new_carrier_key();
    auto params = read_send(kLockerSend);
    params.parcels[0].id = parcel;
    auto j = job(
        [&client, params, key]() -> Task<CarrierSendResult> {
          ShipxSendOptions options;
          options.shipment_key = key;
          co_return co_await send_shipx_parcel(client, params, options);
        },
        order, {parcel});
    j.params = params;
    j.carrier_key = key;
    j.resolve_pending = pending_send_resolver(recovery(client));
    j.mark_order_sent = told.mark();
    j.printer = spool.printer();
    return j;
  }
  int creates() const { return shipx.count("POST /v1/organizations/48213/shipments"); }
  // The separate-shipments sync of the ShipX account, as "Zamów kuriera" runs it.
  void sync_separate_shipments() {
    auto synced = run(run_separate_shipments_sync({db_, &rt, ctx.get(), &context}, 7, shipx_row_));
    ASSERT_TRUE(synced && synced->empty());
  }
  // Reads the shipment at ShipX until it has its number, as time does.
  void wait_for_number(const std::string& id) {
    for (int read = 0; read < 5; ++read) {
      auto shipment = run(inpost_shipx::fetch_shipx_shipment(direct, id));
      ASSERT_TRUE(shipment);
      if (shipment->value.tracking_number) return;
    }
    FAIL() << "no number for " << id;
  }
  // Order 42 sent once, as a send's own success leaves it.
  void expect_order_sent_once() {
    ASSERT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
    EXPECT_EQ(text("SELECT external_id || ' ' || coalesce(order_id, '-') FROM shipments"), "9000001 42");
    EXPECT_EQ(text("SELECT status FROM orders WHERE id = 42"), "shipped");
    EXPECT_EQ(count("SELECT COUNT(*) FROM order_history WHERE order_id = 42 AND "
                    "label_key = 'orderDetails.history.events.parcelSent'"),
              1);
    ASSERT_EQ(count("SELECT COUNT(*) FROM shipment_parcels"), 1);
    std::ifstream label(label_folder() / (std::to_string(count("SELECT id FROM shipment_parcels")) + ".pdf"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(label), {}), fakes::FakeShipxServer::label_pdf());
    EXPECT_EQ(told.orders(), std::vector<std::int64_t>{42});
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 0);
  }

  fakes::FakeShipxServer shipx;
  fakes::DroppingProxy proxy{shipx.origin()};
  inpost_shipx::ShipxClient direct;
  inpost_shipx::ShipxClient lossy;
  ShippingContext context;
  ToldMarketplace told;
  FakeSpool spool;
};

// The answer to the create is lost on its way back: ShipX made the shipment
// and the connection closed before any byte of the answer came. The create
// went out once, the send says its outcome is unknown, and the repeat finds
// the one shipment by the key the create carried.
TEST_F(ShipxSends, ACreateWhoseAnswerIsLostArrivesOnceAndTheRepeatStoresTheOneShipment) {
  proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
  EXPECT_EQ(answer(send(send_job(lossy))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  EXPECT_EQ(proxy.dropped(), 1);
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(shipx.shipment_count(), 1u);
  EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), "pending");

  EXPECT_EQ(answer(send(send_job(lossy))), R"({"status":"success"})");
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(shipx.shipment_count(), 1u);
  ASSERT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  EXPECT_EQ(text("SELECT external_id FROM shipments"), "9000001");
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 0);
}

// The answer to the create is lost and the shipment gets its number at ShipX
// meanwhile. Whatever listed it in between, the settle (the repeated send or
// the next start) stores it for order 42 as the send's own success would:
// the order shipped with its history entry, the label kept under its parcel
// and the marketplace told, with the one create. The separate-shipments sync
// leaves the journal's send alone; a copy it stored anyway (a version that
// did not, or a listing before the row) is taken for the order.
enum class Between { Nothing, Sync, OlderSyncCopy };
struct LostAnswerCase {
  const char* name;
  Between between;
  Restart settle;
};

class ShipxLostAnswer : public ShipxSends, public ::testing::WithParamInterface<LostAnswerCase> {};

TEST_P(ShipxLostAnswer, TheSettleStoresTheShipmentForTheOrderAndTellsItsMarketplace) {
  const auto& c = GetParam();
  proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
  EXPECT_EQ(answer(send(send_job(lossy))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  ASSERT_EQ(proxy.dropped(), 1);
  wait_for_number("9000001");

  if (c.between == Between::Sync) {
    sync_separate_shipments();
    EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 0);
  }
  if (c.between == Between::OlderSyncCopy) {
    // A sync that did not see the row stores the shipment without an order.
    exec("UPDATE shipment_send_operations SET state = 'done', result_json = '{}'");
    sync_separate_shipments();
    exec("UPDATE shipment_send_operations SET state = 'pending', result_json = NULL");
    ASSERT_EQ(text("SELECT external_id || ' ' || coalesce(order_id, '-') FROM shipments"), "9000001 -");
  }

  if (c.settle == Restart::StartUp) {
    run(resolve_pending_sends(recovery(lossy)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 0);
  }
  EXPECT_EQ(answer(send(send_job(lossy))), R"({"status":"success"})");
  expect_order_sent_once();
}

INSTANTIATE_TEST_SUITE_P(
    Settles, ShipxLostAnswer,
    ::testing::Values(LostAnswerCase{"nothing_thenTheRepeat", Between::Nothing, Restart::Repeat},
                      LostAnswerCase{"theSync_thenTheRepeat", Between::Sync, Restart::Repeat},
                      LostAnswerCase{"theSync_thenTheStartUp", Between::Sync, Restart::StartUp},
                      LostAnswerCase{"anOlderSyncsCopy_thenTheRepeat", Between::OlderSyncCopy, Restart::Repeat},
                      LostAnswerCase{"anOlderSyncsCopy_thenTheStartUp", Between::OlderSyncCopy, Restart::StartUp}),
    [](const ::testing::TestParamInfo<LostAnswerCase>& info) { return std::string(info.param.name); });

// "Wyślij i drukuj" pressed again after a lost answer: the repeat settles the
// earlier send by asking ShipX, and its print is that send's print: the label
// of the one shipment goes to the printer once, and a printer that refuses is
// the answer's labelError, as the first send's own print would be. A repeat
// that did not ask to print prints nothing, and neither does the start-up's
// settling: the answer then says the labels the first send asked for were
// not printed. Also when the shipment was found stored for the order already
// (only its labels and closing were missing).
struct LostAnswerPrintCase {
  const char* name;
  bool print;
  bool refuses;
  bool stored_before;
  bool settled_at_start;
  const char* result;
  std::size_t jobs;
};

constexpr const char* kNotPrinted = R"({"status":"success","labelError":"err_label_not_printed_settled"})";

class ShipxLostAnswerPrint : public ShipxSends, public ::testing::WithParamInterface<LostAnswerPrintCase> {};

TEST_P(ShipxLostAnswerPrint, TheRepeatPrintsTheFoundShipmentsLabelOnlyWhenItAsked) {
  const auto& c = GetParam();
  proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
  auto first = send_job(lossy);
  first.print = true;
  EXPECT_EQ(answer(send(std::move(first))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  ASSERT_EQ(proxy.dropped(), 1);
  wait_for_number("9000001");
  if (c.stored_before) {
    exec("UPDATE shipment_send_operations SET state = 'done', result_json = '{}'");
    sync_separate_shipments();
    exec("UPDATE shipment_send_operations SET state = 'pending', result_json = NULL");
    exec("UPDATE shipments SET order_id = 42");
  }
  if (c.settled_at_start) vestrano::testing::captured_stderr([&] { run(resolve_pending_sends(recovery(lossy))); });
  EXPECT_TRUE(spool.jobs().empty());

  spool.refuses = c.refuses;
  auto repeat = send_job(lossy);
  repeat.print = c.print;
  std::string result;
  vestrano::testing::captured_stderr([&] { result = answer(send(std::move(repeat))); });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(shipx.shipment_count(), 1u);
  ASSERT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 0);
  const auto jobs = spool.jobs();
  ASSERT_EQ(jobs.size(), c.jobs);
  for (const auto& job : jobs) EXPECT_EQ(job, std::vector<std::string>{fakes::FakeShipxServer::label_pdf()});
  // The answer kept for the earlier send is the one the repeat gave.
  EXPECT_EQ(text("SELECT result_json FROM shipment_send_operations"), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Prints, ShipxLostAnswerPrint,
    ::testing::Values(
        LostAnswerPrintCase{"withPrint", true, false, false, false, R"({"status":"success"})", 1},
        LostAnswerPrintCase{"withoutPrint", false, false, false, false, kNotPrinted, 0},
        LostAnswerPrintCase{"withPrint_thePrinterRefuses", true, true, false, false,
                            R"({"status":"success","labelError":"err_label_printer_unavailable"})", 0},
        LostAnswerPrintCase{"withPrint_storedMeanwhile", true, false, true, false, R"({"status":"success"})", 1},
        LostAnswerPrintCase{"withoutPrint_storedMeanwhile", false, false, true, false, kNotPrinted, 0},
        LostAnswerPrintCase{"withPrint_settledAtStart", true, false, false, true, kNotPrinted, 0},
        LostAnswerPrintCase{"withPrint_storedMeanwhile_settledAtStart", true, false, true, true, kNotPrinted, 0}),
    [](const ::testing::TestParamInfo<LostAnswerPrintCase>& info) { return std::string(info.param.name); });

// A copy the separate-shipments sync stored while the send fetched its
// label (the send's row not yet seen): the send's own record takes it for
// the order instead of failing on it.
TEST_F(ShipxSends, ACopyStoredWhileTheSendRanIsTakenForTheOrder) {
  auto j = send_job(direct);
  j.on_step = [this](std::string_view step) {
    if (step != "received") return;
    exec(fmt::format("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, "
                     "master_number, recipient_name, recipient_city, status, cancellable) VALUES (7, 'carrier', {}, "
                     "'9000001', 'inpost', 'inpost_locker_standard', '{:024}', 'Jan Maria Kowalski', 'Warszawa', "
                     "'sent', 0)",
                     shipx_row_, 602000000000000000LL + 9000001));
    exec(fmt::format("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) "
                     "VALUES ((SELECT id FROM shipments), 0, '{:024}')",
                     602000000000000000LL + 9000001));
  };
  EXPECT_EQ(answer(send(std::move(j))), R"({"status":"success"})");
  expect_order_sent_once();
}

// The lost answer is left to the journal: the send writes one error record
// under its context and sends no error report, since the repeat settles the
// send by asking ShipX.
TEST_F(ShipxSends, ALostAnswerWritesAJournalRecordAndSendsNoReport) {
  diagnostics::testing_support::process_journal_dir();
  fakes::FakeReportService reports;
  telemetry::TelemetryOptions options;
  options.dsn = reports.dsn();
  options.crash_watcher = false;
  auto guard = telemetry::init_telemetry(options);
  ASSERT_TRUE(telemetry::report_client().sending());
  auto unconfirmed_records = [] {
    std::vector<Json> found;
    for (auto& record : diagnostics::testing_support::journal_records())
      if (record["kind"] == "error" && record["context"] == "send-parcel/unconfirmed") found.push_back(record);
    return found;
  };
  const auto before = unconfirmed_records().size();

  proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
  vestrano::testing::captured_stderr([&] {
    EXPECT_EQ(answer(send(send_job(lossy))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  });
  ASSERT_EQ(proxy.dropped(), 1);
  EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), "pending");

  const auto records = unconfirmed_records();
  ASSERT_EQ(records.size(), before + 1);
  EXPECT_FALSE(records.back()["detail"].get<std::string>().empty());
  ASSERT_TRUE(telemetry::report_client().flush(vestrano::testing::kEventWait));
  EXPECT_TRUE(reports.items("event").empty()) << reports.items("event").front().dump();
}

// After such a lost answer the seller opens the order again, which draws a
// new form: the earlier send, found at ShipX by its key, is stored and its
// result answers the new form, which is not sent.
TEST_F(ShipxSends, ANewFormAfterALostAnswerGetsTheEarlierSendsResultAndMakesNoShipment) {
  proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
  EXPECT_EQ(answer(send(send_job(lossy, "p-1"))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");

  EXPECT_EQ(answer(send(send_job(lossy, "p-2"))), R"({"status":"success"})");
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(shipx.shipment_count(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  EXPECT_EQ(text("SELECT group_concat(operation_id || ' ' || state) FROM shipment_send_operations"),
            R"([42,["p-1"]] done)");
  // Once the earlier send is done, a new form of the order goes as usual.
  EXPECT_EQ(answer(send(send_job(lossy, "p-3"))), R"({"status":"success"})");
  EXPECT_EQ(creates(), 2);
}

// ShipX cannot be asked about the earlier send: the refusal names what to
// look for in ShipX's panel (the key the create carried, when it began, the
// parcel). The seller then releases it knowingly, and the release asks ShipX
// once more first: the shipment it shows now is taken, nothing is released
// and nothing created.
TEST_F(ShipxSends, AKnowingReleaseNamesTheEarlierSendAndAsksShipxOnceMoreFirst) {
  proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
  EXPECT_EQ(answer(send(send_job(lossy, "p-1"))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  shipx.script("GET /v1/organizations/48213/shipments",
               std::vector<fakes::FakeResponse>(http::policies::inpost_shipx.max_retries + 1,
                                                fakes::CarrierFake::status(503)));
  const auto refused = answer(send(send_job(lossy, "p-2")));
  const std::string code = R"({"status":"error","message":"err_shipment_previous_unconfirmed:)";
  ASSERT_TRUE(refused.starts_with(code)) << refused;
  const auto message = Json::parse(refused)["message"].get<std::string>();
  const auto detail = Json::parse(message.substr(message.find(':') + 1));
  EXPECT_EQ(detail["carrier"], "inpost");
  for (const auto& r : shipx.requests()) {
    if (r.method == "POST" && r.path() == "/v1/organizations/48213/shipments") {
      EXPECT_EQ(detail["key"], Json::parse(r.body)["external_customer_id"]);
    }
  }
  EXPECT_EQ(detail["startedAt"], text("SELECT started_at FROM shipment_send_operations"));
  EXPECT_EQ(detail["recipient"], "Jan Maria Kowalski");
  ASSERT_EQ(detail["parcels"].size(), 1u);
  EXPECT_EQ(detail["parcels"][0]["id"], "p-1");
  EXPECT_EQ(detail["parcels"][0]["weight"], "1,5");
  EXPECT_EQ(creates(), 1);

  auto release = send_job(lossy, "p-2");
  release.release_unconfirmed = true;
  EXPECT_EQ(answer(send(std::move(release))), R"({"status":"success"})");
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(shipx.shipment_count(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  EXPECT_EQ(text("SELECT group_concat(operation_id || ' ' || state) FROM shipment_send_operations"),
            R"([42,["p-1"]] done)");
}

// ShipX's listing, asked about the earlier send, answers every page with the
// same hundred other shipments: a page of shipments read before ends the
// search as ShipX not answered, never as a send it does not know. The next
// form is refused with what to look for, and nothing is created again.
TEST_F(ShipxSends, AListingWhosePagesRepeatLeavesTheEarlierSendUnknownAndCreatesNothing) {
  proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
  EXPECT_EQ(answer(send(send_job(lossy, "p-1"))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  Json items = Json::array();
  for (int i = 0; i < 100; ++i)
    items.push_back({{"id", 7000000 + i}, {"status", "confirmed"}, {"external_customer_id", fmt::format("inny-{}", i)}});
  const std::string path = "GET /v1/organizations/48213/shipments";
  const int before = shipx.count(path);
  shipx.fail_every(path, fakes::FakeResponse::json(200, Json{{"count", 1000}, {"per_page", 100}, {"items", items}}.dump()));
  const auto refused = answer(send(send_job(lossy, "p-2")));
  shipx.fail_every(path, std::nullopt);
  EXPECT_TRUE(refused.starts_with(R"({"status":"error","message":"err_shipment_previous_unconfirmed:)")) << refused;
  EXPECT_EQ(shipx.count(path) - before, 2);
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(text("SELECT group_concat(operation_id || ' ' || state) FROM shipment_send_operations"),
            R"([42,["p-1"]] pending)");
}

// A second send of the order while the first still waits for ShipX, before
// or after ShipX made its shipment, with the same form or another: the
// second is refused and leaves the first's row alone (ShipX, asked then,
// would show nothing, or a shipment whose send is not finished), and the
// first ends with the one shipment.
TEST_F(ShipxSends, ASecondSendWhileTheFirstIsRunningIsRefusedAndTheOrderGetsOneShipment) {
  struct Case {
    const char* name;
    bool before_create;
    std::string second_parcel;
  };
  const Case cases[] = {
      {"held before the create, another form", true, "p-2"},
      {"held before the create, the same form", true, "p-1"},
      {"held after the create, another form", false, "p-2"},
      {"held after the create, the same form", false, "p-1"},
  };
  std::size_t made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("UPDATE orders SET status = 'to-ship'");
    std::shared_ptr<fakes::ReplyHold> hold;
    if (c.before_create) {
      auto organization = fakes::FakeResponse::json(
          200, R"({"count":1,"items":[{"id":48213,"services":["inpost_locker_standard","inpost_courier_standard"]}]})");
      organization.hold = hold = std::make_shared<fakes::ReplyHold>();
      shipx.script("GET /v1/organizations", {organization});
    } else {
      hold = shipx.hold_next_reply("POST /v1/organizations/48213/shipments");
    }
    auto first = std::async(std::launch::async, [&] { return answer(send(send_job(direct, "p-1"))); });
    ASSERT_EQ(hold->arrived().wait_for(vestrano::testing::kEventWait), std::future_status::ready);

    // The refusal says that another send of the order runs, naming it.
    const auto second = answer(send(send_job(direct, c.second_parcel)));
    EXPECT_TRUE(second.starts_with(R"({"status":"error","message":"err_shipment_send_running:{\"operation\":)"))
        << second;
    EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 1);
    hold->release();
    EXPECT_EQ(first.get(), R"({"status":"success"})");
    ++made;
    EXPECT_EQ(shipx.shipment_count(), made);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), static_cast<std::int64_t>(made));
    EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 0);
    // The next case is a new form of the order.
    exec("DELETE FROM shipment_send_operations");
  }
}

// A backup restored over the live data. The backup's database is the live
// one as it stood when the backup was taken; the restore carries over what
// the live data holds of this computer's sends and then replaces the live
// database with the restored copy, as the swap at the next start does.
class ShipxSendsRestored : public ShipxSends {
 protected:
  void expect_derived_state_recounted() { backup::testing::expect_derived_state_recounted(db_); }
  // The one shipment stored for `order`, the order shipped and its label
  // kept, with the one create at ShipX and no send left unresolved.
  void expect_sent_once(std::int64_t order) {
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(shipx.shipment_count(), 1u);
    ASSERT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
    EXPECT_EQ(text("SELECT external_id || ' ' || coalesce(order_id, '-') FROM shipments"),
              fmt::format("9000001 {}", order));
    EXPECT_EQ(text(fmt::format("SELECT status FROM orders WHERE id = {}", order)), "shipped");
    ASSERT_EQ(count("SELECT COUNT(*) FROM shipment_parcels"), 1);
    std::ifstream label(label_folder() / (std::to_string(count("SELECT id FROM shipment_parcels")) + ".pdf"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(label), {}), fakes::FakeShipxServer::label_pdf());
    EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state <> 'done'"), 0);
  }
};

// A send of order 42 made after the backup was taken, its answer lost or
// come, and then the backup restored: the restored order knows nothing of
// the shipment. The send comes over unresolved (lost) or as accepted by the
// carrier (done), and it is settled by asking ShipX by its kept key: at the
// next start, or when the seller presses "Wyślij" again with a new form.
// ShipX makes the one shipment, the order ends sent with it, and a repeat
// of either form makes no second one.
struct SendAfterBackupCase {
  const char* name;
  bool answer_lost;
  Restart settle;
};

class ShipxSendAfterBackup : public ShipxSendsRestored, public ::testing::WithParamInterface<SendAfterBackupCase> {};

TEST_P(ShipxSendAfterBackup, IsSettledByAskingShipxOnceAndNeverSentAgain) {
  const auto& c = GetParam();
  const auto copy = take_backup();
  if (c.answer_lost) {
    proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
    EXPECT_EQ(answer(send(send_job(lossy))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
    ASSERT_EQ(proxy.dropped(), 1);
    wait_for_number("9000001");
  } else {
    EXPECT_EQ(answer(send(send_job(lossy))), R"({"status":"success"})");
  }
  ASSERT_EQ(creates(), 1);

  restore(copy);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 0);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 42"), "to-ship");
  EXPECT_EQ(text("SELECT group_concat(operation_id || ' ' || order_id || ' ' || state) FROM shipment_send_operations"),
            fmt::format(R"([42,["p-1"]] 42 {})", c.answer_lost ? "pending" : "received"));
  expect_derived_state_recounted();

  if (c.settle == Restart::StartUp) {
    run(resolve_pending_sends(recovery(lossy)));
  } else {
    // The seller, seeing the order unsent, sends it again with a new form.
    EXPECT_EQ(answer(send(send_job(lossy, "p-2"))), R"({"status":"success"})");
  }
  expect_sent_once(42);
  EXPECT_EQ(answer(send(send_job(lossy, "p-1"))), R"({"status":"success"})");
  expect_sent_once(42);
  expect_derived_state_recounted();
}

INSTANTIATE_TEST_SUITE_P(
    Restored, ShipxSendAfterBackup,
    ::testing::Values(SendAfterBackupCase{"answerLost_settledAtStartUp", true, Restart::StartUp},
                      SendAfterBackupCase{"answerLost_settledByTheRepeat", true, Restart::Repeat},
                      SendAfterBackupCase{"done_settledAtStartUp", false, Restart::StartUp},
                      SendAfterBackupCase{"done_settledByTheRepeat", false, Restart::Repeat}),
    [](const ::testing::TestParamInfo<SendAfterBackupCase>& info) { return std::string(info.param.name); });

// The backup already holds the send: its row stays once, as the backup
// holds it (a done send with its shipment; a lost answer still unresolved,
// settled by asking ShipX once).
struct SendInBackupCase {
  const char* name;
  bool answer_lost;
  const char* restored;  // the journal's states and the shipments stored
};

class ShipxSendInBackup : public ShipxSendsRestored, public ::testing::WithParamInterface<SendInBackupCase> {};

TEST_P(ShipxSendInBackup, StaysOnceAsTheBackupHoldsIt) {
  const auto& c = GetParam();
  if (c.answer_lost) proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
  (void)send(send_job(lossy));  // its answer is what the tests of sends check
  if (c.answer_lost) wait_for_number("9000001");
  restore(take_backup());
  EXPECT_EQ(text("SELECT group_concat(state) || ' ' || (SELECT COUNT(*) FROM shipments) FROM "
                 "shipment_send_operations"),
            c.restored);
  run(resolve_pending_sends(recovery(lossy)));
  EXPECT_EQ(answer(send(send_job(lossy, "p-1"))), R"({"status":"success"})");
  expect_sent_once(42);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 1);
}

INSTANTIATE_TEST_SUITE_P(Restored, ShipxSendInBackup,
                         ::testing::Values(SendInBackupCase{"done", false, "done 1"},
                                           SendInBackupCase{"answerLost", true, "pending 0"}),
                         [](const ::testing::TestParamInfo<SendInBackupCase>& info) {
                           return std::string(info.param.name);
                         });

// The order itself came after the backup: the restored data lacks it, and
// its lost send waits for it (no order, nothing asked at a start). The
// orders sync stores the order again under a new id; the seller's press
// then ties the send to it and settles it by asking ShipX: one shipment,
// stored for the order as it is now.
TEST_F(ShipxSendsRestored, ASendOfAnOrderTheBackupLacksWaitsForTheOrderAndIsSettledWithIt) {
  const auto copy = take_backup();
  {
    auto backup = db::Connection::open(copy, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(backup);
    ASSERT_TRUE((*backup)->execute_batch("PRAGMA foreign_keys = ON; DELETE FROM orders WHERE id = 42;"));
  }
  proxy.drop_next_answer("POST /v1/organizations/48213/shipments");
  EXPECT_EQ(answer(send(send_job(lossy))), R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  wait_for_number("9000001");

  restore(copy);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(text("SELECT state || ' ' || coalesce(order_id, '-') || ' ' || waiting_account_id || ' ' || "
                 "waiting_order_external_id FROM shipment_send_operations"),
            fmt::format("pending - {} ERLI-42", erli_row_));
  run(resolve_pending_sends(recovery(lossy)));
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state = 'pending'"), 1);

  exec(fmt::format("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, "
                   "customer_name, customer_city, amount_minor) VALUES (7, {}, 'ERLI-42', "
                   "'2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Warszawa', 1999)",
                   erli_row_));
  const auto order = count("SELECT id FROM orders WHERE external_id = 'ERLI-42'");
  ASSERT_NE(order, 42);
  exec(fmt::format("INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, "
                   "delivery_name, delivery_street, delivery_postal_code, delivery_city, delivery_country, "
                   "payment_status, payment_method) VALUES ({}, 7, 'ERLI-42', 'Paczkomat', 'Jan', 'Długa 5', "
                   "'00-001', 'Warszawa', 'PL', 'paid', 'online')",
                   order));
  EXPECT_EQ(answer(send(send_job(lossy, "p-2", order))), R"({"status":"success"})");
  expect_sent_once(order);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE waiting_order_external_id IS NOT NULL"), 0);
  expect_derived_state_recounted();
}

}  // namespace
}  // namespace vestrano::shipping::testing
