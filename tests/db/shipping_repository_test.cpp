// The shipping storage: the send journal's states and lookups, the record of
// a sent shipment (all or nothing), typed tracking numbers, sender profiles
// and the sender a send uses, the send records' JSON rules, and the courier
// pickups that take a shipment until their day is over.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/repository/shipping/courier_pickups.hpp"
#include "db/repository/shipping/send_journal.hpp"
#include "db/repository/shipping/senders.hpp"
#include "db/repository/shipping/sent_shipments.hpp"
#include "db/sqlite.hpp"
#include "records/parcel_send.hpp"
#include "support.hpp"

namespace vestrano::db::shipping {
namespace {

using testing::exec;
using testing::scalar;
using testing::text_scalar;

// Reads arguments that must be in carrier mode; std::get throws if the text holds the manual mode.
// The expectation prints the parser's message before the value is used.
records::SendParcelCarrierParams carrier_params(std::string_view text) {
  auto params = json::read<records::SendParcelParams>(text);
  EXPECT_TRUE(params) << params.error().message;
  return std::get<records::SendParcelCarrierParams>(*params);
}

// Base arguments that the tests read and then change. There is no sender, origin or orderId, so
// each of these can be tested as absent first. The recipient has a company but an empty name, and
// the notes carry blanks around or instead of text, which the stored row must show cleaned up.
constexpr std::string_view kSend = R"({"mode":"carrier","channel":{"platform":"inpost","account":"nadania"},
  "serviceId":1,"route":{"from":"door","to":"point"},
  "recipient":{"name":"","company":"Pracownia Ceramiki","phone":"+48 500 100 200","email":"a@example.test",
               "street":"Długa 5","postalCode":"00-001","city":"Warszawa","country":"PL"},
  "destination":{"kind":"point","pointId":"WAW01M"},
  "parcels":[{"id":"p1","type":"parcel","template":"B","weight":"1,5","length":"10","width":"10","height":"10",
              "nonStandard":false}],
  "extras":[],"notes":{"contents":"","labelText":"","courierInstruction":""},
  "internalNotes":{"warehouseNote":"  ","internalNote":" półka 3 "},"shipDate":"2026-12-17"})";

// Gives each test two owners and, for owner 1, an InPost account, an Allegro account and order 42,
// which came through Allegro and waits as 'to-ship'. Owner 2 has no account or order, so it serves
// to check that rows are kept apart by owner.
class ShippingRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value());
    db_ = *pool;
    auto c = conn();
    testing::sign_in(*c, 1);
    testing::sign_in(*c, 2);
    shipx_ = testing::add_account(*c, 1, 1, "inpost", "nadania");
    allegro_ = testing::add_account(*c, 1, 2, "allegro", "sklep");
    exec(*c, "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
             "customer_name, customer_city, amount_minor) VALUES (42, 1, " + std::to_string(allegro_) +
             ", 'A-42', '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Łódź', 1999)");
    exec(*c, "INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, delivery_name, "
             "delivery_street, delivery_postal_code, delivery_city, delivery_country, payment_status, payment_method) "
             "VALUES (42, 1, 'A-42', 'Paczkomat', 'Jan', 'Długa 1', '00-001', 'Łódź', 'PL', 'paid', 'online')");
    testing::sign_in(*c, 1);
  }
  // Moves the handle out to the caller, who holds the connection until the handle is destroyed.
  // Tests put it in a short block when the next call takes db_ and should find the write finished.
  PooledConnection conn() {
    auto c = get_pooled_connection(db_);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }
  std::int64_t count(std::string_view sql) {
    auto c = conn();
    return scalar(*c, sql);
  }
  std::string text(std::string_view sql) {
    auto c = conn();
    return text_scalar(*c, sql);
  }
  // Works for owner 1 only. After a failure it returns a default value so the test can go on to
  // its own checks.
  SendOperationStart begin(std::string_view op, std::optional<std::int64_t> order) {
    auto c = conn();
    auto started = begin_shipment_send_operation(*c, 1, op, order);
    EXPECT_TRUE(started) << started.error().full_text();
    return started ? *started : SendOperationStart{};
  }
  // ASSERT needs a function without a result, and its failure leaves only this helper, not the
  // test. With done false the answer is stored but the order stays blocked; with done true the
  // operation is finished and the order is free again.
  void set(std::string_view op, bool done, std::string_view text) {
    auto c = conn();
    auto set = set_shipment_send_operation_state(*c, 1, op, done, text);
    ASSERT_TRUE(set) << set.error().full_text();
  }
  // The outer optional is empty when the operation was started now. The inner one is empty when a
  // row was found that has no answer yet. So nullopt, a present but empty value, and a present
  // text are three different outcomes.
  static std::optional<std::optional<std::string>> existing(const SendOperationStart& start) {
    if (auto* e = std::get_if<SendOperationExisting>(&start)) return e->result_json;
    return std::nullopt;
  }

  testing::TempDir dir_;
  Db db_;
  std::int64_t shipx_ = 0;
  std::int64_t allegro_ = 0;
};

