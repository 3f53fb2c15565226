#pragma once
// A signed-in seller with an InPost ShipX account and an Erli shop, both in
// the vendor server's store (for their tokens) and in a real database (for
// the journal and the stored shipments), an Erli order, and the send
// arguments of a locker parcel.
#include <filesystem>
#include <string>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "orchestrators/shipping/send_parcel.hpp"
#include "orchestrators/shipping/send_recovery.hpp"
#include "platforms/carrier_fixture.hpp"
#include "support.hpp"

namespace vestrano::shipping::testing {

inline constexpr std::string_view kLockerSend = R"({"mode":"carrier","channel":{"platform":"inpost","account":"nadania"},
  "serviceId":1,"route":{"from":"door","to":"point"},
  "sender":{"id":"1","label":"Magazyn","name":"Anna Nowak","company":"Pracownia","phone":"+48 600-100-200",
            "email":"anna@example.test","street":"Polna 1","postalCode":"80-001","city":"Gdańsk","country":"PL"},
  "recipient":{"name":"Jan Maria Kowalski","company":"","phone":"500 100 200","email":"jan@example.test",
               "street":"Długa 5","postalCode":"00-001","city":"Warszawa","country":"PL"},
  "destination":{"kind":"point","pointId":"WAW01M"},
  "parcels":[{"id":"p-1","type":"parcel","template":"B","weight":"1,5","length":"40","width":"30","height":"20",
              "nonStandard":false}],
  "extras":[],"notes":{"contents":"","labelText":" Zamówienie 42 ","courierInstruction":""},
  "internalNotes":{"warehouseNote":"","internalNote":""},"shipDate":"2026-12-17","orderId":"42"})";

records::SendParcelCarrierParams read_send(std::string_view text);

class SendParcelFixture : public vestrano::testing::CarrierFixture {
 protected:
  SendParcelFixture();

  // A job of the ShipX account for order 42 (or none), with the given carrier step.
  SendParcelJob job(CarrierSend carrier, std::optional<std::int64_t> order = 42,
                    std::vector<std::string> parcels = {"p-1"});
  Result<records::CarrierResult> send(SendParcelJob job);
  // The settling of pending sends on this database, asking carriers through `lookup`.
  PendingSendEnv recovery_env(decltype(PendingSendEnv::lookup) lookup);
  std::int64_t count(std::string_view sql);
  std::string text(std::string_view sql);
  void exec(std::string_view sql);
  // A copy of the database as a backup holds it, and that copy restored over
  // the live one as a restore does (the live actions in flight carried in).
  std::string take_backup();
  void restore(const std::string& copy);
  std::filesystem::path label_folder() const { return dir_.path() / "local" / "shipment_labels"; }

  db::testing::TempDir dir_;
  db::Db db_;
  std::int64_t shipx_row_ = 0;  // the accounts rows
  std::int64_t erli_row_ = 0;
  std::int64_t erli_integration = 0;  // the vendor store's Erli account
  std::int64_t erli_account = 0;
};

// "{"status":...}" of a result, or the failure's text.
std::string answer(const Result<records::CarrierResult>& result);

}  // namespace vestrano::shipping::testing
