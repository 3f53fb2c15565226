// A courier pickup order killed at each of its steps, in a child process,
// then the start's settling of the kept commands and the same order again
// here, for Allegro shipment management and for ShipX: the carrier gets one
// ordering request, one pickup is planned with the parcel attached, nothing
// stays kept, and the next shipment is ordered as usual. The same holds for
// a pickup ordered after a backup was taken and then the backup restored,
// also when the restored data lacks its shipment until a sync stores it again.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "backup/restore_over_live.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/time.hpp"
#include "crash_child.hpp"
#include "db/repository/shipping/courier_pickups.hpp"
#include "env_override.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/shipx_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/shipping/pickups.hpp"
#include "orchestrators/shipping/separate_shipments_sync.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "send_parcel_support.hpp"
#include "storage/storage.hpp"

namespace vestrano::shipping::testing {
namespace {

using Json = nlohmann::json;

struct PickupCrashCase {
  std::string carrier;  // "allegro" or "shipx"
  std::string step;     // where the child dies ("held": the test kills it while the fake holds the reply)
  int sent;             // ordering requests at the carrier before the kill
  // Over a restore ("answered": the answer lost; "ordered": recorded): made
  // before the backup was taken, else after it.
  bool before_backup = false;
};

class PickupCrash : public SendParcelFixture, public ::testing::WithParamInterface<PickupCrashCase> {
 protected:
  PickupCrash() {
    allegro.set_command_retry_after("1");
    allegro_url_.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    const auto allegro_integration = server.add_integration(7, "allegro", "sklep");
    const auto allegro_store = store->add_account(7, allegro_integration, "allegro");
    auto c = db::get_pooled_connection(db_);
    allegro_row_ = db::testing::add_account(**c, 7, allegro_integration, "allegro", "sklep");
    // The program's store and the accounts table are one; here the ids must agree.
    EXPECT_EQ(allegro_store, allegro_row_);
    EXPECT_EQ(account, shipx_row_);
    context.carriers = server::default_carrier_settings();
    context.carriers.shipx_api_url = shipx.origin();
    context.carriers.inpost_points_url = shipx.points_origin();
    context.http = http::make_curl_client({});
    for (const auto& id : {first(), second()}) {
      if (!allegro_case())
        shipx.add_shipment({{"id", std::stoll(id)}, {"status", "confirmed"}, {"service", "inpost_courier_standard"},
                            {"tracking_number", "63000000000000000000000" + id.substr(id.size() - 1)},
                            {"parcels", Json::array({{{"id", std::stoll(id) * 10}, {"tracking_number", "T" + id}}})},
                            {"created_at", "2026-12-15T10:00:00.000+01:00"}});
      exec(fmt::format("INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, "
                       "recipient_name, recipient_city, status, created_at) VALUES (7, 'carrier', {}, '{}', '{}', "
                       "'{}', 'Anna', 'Łódź', 'sent', '2026-12-15T10:00:00.000Z')",
                       row(), id, allegro_case() ? "dpd" : "inpost",
                       allegro_case() ? "Kurier" : "inpost_courier_standard"));
      exec("INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 0, 'T" + id +
           "' FROM shipments");
    }
  }
  bool allegro_case() const { return GetParam().carrier == "allegro"; }
  std::int64_t row() const { return allegro_case() ? allegro_row_ : shipx_row_; }
  std::string first() const { return allegro_case() ? "a11e0001" : "9300001"; }
  std::string second() const { return allegro_case() ? "a11e0002" : "9300004"; }
  std::string ordering() const {
    return allegro_case() ? "POST /shipment-management/pickups/create-commands"
                          : "POST /v1/organizations/48213/dispatch_orders";
  }
  int orders_at_carrier() const { return allegro_case() ? allegro.count(ordering()) : shipx.count(ordering()); }
  static std::string today() { return local_date(now_utc()); }
  SeparateShipmentsEnv env() { return {db_, &rt, ctx.get(), &context}; }