// The id is JSON, not joined text, so quotes in a parcel id are escaped and a missing order is
// written as null. The same order with the same parcels in the same order gives the same id, which
// is how a repeat finds its row.
TEST_F(ShippingRepository, OperationIdIsTheOrderAndTheParcelIdsAsCompactJson) {
  EXPECT_EQ(shipment_send_operation_id(7, {"a", "b"}), R"([7,["a","b"]])");
  EXPECT_EQ(shipment_send_operation_id(std::nullopt, {"a", "b"}), R"([null,["a","b"]])");
  EXPECT_EQ(shipment_send_operation_id(123, {"p\"1"}), R"([123,["p\"1"]])");
}

TEST_F(ShippingRepository, JournalAnswersARepeatFromItsRowAndBlocksTheOrderWhileUnresolved) {
  // Follows one order through the journal: A is started and blocks B while pending, still blocks
  // it once an answer is stored, and lets it start when A is finished.
  EXPECT_TRUE(std::holds_alternative<SendOperationStarted>(begin("A", 42)));
  // The same operation again, and another one for the order: both find the pending row.
  const std::optional<std::optional<std::string>> pending(std::in_place);
  // in_place builds the outer optional around an empty inner one: a row was found, and it has no
  // answer. A plain nullopt here would mean that the operation had been started.
  EXPECT_EQ(existing(begin("A", 42)), pending);
  EXPECT_EQ(existing(begin("B", 42)), pending);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations"), 1);

  set("A", false, R"({"status":"success","labelError":"T"})");
  // B is answered with A's stored result, because the unresolved row is looked up by the order as
  // well as by the operation id.
  EXPECT_EQ(existing(begin("B", 42)), std::optional<std::optional<std::string>>(R"({"status":"success","labelError":"T"})"));

  set("A", true, R"({"status":"success"})");
  EXPECT_TRUE(std::holds_alternative<SendOperationStarted>(begin("B", 42)));
  // A finished operation answers its own repeat even while B is unresolved.
  EXPECT_EQ(existing(begin("A", 42)), std::optional<std::optional<std::string>>(R"({"status":"success"})"));
}

TEST_F(ShippingRepository, SendsWithoutAnOrderAreToldApartOnlyByTheirOperationId) {
  // With no order to block, two sends with different parcels are both started and both stay
  // pending side by side.
  EXPECT_TRUE(std::holds_alternative<SendOperationStarted>(begin("[null,[\"a\"]]", std::nullopt)));
  EXPECT_TRUE(std::holds_alternative<SendOperationStarted>(begin("[null,[\"b\"]]", std::nullopt)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_send_operations WHERE state = 'pending'"), 2);
}

TEST_F(ShippingRepository, DropRemovesOnlyAPendingRowAndAReceivedRowNeedsAnAnswer) {
  // Storing an answer takes A out of the pending state, so the drop below succeeds but leaves the
  // row. An answered send must not vanish from the journal.
  begin("A", 42);
  set("A", false, R"({"status":"success"})");
  auto c = conn();
  ASSERT_TRUE(drop_pending_shipment_send_operation(*c, 1, "A"));
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM shipment_send_operations"), 1);
  // Setting a state of an operation that has no row changes nothing and succeeds.
  ASSERT_TRUE(set_shipment_send_operation_state(*c, 1, "missing", true, "{}"));
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM shipment_send_operations"), 1);
  // Another owner's row is never touched.
  ASSERT_TRUE(begin_shipment_send_operation(*c, 2, "A", 42));
  ASSERT_TRUE(drop_pending_shipment_send_operation(*c, 1, "A"));
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM shipment_send_operations WHERE owner_id = 2"), 1);
  // The table itself refuses a received row without an answer, so this holds even for a statement
  // that goes around the repository functions.
  EXPECT_FALSE(c->execute("UPDATE shipment_send_operations SET state = 'received', result_json = NULL"));
}

TEST_F(ShippingRepository, SentShipmentIsStoredWithItsParcelsInOrderAndMarksTheOrderShipped) {
  SentShipment shipment{"inpost", "inpost_locker_standard",
                        {{"A1", std::nullopt, std::string("%PDF-1")}, {"A2", "https://t/2", std::nullopt},
                         {"A3", std::nullopt, std::nullopt}},
                        "9000001", "A1", true, std::nullopt};
  // The shipment's own two identifiers come first, then the parcels' numbers in order. A1 appears
  // twice because it is both the shipment's number and the first parcel's; repeats are kept.
  EXPECT_EQ(sent_shipment_identifiers(shipment), "9000001, A1, A1, A2, A3");
  auto stored = record_sent_shipment(db_, 1, shipx_, 42, carrier_params(kSend), shipment);
  ASSERT_TRUE(stored) << stored.error().full_text();
  ASSERT_EQ(stored->size(), 3u);
  // The label handed over with a parcel comes back with the stored parcel, in the same place in
  // the list. The second parcel had a link and no label, so its label stays empty.
  EXPECT_EQ((*stored)[0].label, std::optional<std::string>("%PDF-1"));
  EXPECT_FALSE((*stored)[1].label);
  // Positions count from 0, so the third parcel, A3, is at position 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_parcels p JOIN shipments s ON s.id = p.shipment_id "
                  "WHERE p.id = " + std::to_string((*stored)[2].parcel_id) + " AND p.position = 2 AND "
                  "p.tracking_number = 'A3' AND p.stage = 'created'"), 1);
  // The name is empty, so the company is stored as the recipient. The warehouse note of two spaces
  // becomes NULL, and " półka 3 " loses its outer spaces. An unknown pickup availability is stored
  // as NULL, not as 0.
  EXPECT_EQ(text("SELECT recipient_name || '|' || recipient_city || '|' || coalesce(warehouse_note, 'NULL') || '|' || "
                 "internal_note || '|' || cancellable || '|' || coalesce(pickup_available, 'NULL') FROM shipments"),
            "Pracownia Ceramiki|Warszawa|NULL|półka 3|1|NULL");
  // Joins the two columns into one text: status 'shipped' and has_shipping 1.
  EXPECT_EQ(text("SELECT status || has_shipping FROM orders WHERE id = 42"), "shipped1");
  auto c = conn();
  EXPECT_TRUE(*parcel_belongs_to_owner(*c, (*stored)[0].parcel_id, 1));
  EXPECT_FALSE(*parcel_belongs_to_owner(*c, (*stored)[0].parcel_id, 2));
  // A parcel id that does not exist answers false, the same as another owner's parcel, and is not
  // an error.
  EXPECT_FALSE(*parcel_belongs_to_owner(*c, 999999, 1));
}

