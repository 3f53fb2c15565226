// The journal-guarded send with scripted carrier steps: how each carrier
// answer is settled, what a repeated send answers, and that nothing the
// carrier accepted is lost when a later local step fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fstream>

#include "core/error_codes.hpp"
#include "event_wait.hpp"
#include "send_parcel_support.hpp"

namespace vestrano::shipping::testing {
namespace {

using vestrano::testing::captured_stderr;

CarrierSendOutcome accepted(std::optional<std::string> label = std::string("%PDF-1.4 etykieta")) {
  CarrierSendOutcome outcome;
  outcome.carrier = "inpost";
  outcome.service_name = "inpost_locker_standard";
  outcome.external_id = "9000001";
  outcome.master_number = "620000000000000000000001";
  outcome.parcels.push_back({"620000000000000000000001", std::nullopt, std::move(label)});
  outcome.cancellable = true;
  outcome.pickup_available = false;
  return outcome;
}

class SendParcelJournal : public SendParcelFixture {
 protected:
  // A carrier step that counts its calls and answers `result`.
  CarrierSend carrier(CarrierSendResult result) {
    return [this, result]() -> Task<CarrierSendResult> {
      ++calls;
      co_return result;
    };
  }
  std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string journal() { return text("SELECT group_concat(state, ',') FROM shipment_send_operations"); }
  // A send of order 42 whose carrier step answers once `release_send` is
  // called; returns once its operation is recorded.
  std::future<std::string> start_held_send();
  void release_send() { released = true; }
  // Lets the held send answer however the test ends: its future waits for
  // it. Declared after that future.
  struct SendRelease {
    std::atomic<bool>& released;
    ~SendRelease() { released = true; }
  };