  // The order of `id` as the pickup screen sends it.
  records::OrderCourierPickupParams order_of(const std::string& id) const {
    const Json address = {{"street", "Polna 1"}, {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "PL"}};
    const Json sender = {{"id", "1"}, {"label", "Magazyn"}, {"name", "Anna"}, {"company", ""},
                         {"phone", "600100200"}, {"email", "anna@example.test"}, {"street", "Polna 1"},
                         {"postalCode", "80-001"}, {"city", "Gdańsk"}, {"country", "PL"}};
    const Json slot = allegro_case() ? Json{{"id", "slot-1"}, {"date", "2099-12-31"}, {"from", "10:00"},
                                            {"to", "14:00"}, {"fee", {{"kind", "free"}}}}
                                     : Json{{"id", "shipx-dispatch-now"}, {"date", "2099-12-30"}, {"from", nullptr},
                                            {"to", nullptr}, {"fee", {{"kind", "contract"}}}};
    const Json channel = allegro_case() ? Json{{"platform", "allegro"}, {"account", "sklep"}}
                                        : Json{{"platform", "inpost"}, {"account", "nadania"}};
    const Json params = {{"slot", slot},
                         {"channel", channel},
                         {"serviceId", allegro_case() ? 5 : 2},
                         {"input", {{"orderValues", Json::object()}, {"mode", "shipments"},
                                    {"shipmentIds", Json::array({id})}}},
                         {"sender", sender},
                         {"address", address}};
    auto read = json::read<records::OrderCourierPickupParams>(params.dump());
    EXPECT_TRUE(read) << read.error().message;
    return *read;
  }
  Result<PickupOrdered> order(const std::string& id) {
    const auto o = order_of(id);
    if (allegro_case()) return run(order_and_keep_allegro_courier_pickup(env(), 7, row(), o, today()));
    return run(order_and_keep_shipx_courier_pickup(env(), 7, row(), o, today()));
  }

  // Runs the child to the step; true when it was killed there.
  bool killed_at(const std::string& step) {
    const std::string program = VESTRANO_PICKUP_CRASH_CHILD;
    std::shared_ptr<fakes::ReplyHold> hold;
    if (step == "held") hold = allegro_case() ? allegro.hold_next_reply(ordering()) : shipx.hold_next_reply(ordering());
    std::vector<std::string> args = {program,
                                     dir_.file("vestrano.sqlite3"),
                                     GetParam().carrier,
                                     shipx.origin(),
                                     shipx.points_origin(),
                                     std::to_string(row()),
                                     step,
                                     json::write_text(order_of(first())),
                                     today()};
    return vestrano::testing::run_killed_child(std::move(args), hold);
  }

  // "planned pickups/pending ones", and the parcels the pickups take.
  std::string planned() {
    auto c = db::get_pooled_connection(db_);
    auto list = db::shipping::list_scheduled_courier_pickups(**c, 7, today());
    if (!list) return list.error().full_text();
    int pending = 0;
    for (const auto& p : *list) pending += p.pending ? 1 : 0;
    return fmt::format("{}/{} {}", list->size(), pending,
                       count("SELECT count(*) FROM shipment_parcels WHERE courier_pickup_id IS NOT NULL"));
  }
  std::int64_t kept() { return count("SELECT count(*) FROM courier_pickup_commands"); }