TEST_F(ShippingRepository, AFailedRecordStoresNothingAndStillNamesTheNumbers) {
  SentShipment shipment{"inpost", "svc", {{"A1", {}, {}}, {"A2", {}, {}}}, "E-1", std::nullopt, false, false};
  ASSERT_TRUE(record_sent_shipment(db_, 1, shipx_, 42, carrier_params(kSend), shipment));
  {
    auto c = conn();
    // The first record marked the order shipped. Putting it back lets the status check below show
    // that the failed second record did not mark it again.
    exec(*c, "UPDATE orders SET status = 'to-ship', has_shipping = 0 WHERE id = 42");
  }
  // The same external id for the account, stored with its order already, fails on the unique
  // index (one stored without an order is taken by the order instead).
  ::testing::internal::CaptureStderr();
  auto again = record_sent_shipment(db_, 1, shipx_, 42, carrier_params(kSend), shipment);
  // Taken before the first ASSERT, which would otherwise leave the test with the capture still
  // running.
  const auto printed = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(again);
  // The parcels have been sent although nothing could be saved, so the error must carry their
  // numbers or the user would lose them. It lists the parcels' numbers, A1 and A2, and leaves out
  // E-1.
  EXPECT_EQ(again.error().text(), R"(err_shipment_sent_not_saved:{"numbers":"A1, A2"})");
  // One shipment and two parcels are those of the first record: the second left no partial rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipment_parcels"), 2);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 42"), "to-ship");
  EXPECT_NE(printed.find("[send-parcel] nadana (A1, A2), ale niezapisana: "), std::string::npos);
}

TEST_F(ShippingRepository, ManualNumbersAreNormalisedStoredOnceAndChecked) {
  struct Case {
    std::string order, carrier, number, error;
  };
  const Case refused[] = {
      {"42x", "dpd", "1", "err_order_not_found"}, {"4.2", "dpd", "1", "err_order_not_found"},
      {"+", "dpd", "1", "err_order_not_found"},   {"", "dpd", "1", "err_order_not_found"},
      {"43", "", "", "err_order_not_found"},      {"42", " ", "", "err_shipment_carrier_required"},
      {"42", "dpd", "  ", "err_shipment_tracking_required"},
  };
  // The order is checked before the carrier, and the carrier before the number: "43" with both
  // others empty is still reported as an order not found, and "42" with both blank asks for the
  // carrier first.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.order + "/" + c.carrier + "/" + c.number);
    auto conn_ = conn();
    auto stored = record_manual_shipment(*conn_, 1, c.order, c.carrier, c.number);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().text(), c.error);
  }
  auto c = conn();
  // White space around all three values is dropped and the carrier is put in lower case, so " DPD
  // " and then "dPd" with number 123 are one shipment. The second save succeeds without adding a
  // row.
  ASSERT_TRUE(record_manual_shipment(*c, 1, " 42 ", " DPD ", " 123 "));
  ASSERT_TRUE(record_manual_shipment(*c, 1, "42", "dPd", "123"));
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM shipments WHERE mode = 'manual' AND carrier = 'dpd'"), 1);
  EXPECT_EQ(text_scalar(*c, "SELECT stage FROM shipment_parcels"), "created");
  EXPECT_EQ(text_scalar(*c, "SELECT label_key || '|' || detail FROM order_history"),
            "orderDetails.history.events.parcelCreated|dpd \u00b7 123");
  // A number typed by hand sets has_shipping but leaves the status at 'to-ship', unlike a shipment
  // recorded through the carrier.
  EXPECT_EQ(text_scalar(*c, "SELECT status || has_shipping FROM orders WHERE id = 42"), "to-ship1");
  // An order already shipped gets a sent parcel; another carrier is another shipment.
  exec(*c, "UPDATE orders SET status = 'shipped' WHERE id = 42");
  // The number is the same as before, but the carrier is part of what makes a shipment unique. The
  // parcel starts as 'sent' because the order was already shipped when the number was typed in.
  ASSERT_TRUE(record_manual_shipment(*c, 1, "42", "gls", "123"));
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM shipment_parcels WHERE stage = 'sent'"), 1);
}