  std::atomic<int> calls = 0;
  std::atomic<bool> released = false;
};

TEST_F(SendParcelJournal, AnAcceptedParcelIsStoredLabelledAndARepeatIsAnsweredFromTheJournal) {
  auto result = send(job(carrier(accepted())));
  EXPECT_EQ(answer(result), R"({"status":"success"})");
  EXPECT_EQ(journal(), "done");
  EXPECT_EQ(text("SELECT s.external_id || '|' || s.master_number || '|' || s.status || '|' || o.status FROM shipments s "
                 "JOIN orders o ON o.id = s.order_id"),
            "9000001|620000000000000000000001|sent|shipped");
  const auto parcel = count("SELECT id FROM shipment_parcels");
  EXPECT_EQ(file_text(label_folder() / (std::to_string(parcel) + ".pdf")), "%PDF-1.4 etykieta");

  // The same form again: no second carrier call, the stored answer.
  EXPECT_EQ(answer(send(job(carrier(accepted())))), R"({"status":"success"})");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  // A new form for the order once the first is done is a new send.
  EXPECT_EQ(answer(send(job(carrier(CarrierRejected{"nie"}), 42, {"p-2"}))), R"({"status":"error","message":"nie"})");
  EXPECT_EQ(calls, 2);
}

TEST_F(SendParcelJournal, ARefusalOrAFailureBeforeSendingRemovesTheIntentSoARetryIsAllowed) {
  EXPECT_EQ(answer(send(job(carrier(CarrierRejected{"Brak punktu"})))), R"({"status":"error","message":"Brak punktu"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);

  auto failed = send(job(carrier(not_sent(err::code_error(err::shipx_template_required)))));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(is_not_sent(failed.error()));
  EXPECT_EQ(failed.error().text(), kNotSentText);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);

  // A platform without a carrier step: refused before anything is sent.
  auto unavailable = send(job(CarrierSend{}));
  ASSERT_FALSE(unavailable);
  EXPECT_TRUE(is_not_sent(unavailable.error()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);

  EXPECT_EQ(answer(send(job(carrier(accepted())))), R"({"status":"success"})");
  EXPECT_EQ(calls, 3);
}

TEST_F(SendParcelJournal, AnUnknownOutcomeKeepsTheIntentAndBlocksEveryLaterSendOfTheOrder) {
  std::string printed = captured_stderr([&] {
    EXPECT_EQ(answer(send(job(carrier(AppError::message("przesyłka ShipX 9000001 utworzona, stan nieznany"))))),
              R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  });
  EXPECT_NE(printed.find("[send-parcel] nie potwierdzono wyniku nadania: przesyłka ShipX 9000001"), std::string::npos)
      << printed;
  EXPECT_EQ(journal(), "pending");
  for (auto parcels : {std::vector<std::string>{"p-1"}, std::vector<std::string>{"p-2"}}) {
    EXPECT_EQ(answer(send(job(carrier(accepted()), 42, parcels))),
              R"({"status":"error","message":"err_shipment_previous_unconfirmed"})");
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 0);
}

TEST_F(SendParcelJournal, AFailedLocalRecordStillAnswersSuccessAndTheReceivedRowAnswersLaterSends) {
  exec("CREATE TRIGGER refuse_shipments BEFORE INSERT ON shipments BEGIN SELECT RAISE(ABORT, 'dysk pełny'); END");
  std::string result;
  captured_stderr([&] { result = answer(send(job(carrier(accepted())))); });
  EXPECT_EQ(result, R"({"status":"success","labelError":"err_shipment_sent_not_saved:{\"numbers\":\"620000000000000000000001\"}"})");
  EXPECT_EQ(journal(), "received");
  // Another form for the order gets the provisional answer with the identifiers.
  EXPECT_EQ(answer(send(job(carrier(accepted()), 42, {"p-9"}))),
            R"({"status":"success","labelError":"err_shipment_sent_local_unconfirmed:{\"identifiers\":\"9000001, )"
            R"(620000000000000000000001, 620000000000000000000001\"}"})");
  EXPECT_EQ(calls, 1);
}

TEST_F(SendParcelJournal, WhenMarkingReceivedFailsTheShipmentAndItsLabelAreStillKept) {
  exec("CREATE TRIGGER refuse_received BEFORE UPDATE ON shipment_send_operations WHEN NEW.state = 'received' "
       "BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
  std::string printed = captured_stderr([&] { EXPECT_EQ(answer(send(job(carrier(accepted())))), R"({"status":"success"})"); });
  EXPECT_NE(printed.find("[send-parcel] nie zapisano potwierdzenia: "), std::string::npos) << printed;
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 42"), "shipped");
  const auto parcel = count("SELECT id FROM shipment_parcels");
  EXPECT_TRUE(std::filesystem::exists(label_folder() / (std::to_string(parcel) + ".pdf")));
  EXPECT_EQ(journal(), "done");
}

TEST_F(SendParcelJournal, WhenNeitherMarkIsKeptTheAnswerSaysTheLocalStateIsUnconfirmed) {
  // The received and done marks fail; the mark that the create may leave
  // (the send's arguments) is kept.
  exec("CREATE TRIGGER refuse_marks BEFORE UPDATE OF state, result_json ON shipment_send_operations "
       "BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
  std::string result;
  captured_stderr([&] { result = answer(send(job(carrier(accepted())))); });
  EXPECT_NE(result.find("err_shipment_sent_local_unconfirmed"), std::string::npos) << result;
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  // The pending row still blocks a second paid shipment.
  EXPECT_EQ(answer(send(job(carrier(accepted())))), R"({"status":"error","message":"err_shipment_previous_unconfirmed"})");
  EXPECT_EQ(calls, 1);
}

// Without the mark that its create may leave, a carrier not knowing the key
// later would read as a send that never left: nothing goes, and the row goes.
TEST_F(SendParcelJournal, ASendWhoseLeavingCannotBeMarkedDoesNotReachTheCarrier) {
  exec("CREATE TRIGGER refuse_leaving BEFORE UPDATE OF send_json ON shipment_send_operations "
       "BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
  EXPECT_NE(answer(send(job(carrier(accepted())))).find("zablokowane"), std::string::npos);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 0);
  exec("DROP TRIGGER refuse_leaving");
  EXPECT_EQ(answer(send(job(carrier(accepted())))), R"({"status":"success"})");
  EXPECT_EQ(calls, 1);
}

TEST_F(SendParcelJournal, LabelsAreStoredAndPrintedOnTheChosenPrinterOrTheFailureIsReported) {
  enum class Printer { Accepts, Refuses, Real };
  struct Case {
    std::string name;
    bool with_label;
    Printer printer;
    bool break_setting;
    std::string result;
    bool file;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {"printed on the chosen printer", true, Printer::Accepts, false, R"({"status":"success"})", true,
       {"Zebra GK420d:1"}},
      {"no label returned", false, Printer::Real, false,
       R"({"status":"success","labelError":"err_label_not_returned"})", false, {}},
      {"printer refuses", true, Printer::Refuses, false,
       R"({"status":"success","labelError":"err_label_printer_unavailable"})", true, {}},
      {"printer setting unreadable", true, Printer::Accepts, true,
       R"({"status":"success","labelError":"err_label_store_failed"})", true, {}},
  };
  int order = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++order;
    exec("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
         "customer_city, amount_minor) VALUES (" + std::to_string(order) + ", 7, " + std::to_string(erli_row_) +
         ", 'E-" + std::to_string(order) + "', '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Łódź', 1)");
    exec("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('label_printer', 'Zebra GK420d')");
    if (c.break_setting) exec("ALTER TABLE app_settings RENAME TO app_settings_away");
    std::vector<std::string> printed_on;
    auto outcome = accepted(c.with_label ? std::optional<std::string>("%PDF-x") : std::nullopt);
    outcome.external_id = std::to_string(order);
    auto j = job(carrier(outcome), order);
    j.print = true;
    if (c.printer != Printer::Real)
      // The files are stored for real; the printer is a stand-in.
      j.label_step = [&, refuses = c.printer == Printer::Refuses](
                         const labels::LabelPaths& paths, const std::vector<labels::LabelItem>& items, bool print,
                         const std::optional<std::string>& printer) -> Status {
        if (auto stored = labels::run_label_step(paths, items, false, printer, labels::LabelPrinter{}); !stored) return stored;
        if (!print) return {};
        if (refuses) return fail(err::code_error(err::label_printer_unavailable));
        printed_on.push_back(printer.value_or("domyślna") + ":" + std::to_string(items.size()));
        return {};
      };
    std::string result;
    captured_stderr([&] { result = answer(send(std::move(j))); });
    if (c.break_setting) exec("ALTER TABLE app_settings_away RENAME TO app_settings");
    EXPECT_EQ(result, c.result);
    const auto parcel = count("SELECT max(id) FROM shipment_parcels");
    EXPECT_EQ(std::filesystem::exists(label_folder() / (std::to_string(parcel) + ".pdf")), c.file);
    EXPECT_EQ(printed_on, c.printed);
  }
}

// A send of order 42 (parcel "p-1") whose carrier answers after `pause`,
// started and running with its journal row written.
std::future<std::string> SendParcelJournal::start_held_send() {
  CarrierSend held = [this]() -> Task<CarrierSendResult> {
    ++calls;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (!released) {
      timer.expires_after(std::chrono::milliseconds(5));
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    co_return accepted();
  };
  auto first = std::async(std::launch::async, [this, held] { return answer(send(job(held, 42, {"p-1"}))); });
  EXPECT_TRUE(vestrano::testing::wait_until_true([&] { return count("SELECT COUNT(*) FROM shipment_send_operations") > 0; }))
      << "waited for the first send's operation";
  return first;
}

TEST_F(SendParcelJournal, TwoSimultaneousSendsOfOneOrderReachTheCarrierOnce) {
  auto first = start_held_send();
  const SendRelease release_at_end{released};
  // The second form is told that another send of the order runs, and by which operation.
  const auto second = answer(send(job(carrier(accepted()), 42, {"p-2"})));
  const std::string running = R"({"status":"error","message":"err_shipment_send_running:)";
  ASSERT_TRUE(second.starts_with(running)) << second;
  const auto detail = nlohmann::json::parse(
      nlohmann::json::parse(second)["message"].get<std::string>().substr(std::string("err_shipment_send_running:").size()));
  EXPECT_EQ(detail["operation"], db::shipping::shipment_send_operation_id(42, {"p-1"}));
  // Waiting on it gives the first send's outcome once it ends.
  release_send();
  auto waited = run(wait_for_shipment_send(db_, &rt, 7, detail["operation"], vestrano::testing::kEventWait,
                                           std::chrono::milliseconds(20)));
  ASSERT_TRUE(waited) << waited.error().full_text();
  EXPECT_FALSE(waited->running);
  ASSERT_TRUE(waited->result.has_value());
  EXPECT_EQ(answer(*waited->result), R"({"status":"success"})");
  EXPECT_EQ(first.get(), R"({"status":"success"})");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  // Nothing runs now: the wait answers at once; an operation never sent has no outcome.
  waited = run(wait_for_shipment_send(db_, &rt, 7, "[42,[\"p-9\"]]", vestrano::testing::kEventWait));
  ASSERT_TRUE(waited);
  EXPECT_FALSE(waited->running);
  EXPECT_FALSE(waited->result.has_value());
}

// A wait that reaches its limit while the send still runs says so.
TEST_F(SendParcelJournal, AWaitForAnotherSendEndsAtItsLimitSayingItStillRuns) {
  auto first = start_held_send();
  const SendRelease release_at_end{released};
  auto waited = run(wait_for_shipment_send(db_, &rt, 7, db::shipping::shipment_send_operation_id(42, {"p-1"}),
                                           std::chrono::milliseconds(50), std::chrono::milliseconds(10)));
  release_send();
  ASSERT_TRUE(waited);
  EXPECT_TRUE(waited->running);
  EXPECT_EQ(first.get(), R"({"status":"success"})");
}

TEST_F(SendParcelJournal, SendsWithoutAnOrderNeverBlockEachOther) {
  auto first = accepted();
  auto second = accepted();
  second.external_id = "9000002";
  EXPECT_EQ(answer(send(job(carrier(AppError::message("?")), std::nullopt, {"a"}))),
            R"({"status":"error","message":"err_shipment_result_unconfirmed"})");
  EXPECT_EQ(answer(send(job(carrier(second), std::nullopt, {"b"}))), R"({"status":"success"})");
  EXPECT_EQ(text("SELECT group_concat(state, ',') FROM (SELECT state FROM shipment_send_operations ORDER BY state)"),
            "done,pending");
}

}  // namespace
}  // namespace vestrano::shipping::testing