  fakes::FakeShipxServer shipx;
  fakes::FakeAllegroServer allegro;
  ShippingContext context;
  std::int64_t allegro_row_ = 0;
  vestrano::testing::EnvOverride allegro_url_;
};

TEST_P(PickupCrash, TheStartAndTheSameOrderAgainMakeOnePickup) {
  const auto& c = GetParam();
  ASSERT_TRUE(killed_at(c.step));
  EXPECT_EQ(orders_at_carrier(), c.sent);
  // The command was kept before anything left, and nothing is recorded yet.
  EXPECT_EQ(kept(), 1);
  EXPECT_EQ(count("SELECT count(*) FROM courier_pickups"), 0);

  // The start asks about the kept command, then the seller orders the same again.
  run(settle_kept_courier_pickups(env(), 7));
  EXPECT_EQ(kept(), 0);
  const auto again = order(first());
  ASSERT_TRUE(again) << again.error().full_text();
  // Made before the crash: answered with that pickup; else ordered now.
  EXPECT_EQ(again->has_value(), c.sent == 1);
  EXPECT_EQ(orders_at_carrier(), 1);
  EXPECT_EQ(planned(), "1/0 1");
  EXPECT_EQ(text("SELECT s.external_id FROM shipment_parcels p JOIN shipments s ON s.id = p.shipment_id "
                 "WHERE p.courier_pickup_id IS NOT NULL"),
            first());
  EXPECT_EQ(kept(), 0);

  // The seller goes on: the other shipment is ordered on its own.
  const auto next = order(second());
  ASSERT_TRUE(next) << next.error().full_text();
  EXPECT_EQ(orders_at_carrier(), 2);
  EXPECT_EQ(planned(), "2/0 2");
}

INSTANTIATE_TEST_SUITE_P(EachStep, PickupCrash,
                         ::testing::Values(
                             // Killed with the command kept, nothing sent: the carrier knows
                             // nothing of it, it is dropped, and the repeat orders.
                             PickupCrashCase{"allegro", "kept", 0}, PickupCrashCase{"shipx", "kept", 0},
                             // Killed while the carrier's answer was on its way, and with the
                             // answer in but not recorded: the start finds the pickup made.
                             PickupCrashCase{"allegro", "held", 1}, PickupCrashCase{"shipx", "held", 1},
                             PickupCrashCase{"allegro", "answered", 1}, PickupCrashCase{"shipx", "answered", 1}),
                         [](const ::testing::TestParamInfo<PickupCrashCase>& info) {
                           return info.param.carrier + "_" + info.param.step;
                         });

// An order whose create the gateway gave up on while the request went on to
// Allegro: Allegro not knowing the command at the next look says only that it
// has not arrived yet. The command stays kept, the same order again is
// refused as pending rather than ordered twice, and once Allegro has it the
// start records the pickup it made.
class LatePickupCommand : public PickupCrash {};

TEST_P(LatePickupCommand, IsKeptAndNotOrderedAgainUntilAllegroKnowsIt) {
  allegro.set_command_polls_in_progress(0);
  allegro.land_next_command_late(1);
  const auto ordered = order(first());
  ASSERT_FALSE(ordered);
  EXPECT_EQ(kept(), 1);
  EXPECT_EQ(count("SELECT create_left FROM courier_pickup_commands"), 1);

  const auto again = order(first());
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().text().starts_with(err::pickup_pending)) << again.error().full_text();
  EXPECT_EQ(orders_at_carrier(), 1);
  EXPECT_EQ(kept(), 1);