TEST_F(ShippingRepository, SenderProfilesAreStoredAsGivenAndOnlyTheOwnersProfilesChange) {
  auto c = conn();
  auto sender = json::read<records::Sender>(
      R"({"id":"abc","label":" Magazyn ","name":"Jan","company":"","phone":"1","email":"e","street":"s",
          "postalCode":null,"city":"c","country":"PL"})");
  ASSERT_TRUE(sender) << sender.error().message;
  // The id may be left out, never null nor a number.
  const std::string rest = R"("label":"M","name":"J","company":"","phone":"1","email":"e","street":"s","city":"c",)"
                           R"("country":"PL"})";
  // A missing id reads as an empty one, which suits a profile that has not been stored yet.
  auto without_id = json::read<records::Sender>("{" + rest);
  ASSERT_TRUE(without_id) << without_id.error().message;
  EXPECT_EQ(without_id->id.value, "");
  EXPECT_FALSE(json::read<records::Sender>(R"({"id":null,)" + rest));
  EXPECT_FALSE(json::read<records::Sender>(R"({"id":7,)" + rest));
  auto added = add_sender(*c, 1, *sender);
  ASSERT_TRUE(added);
  // The id given by the caller is not kept; the stored profile gets its own. The label keeps its
  // outer spaces, and a null postal code is left out when written.
  EXPECT_NE(added->id.value, "abc");
  EXPECT_EQ(json::write_text(*added), R"({"id":")" + added->id.value +
                                          R"(","label":" Magazyn ","name":"Jan","company":"","phone":"1","email":"e",)"
                                          R"("street":"s","city":"c","country":"PL"})");
  // A sender with an account_id belongs to that account and is not a profile, so it stays out of
  // the list and cannot be changed or deleted as one below.
  exec(*c, "INSERT INTO senders (owner_id, account_id, label, name, phone, email, street, city) "
           "VALUES (1, " + std::to_string(shipx_) + ", 'konto', 'n', 'p', 'e', 's', 'c')");
  const auto account_sender = std::to_string(c->last_insert_rowid());
  auto listed = list_senders(*c, 1);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);

  // Ids that name no profile: a leading space, no digits at all, a trailing letter, the account's
  // sender and an id without a row. All get the same answer, for both update and delete. The space
  // is not trimmed here, although an order number typed by hand is.
  for (std::string id : {std::string(" ") + added->id.value, std::string(""), std::string("+"),
                         added->id.value + "x", account_sender, std::string("999")}) {
    SCOPED_TRACE(id);
    records::Sender edit = *added;
    edit.id.value = id;
    EXPECT_EQ(update_sender(*c, 1, edit).error().text(), "err_sender_not_found");
    EXPECT_EQ(delete_sender(*c, 1, id).error().text(), "err_sender_not_found");
  }
  EXPECT_EQ(delete_sender(*c, 2, added->id.value).error().text(), "err_sender_not_found");
  records::Sender edit = *added;
  // One leading plus is accepted, so "+" before the id still finds the profile.
  edit.id.value = "+" + added->id.value;
  edit.city = "Kraków";
  ASSERT_TRUE(update_sender(*c, 1, edit));
  EXPECT_EQ(text_scalar(*c, "SELECT city FROM senders WHERE account_id IS NULL"), "Kraków");
  ASSERT_TRUE(delete_sender(*c, 1, added->id.value));
  // The row that remains is the account's sender, which the profile delete did not touch.
  EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM senders"), 1);
}

TEST_F(ShippingRepository, ASendUsesTheAccountSenderThenTheFirstProfileUnlessTheMarketplaceSuppliesIt) {
  // Adds senders one at a time, so each read shows what wins: nothing, then the owner's profile,
  // then the account's own sender over the profile.
  auto params = carrier_params(kSend);
  auto shipx = read_sending_platform("InPost");
  ASSERT_TRUE(shipx);
  // No sender anywhere.
  auto context = read_account_sender(db_, 1, params, *shipx);
  ASSERT_TRUE(context) << context.error().full_text();
  EXPECT_EQ(context->account_id, shipx_);
  // Reading the sender succeeds even when there is none; it is the check that refuses. The two are
  // separate calls, and the context of the first feeds the second.
  EXPECT_EQ(check_shipment_sender(params, *context, *shipx).error().text(), "err_shipment_sender_missing");
  {
    auto c = conn();
    // With no account_id this is a profile, used here because the account has no sender of its
    // own.
    exec(*c, "INSERT INTO senders (owner_id, label, name, phone, email, street, postal_code, city) "
             "VALUES (1, 'b', 'Profil', 'p', 'e', 'Polna 1', '80-001', 'Gdańsk')");
  }
  context = read_account_sender(db_, 1, params, *shipx);
  ASSERT_TRUE(context && context->sender);
  EXPECT_EQ(context->sender->name, "Profil");
  {
    auto c = conn();
    exec(*c, "INSERT INTO senders (owner_id, account_id, label, name, phone, email, street, postal_code, city) "
             "VALUES (1, " + std::to_string(shipx_) + ", 'k', 'Konto', 'p', 'e', 'Leśna 2', '81-001', 'Gdynia')");
  }
  context = read_account_sender(db_, 1, params, *shipx);
  ASSERT_TRUE(context && context->sender);
  EXPECT_EQ(context->sender->name, "Konto");
  auto checked = check_shipment_sender(params, *context, *shipx);
  ASSERT_TRUE(checked);
  ASSERT_TRUE(checked->sender && checked->origin);
  // The arguments have no origin, so the check fills it in from the sender: a route from the door
  // gets the sender's address.
  EXPECT_EQ(std::get<records::SendParcelPlaceDoor>(*checked->origin).address.street, "Leśna 2");
  // A route from a point without an origin gets a point with an empty id.
  params.route.from = records::ShipmentEndpoint::Point;
  checked = check_shipment_sender(params, *context, *shipx);
  EXPECT_EQ(std::get<records::SendParcelPlacePoint>(*checked->origin).pointId, "");

  // Allegro supplies the seller's address: nothing is looked up.
  params.channel = {"allegro", "sklep"};
  // The context now has no sender even though a profile exists, and the check passes without one
  // where InPost would be refused.
  auto allegro = read_sending_platform("allegro");
  context = read_account_sender(db_, 1, params, *allegro);
  ASSERT_TRUE(context);
  EXPECT_FALSE(context->sender);
  checked = check_shipment_sender(params, *context, *allegro);
  ASSERT_TRUE(checked);
  EXPECT_FALSE(checked->sender);

  EXPECT_EQ(read_sending_platform("poczta").error().text(), "err_not_available");
  // The account name must match exactly, so "NADANIA" is unknown. The platform name may be in any
  // case, as "INPOST" below shows by getting as far as the order number.
  params.channel = {"inpost", "NADANIA"};
  EXPECT_EQ(read_account_sender(db_, 1, params, *shipx).error().text(), "err_integration_unknown_account");
  params.channel = {"INPOST", "nadania"};
  params.orderId = "42a";
  EXPECT_EQ(read_account_sender(db_, 1, params, *shipx).error().text(), "err_order_not_found");
  params.orderId = "42";
  context = read_account_sender(db_, 1, params, *shipx);
  ASSERT_TRUE(context) << context.error().full_text();
  EXPECT_EQ(context->order_id, 42);
  // Double optional again: the outer layer is present because the order was found, and the inner
  // one holds its external id. The order came through Allegro, yet it can be sent through the
  // InPost account.
  EXPECT_EQ(context->order_part, std::optional<std::optional<std::string>>(std::string("A-42")));
}