  run(settle_kept_courier_pickups(env(), 7));
  EXPECT_EQ(kept(), 0);
  EXPECT_EQ(planned(), "1/0 1");
  EXPECT_EQ(orders_at_carrier(), 1);
}

INSTANTIATE_TEST_SUITE_P(Allegro, LatePickupCommand, ::testing::Values(PickupCrashCase{"allegro", "late", 1}),
                         [](const ::testing::TestParamInfo<PickupCrashCase>& info) { return info.param.carrier; });

// A pickup ordered (its answer lost, or recorded) after the backup was
// taken, or before it, then the backup restored, twice: the restored data
// holds its kept command or its pickup once, with the parcel taken. The next
// press of the same shipment is answered with that pickup, the carrier gets
// no second order, and the next shipment is ordered as usual.
class PickupOverRestore : public PickupCrash {
 protected:
  void make() {
    if (GetParam().step == "answered") {
      ASSERT_TRUE(killed_at("answered"));
      return;
    }
    const auto ordered = order(first());
    ASSERT_TRUE(ordered) << ordered.error().full_text();
  }
  // What the restored data holds: "planned pickups/pending ones parcels taken".
  std::string carried() const { return GetParam().step == "answered" ? "1/1 0" : "1/0 1"; }
  // The first shipment ordered again after the restore: answered with the one
  // pickup the carrier holds, nothing sent and no command left kept.
  void expect_first_answered_as_ordered() {
    const auto again = order(first());
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_TRUE(again->has_value());
    EXPECT_EQ(orders_at_carrier(), 1);
    EXPECT_EQ(planned(), "1/0 1");
    EXPECT_EQ(kept(), 0);
  }
};

TEST_P(PickupOverRestore, IsCarriedOverOnceAndNeverOrderedAgain) {
  const auto& c = GetParam();
  std::string copy;
  if (c.before_backup) make();
  copy = take_backup();
  if (!c.before_backup) make();
  ASSERT_EQ(orders_at_carrier(), 1);
  for (int restores = 1; restores <= 2; ++restores) {
    SCOPED_TRACE(restores);
    restore(copy);
    EXPECT_EQ(planned(), carried());
    EXPECT_EQ(count("SELECT count(*) FROM courier_pickups") + kept(), 1);
  }

  expect_first_answered_as_ordered();

  const auto next = order(second());
  ASSERT_TRUE(next) << next.error().full_text();
  EXPECT_FALSE(next->has_value());
  EXPECT_EQ(orders_at_carrier(), 2);
  EXPECT_EQ(planned(), "2/0 2");
}

// The backup taken before the shipment was stored: the kept command comes
// over as it is (it names its shipments by their external ids), a recorded
// pickup comes over with no parcel to take, its parcel waiting for the
// shipment; neither makes the carrier act. The shipment stored again by its
// sync is taken by the pickup, and a press of it is answered with that
// pickup, through two restores.
class PickupOfShipmentAfterBackup : public PickupOverRestore {
 protected:
  // A backup copy without the first shipment, as one taken before it was made.
  std::string take_backup_without_first() {
    auto copy = take_backup();
    auto backup = db::Connection::open(copy, SQLITE_OPEN_READWRITE);
    EXPECT_TRUE(backup) << backup.error().full_text();
    if (backup)
      db::testing::exec(**backup, "DELETE FROM shipment_parcels WHERE shipment_id IN (SELECT id FROM shipments WHERE "
                                  "external_id = '" + first() + "'); DELETE FROM shipments WHERE external_id = '" +
                                      first() + "'");
    return copy;
  }
  // The first shipment stored again as its sync stores it: the ShipX sync
  // lists it (made after the account's last sync); Allegro's sync refreshes
  // only the shipments stored, so its write is given the shipment as a send's
  // record brings it back.
  void bring_back_first() {
    if (!allegro_case()) {
      exec(fmt::format("UPDATE accounts SET shipments_synced_at = '2026-12-01T00:00:00.000Z' WHERE id = {}", row()));
      auto synced = run(run_separate_shipments_sync(env(), 7, row()));
      ASSERT_TRUE(synced) << synced.error().full_text();
      EXPECT_TRUE(synced->empty());
      return;
    }
    db::shipping::NewSeparateShipment shipment;
    shipment.account_id = row();
    shipment.external_id = first();
    shipment.carrier = "dpd";
    shipment.service_name = "Kurier";
    shipment.recipient_name = "Anna";
    shipment.recipient_city = "Łódź";
    shipment.created_at = "2026-12-15T10:00:00.000Z";
    shipment.parcels.push_back({"T" + first()});
    auto c = db::get_pooled_connection(db_);
    ASSERT_TRUE(c);
    auto applied = db::shipping::apply_separate_shipments_sync(**c, 7, {}, {shipment}, {}, {});
    ASSERT_TRUE(applied) << applied.error().full_text();
    EXPECT_EQ(applied->inserted, 1);
  }
  std::int64_t waiting() { return count("SELECT count(*) FROM courier_pickup_parcels_waiting"); }
  // The first shipment's parcel: the pickup that takes it, "none" when none does.
  std::string first_taken_by() {
    return text("SELECT coalesce(CAST(p.courier_pickup_id AS TEXT), 'none') FROM shipment_parcels p JOIN shipments s "
                "ON s.id = p.shipment_id WHERE s.external_id = '" + first() + "'");
  }
};

TEST_P(PickupOfShipmentAfterBackup, ComesOverWithoutItsParcelAndTakesItWhenItsShipmentComesBack) {
  const bool recorded = GetParam().step == "ordered";
  const auto copy = take_backup_without_first();
  make();
  for (int restores = 1; restores <= 2; ++restores) {
    SCOPED_TRACE(restores);
    restore(copy);
    EXPECT_EQ(planned(), recorded ? "1/0 0" : "1/1 0");
    EXPECT_EQ(waiting(), recorded ? 1 : 0);
    EXPECT_EQ(orders_at_carrier(), 1);
  }

  bring_back_first();
  EXPECT_EQ(waiting(), 0);
  if (recorded) EXPECT_EQ(first_taken_by(), text("SELECT CAST(id AS TEXT) FROM courier_pickups"));
  expect_first_answered_as_ordered();
  backup::testing::expect_derived_state_recounted(db_);
}

// The pickups' own ends take the parcel that waits for its shipment with
// them (the case's step names the end): a release (or its carrier ending it)
// drops it, and so does the clean-up of a past pickup left without parcels.
// A pickup whose day is over keeps it and takes the shipment when it comes
// back, as such a pickup's parcels do: it waits for a courier again.
class WaitingPickupParcel : public PickupOfShipmentAfterBackup {};

TEST_P(WaitingPickupParcel, GoesWithItsPickup) {
  const auto end = GetParam().step;
  const auto copy = take_backup_without_first();
  make();
  restore(copy);
  ASSERT_EQ(waiting(), 1);
  const auto pickup = count("SELECT id FROM courier_pickups");
  if (end != "released") exec("UPDATE courier_pickups SET pickup_date = '2000-01-03'");
  {
    auto c = db::get_pooled_connection(db_);
    ASSERT_TRUE(c);
    if (end == "released") {
      auto dropped = db::shipping::drop_courier_pickup(**c, 7, row(), pickup);
      ASSERT_TRUE(dropped) << dropped.error().full_text();
    }
    if (end == "cleared") {
      auto cleaned = storage::clean_finished_records(**c, 7, 3, std::nullopt);
      ASSERT_TRUE(cleaned) << cleaned.error().full_text();
    }
  }
  EXPECT_EQ(waiting(), end == "day-over" ? 1 : 0);
  EXPECT_EQ(count("SELECT count(*) FROM courier_pickups"), end == "day-over" ? 1 : 0);

  bring_back_first();
  EXPECT_EQ(waiting(), 0);
  EXPECT_EQ(first_taken_by(), end == "day-over" ? std::to_string(pickup) : "none");
  if (end == "day-over") {
    // Taken by a pickup whose day is over, it waits for a courier again.
    auto c = db::get_pooled_connection(db_);
    ASSERT_TRUE(c);
    auto listed = db::shipping::list_shipments_waiting_for_pickup(**c, 7, row(), allegro_case() ? "dpd" : "inpost",
                                                                  today());
    ASSERT_TRUE(listed) << listed.error().full_text();
    EXPECT_TRUE(std::any_of(listed->begin(), listed->end(), [&](const auto& s) { return s.external_id == first(); }));
  }
  backup::testing::expect_derived_state_recounted(db_);
}

INSTANTIATE_TEST_SUITE_P(
    Restored, PickupOverRestore,
    ::testing::Values(PickupCrashCase{"allegro", "answered", 1}, PickupCrashCase{"shipx", "answered", 1},
                      PickupCrashCase{"allegro", "ordered", 1}, PickupCrashCase{"shipx", "ordered", 1},
                      PickupCrashCase{"allegro", "answered", 1, true}, PickupCrashCase{"shipx", "answered", 1, true},
                      PickupCrashCase{"allegro", "ordered", 1, true}, PickupCrashCase{"shipx", "ordered", 1, true}),
    [](const ::testing::TestParamInfo<PickupCrashCase>& info) {
      return info.param.carrier + "_" + info.param.step + (info.param.before_backup ? "_before" : "_after");
    });
INSTANTIATE_TEST_SUITE_P(Restored, WaitingPickupParcel,
                         ::testing::Values(PickupCrashCase{"allegro", "released", 1},
                                           PickupCrashCase{"shipx", "released", 1},
                                           PickupCrashCase{"allegro", "cleared", 1},
                                           PickupCrashCase{"shipx", "cleared", 1},
                                           PickupCrashCase{"allegro", "day-over", 1},
                                           PickupCrashCase{"shipx", "day-over", 1}),
                         [](const ::testing::TestParamInfo<PickupCrashCase>& info) {
                           std::string end = info.param.step;
                           std::replace(end.begin(), end.end(), '-', '_');
                           return info.param.carrier + "_" + end;
                         });
INSTANTIATE_TEST_SUITE_P(Restored, PickupOfShipmentAfterBackup,
                         ::testing::Values(PickupCrashCase{"allegro", "answered", 1},
                                           PickupCrashCase{"shipx", "answered", 1},
                                           PickupCrashCase{"allegro", "ordered", 1},
                                           PickupCrashCase{"shipx", "ordered", 1}),
                         [](const ::testing::TestParamInfo<PickupCrashCase>& info) {
                           return info.param.carrier + "_" + info.param.step;
                         });

}  // namespace
}  // namespace vestrano::shipping::testing