// A carrier cannot take a parcel from a sender without its address or phone:
// the send is refused with the blank fields named, whichever sender it is.
TEST_F(ShippingRepository, ASendFromASenderWithoutItsAddressOrPhoneIsRefusedNamingTheBlankFields) {
  auto params = carrier_params(kSend);
  auto shipx = read_sending_platform("InPost");
  ASSERT_TRUE(shipx);
  {
    auto c = conn();
    // Three required fields are blank in three ways: the phone is a space, the city is empty and
    // the postal code is left out of the insert. All are reported at once, in the order postal
    // code, city, phone, so the user need not fix them one by one.
    exec(*c, "INSERT INTO senders (owner_id, account_id, label, name, phone, email, street, city) "
             "VALUES (1, " + std::to_string(shipx_) + ", 'k', 'Konto', ' ', 'e', 'Leśna 2', '')");
  }
  auto context = read_account_sender(db_, 1, params, *shipx);
  ASSERT_TRUE(context && context->sender);
  EXPECT_EQ(check_shipment_sender(params, *context, *shipx).error().text(),
            R"(err_shipment_sender_incomplete:{"field":["postalCode","city","phone"]})");

  // The sender the form sends is held to the same fields.
  records::ShipmentSender given;
  given.party.value.company = "Sklep Polny";
  given.party.value.phone = "600100200";
  given.party.value.address.value = {"Polna 1", std::string("80-001"), "Gdańsk", std::nullopt, "PL"};
  params.sender = given;
  // The context still holds the account's incomplete sender, so passing shows that the sender in
  // the arguments replaces it in the check. A company without a person's name is enough.
  EXPECT_TRUE(check_shipment_sender(params, *context, *shipx));
  params.sender->party.value.address.value.street = "\t";
  EXPECT_EQ(check_shipment_sender(params, *context, *shipx).error().text(),
            R"(err_shipment_sender_incomplete:{"field":["street"]})");
  // Neither a company nor a person: the carrier would have no one to name.
  params.sender->party.value.address.value.street = "Polna 1";
  params.sender->party.value.company = " ";
  EXPECT_EQ(check_shipment_sender(params, *context, *shipx).error().text(),
            R"(err_shipment_sender_incomplete:{"field":["companyOrName"]})");

  // Allegro supplies the sender itself: nothing to check.
  params.sender.reset();
  // The incomplete InPost sender is still stored, but a send through Allegro does not depend on
  // it.
  auto allegro = read_sending_platform("allegro");
  params.channel = {"allegro", "sklep"};
  context = read_account_sender(db_, 1, params, *allegro);
  ASSERT_TRUE(context);
  EXPECT_TRUE(check_shipment_sender(params, *context, *allegro));
}

TEST(SenderProfiles, AreRefusedWithTheBlankRequiredFieldsInTheFormsOrder) {
  // The starting point is accepted as it is, so whatever a case reports comes from the one change
  // that the case makes.
  records::Sender complete;
  complete.label = "Magazyn";
  complete.name = "Anna Nowak";
  complete.phone = "600100200";
  complete.street = "Polna 1";
  complete.postalCode = std::string("80-001");
  complete.city = "Gdańsk";
  complete.country = "PL";
  EXPECT_FALSE(sender_profile_refusal(complete));
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(records::Sender&);
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"no postal code", [](records::Sender& s) { s.postalCode = std::nullopt; }, {"postalCode"}},
      {"white space only", [](records::Sender& s) { s.street = " \u00a0"; s.phone = "\n"; }, {"street", "phone"}},
      {"no name on the list", [](records::Sender& s) { s.label = ""; s.city = ""; }, {"label", "city"}},
      {"neither a company nor a name", [](records::Sender& s) { s.name = " "; s.company = ""; }, {"companyOrName"}},
      {"a company alone is enough", [](records::Sender& s) { s.name = ""; s.company = "Sklep Polny"; }, {}},
      {"before the address, after the name on the list",
       [](records::Sender& s) { s.label = s.name = s.street = ""; }, {"label", "companyOrName", "street"}},
  };
  // Blank covers the non-breaking space and the line break, not just an empty text. The missing
  // fields come in a fixed order, so one blanked after another can still be listed before it.
  // Company and name count as one field, companyOrName, missing only when both are blank.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes its own copy, so changes do not add up from case to case.
    records::Sender sender = complete;
    c.change(sender);
    EXPECT_EQ(missing_sender_fields(sender), c.missing);
    auto refusal = sender_profile_refusal(sender);
    // A refusal is the error code, a colon and a JSON object, such as
    // err_sender_field_required:{"field":["label","city"]}. A complete sender has no refusal,
    // which both sides of the comparison turn into an empty text.
    EXPECT_EQ(refusal ? refusal->text() : "", c.missing.empty() ? "" : "err_sender_field_required:" +
                                                                        nlohmann::json({{"field", c.missing}}).dump());
  }
}

TEST_F(ShippingRepository, AccountsResolveByPlatformInAnyCaseAndTheExactAccountName) {
  {
    auto c = conn();
    // Stored with a capital letter on purpose: the list keeps the spelling but sorts without
    // regard to case. By plain bytes "Erli" would come before "allegro".
    testing::add_account(*c, 1, 3, "Erli", "butik");
    const auto gone = testing::add_account(*c, 1, 4, "erli", "stary");
    exec(*c, "UPDATE accounts SET disconnected_at = '2026-01-01T00:00:00Z' WHERE id = " + std::to_string(gone));
    testing::add_account(*c, 2, 5, "allegro", "cudzy");
  }
  auto c = conn();
  // The disconnected account and the one of owner 2 are both left out.
  auto listed = list_owner_accounts(*c, 1);
  ASSERT_TRUE(listed);
  // Each with its integration, which tells two accounts of one name apart.
  EXPECT_EQ(*listed,
            (std::vector<ShipmentChannel>{{"allegro", "sklep", 2}, {"Erli", "butik", 3}, {"inpost", "nadania", 1}}));

  auto resolved = resolve_shipping_account(db_, 1, {"INPOST", "nadania"});
  ASSERT_TRUE(resolved) << resolved.error().full_text();
  EXPECT_EQ(resolved->account_id, shipx_);
  EXPECT_TRUE(resolved->platform.courier);
  // A wrong case in the name, a disconnected account and another owner's account give the same
  // error, so the answer does not tell which it was. An unsupported platform is different: it is
  // refused as not available.
  EXPECT_EQ(resolve_shipping_account(db_, 1, {"inpost", "Nadania"}).error().text(), "err_integration_unknown_account");
  EXPECT_EQ(resolve_shipping_account(db_, 1, {"erli", "stary"}).error().text(), "err_integration_unknown_account");
  EXPECT_EQ(resolve_shipping_account(db_, 1, {"allegro", "cudzy"}).error().text(), "err_integration_unknown_account");
  EXPECT_EQ(resolve_shipping_account(db_, 1, {"gołąb", "x"}).error().text(), "err_not_available");
}

TEST(SendRecords, CarrierResultIsWrittenStatusFirstAndReadWithTheTagAnywhere) {
  EXPECT_EQ(json::write_text(records::carrier_success()), R"({"status":"success"})");
  // An empty label error is still written. Only an absent one is left out, so the two can be told
  // apart after a round trip.
  EXPECT_EQ(json::write_text(records::carrier_success("")), R"({"status":"success","labelError":""})");
  EXPECT_EQ(json::write_text(records::carrier_error("x")), R"({"status":"error","message":"x"})");
  struct Case {
    std::string text;
    std::string written_or_error;
  };
  const Case cases[] = {
      {R"({"labelError":"e","status":"success"})", R"({"status":"success","labelError":"e"})"},
      {R"({"status":"success","labelError":null})", R"({"status":"success"})"},
      {R"({"message":"x","status":"error","extra":1})", R"({"status":"error","message":"x"})"},
      {"{\"status\":\"success\"} \n", R"({"status":"success"})"},
      {R"({"status":"error"})", "missing field `message`"},
      {R"({"status":"failed"})", "unknown variant `failed`, expected `success` or `error`"},
      {R"({"status":"success"}{})", "trailing characters"},
  };
  // Reading ignores unknown keys, takes null as absent and allows white space after the value, but
  // not a second value. Where reading works, the result is written again, so the comparison also
  // shows the fixed order of the keys.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = json::read<records::CarrierResult>(c.text);
    if (read) EXPECT_EQ(json::write_text(*read), c.written_or_error);
    else EXPECT_NE(read.error().message.find(c.written_or_error), std::string::npos) << read.error().message;
  }
}

TEST(SendRecords, SendArgumentsReadBothModesWithTheirOwnMessages) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  const Case cases[] = {
      {R"({"orderId":"1","courier":"dpd","trackingNumber":"x","mode":"manual"})", ""},
      {R"({"mode":"manual","orderId":"1","carrier":"dpd","trackingNumber":"x"})", "missing field `courier`"},
      {R"({"mode":"Manual","orderId":"1","courier":"dpd","trackingNumber":"x"})",
       "unknown variant `Manual`, expected `carrier` or `manual`"},
      {R"({"orderId":"1","courier":"dpd","trackingNumber":"x"})", "missing field `mode`"},
      {std::string(kSend), ""},
      {R"({"mode":"carrier"})", "missing field `channel`"},
  };
  // The mode is required and must match in case, and its place among the keys does not matter. It
  // also selects which fields are needed: the manual mode asks for `courier`, so a `carrier` key
  // in its place is reported as the missing field.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = json::read<records::SendParcelParams>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << read.error().message;
    } else {
      ASSERT_FALSE(read);
      EXPECT_NE(read.error().message.find(c.error), std::string::npos) << read.error().message;
    }
  }
  auto params = carrier_params(kSend);
  EXPECT_FALSE(params.sender);
  EXPECT_FALSE(params.origin);
  EXPECT_FALSE(params.orderId);
  EXPECT_EQ(params.recipient.address.value.city, "Warszawa");
  // The JSON key is "template"; the member has a trailing underscore because the plain word is
  // reserved in C++.
  EXPECT_EQ(params.parcels.front().template_, std::optional<std::string>("B"));
}

// A recorded pickup takes its shipments through its day; the next day, by the
// caller's calendar, they wait again and a new pickup takes their parcels. The
// planned pickups end on the same day by the same calendar: one today, never
// two that disagree.
TEST_F(ShippingRepository, APickupTakesItsShipmentsThroughItsDayAndLetsThemWaitAfter) {
  auto c = conn();
  for (const std::string id : {"9300001", "9300002"}) {
    exec(*c, "INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, recipient_name, "
             "recipient_city, status, created_at) VALUES (1, 'carrier', " + std::to_string(shipx_) + ", '" + id +
             "', 'inpost', 'inpost_courier_standard', 'Anna', 'Łódź', 'sent', '2026-12-15T10:00:00.000Z')");
    // max(id) picks the shipment inserted just before, so both parcels are tied to it. Each
    // shipment gets two, at positions 0 and 1.
    exec(*c, "INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 0, 'T" + id +
             "-A' FROM shipments");
    exec(*c, "INSERT INTO shipment_parcels (shipment_id, position, tracking_number) SELECT max(id), 1, 'T" + id +
             "-B' FROM shipments");
  }
  NewCourierPickup pickup;
  pickup.account_id = shipx_;
  pickup.external_id = "700";
  pickup.service_id = 2;
  pickup.carrier = "inpost";
  pickup.pickup_date = "2026-12-20";
  pickup.time_from = "10:00";
  pickup.time_to = "14:00";
  pickup.shipment_count = 1;
  pickup.fee = records::PickupFeeContract{};
  pickup.address.street = "Polna 1";
  pickup.address.city = "Gdańsk";
  pickup.address.country = "PL";
  pickup.shipment_external_ids = {"9300001"};
  // The last argument is the caller's today, here the day before the pickup. It is passed in and
  // not read from the clock, so the test gives the same result on any date.
  ASSERT_TRUE(save_courier_pickup(*c, 1, pickup, "2026-12-19"));
  const std::vector<std::string> both{"9300001", "9300002"};

  struct Day {
    const char* today;
    std::int64_t waiting;
    std::size_t recorded;
  };
  // The pickup on the 20th holds one of the two shipments on the 19th and the 20th, which leaves 1
  // waiting. On the 21st its day is over: none is recorded as taken and both wait.
  for (const auto& day : {Day{"2026-12-19", 1, 1}, Day{"2026-12-20", 1, 1}, Day{"2026-12-21", 2, 0}}) {
    SCOPED_TRACE(day.today);
    auto counts = count_waiting_shipments_by_carrier(*c, 1, shipx_, day.today);
    ASSERT_TRUE(counts) << counts.error().full_text();
    // Both shipments are with one carrier, so there is a single count for it.
    ASSERT_EQ(counts->size(), 1u);
    EXPECT_EQ(counts->front().second, day.waiting);
    auto recorded = list_recorded_pickups_of_shipments(*c, 1, shipx_, both, day.today);
    ASSERT_TRUE(recorded) << recorded.error().full_text();
    ASSERT_EQ(recorded->size(), day.recorded);
    if (day.recorded) {
      EXPECT_EQ(recorded->front().shipment_external_id, "9300001");
      EXPECT_EQ(recorded->front().pickup_date, "2026-12-20");
      EXPECT_EQ(recorded->front().time_to, "14:00");
    }
    // Another seller's view of the same account holds nothing.
    auto other = list_recorded_pickups_of_shipments(*c, 2, shipx_, both, day.today);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->empty());
    // Planned exactly while it takes its shipments.
    auto planned = list_scheduled_courier_pickups(*c, 1, day.today);
    ASSERT_TRUE(planned) << planned.error().full_text();
    EXPECT_EQ(planned->size(), day.recorded);
    // A shipment waiting only because the pickup's day is over says so.
    auto waiting = list_shipments_waiting_for_pickup(*c, 1, shipx_, "inpost", day.today);
    ASSERT_TRUE(waiting);
    std::map<std::string, bool> after_earlier;
    // Keyed by the external id, so the comparison does not depend on the order of the list. The
    // flag is true for 9300001 on the 21st, while 9300002, which no pickup took, stays false on
    // each day.
    for (const auto& row : *waiting) after_earlier[row.external_id] = row.after_earlier_pickup;
    const std::map<std::string, bool> expected =
        day.recorded ? std::map<std::string, bool>{{"9300002", false}}
                     : std::map<std::string, bool>{{"9300001", true}, {"9300002", false}};
    EXPECT_EQ(after_earlier, expected);
  }
  auto listed = list_shipments_waiting_for_pickup(*c, 1, shipx_, "inpost", "2026-12-21");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  // The numbers of one shipment follow the parcels' positions.
  EXPECT_EQ(listed->front().tracking_numbers, (std::vector<std::string>{"T9300001-A", "T9300001-B"}));

  // The courier did not come: a new pickup the day after takes both parcels again.
  pickup.external_id = "701";
  pickup.pickup_date = "2026-12-21";
  auto again = save_courier_pickup(*c, 1, pickup, "2026-12-21");
  ASSERT_TRUE(again) << again.error().full_text();
  // Both parcels now point to the new pickup, so the earlier one no longer holds them. count()
  // takes a second connection while c is still held, so the pool must be able to give out two at
  // once.
  EXPECT_EQ(count("SELECT count(*) FROM shipment_parcels WHERE courier_pickup_id = " + std::to_string(*again)), 2);

  auto numbers = list_shipment_numbers(*c, 1, shipx_, {"9300002", "missing"});
  ASSERT_TRUE(numbers);
  // An id without a shipment is left out of the map and is not an error. Several numbers are
  // joined with a comma and a space.
  EXPECT_EQ(*numbers, (std::map<std::string, std::string>{{"9300002", "T9300002-A, T9300002-B"}}));
}

}  // namespace
}  // namespace vestrano::db::shipping
