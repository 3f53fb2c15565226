#pragma once
// A signed-in seller (owner 7) with an Allegro account, one paid Allegro
// order of two lines (2 × 25.00 and 1 × 49.99 PLN, delivery 12.99) and its
// received customer return, in a real database and in the Allegro fake; the
// job of the receive and refund orchestrators against that fake, with the
// events it sends collected.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "db/pool.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "orchestrators/returns/receive_return.hpp"
#include "orchestrators/returns/refund_return.hpp"
#include "platforms/allegro/api/client.hpp"
#include "records/returns.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::orchestrators::returns::testing {

inline constexpr std::int32_t kOwner = 7;
inline constexpr std::string_view kOrderId = "5d4e3f2a-1b0c-4d9e-8f7a-6b5c4d3e2f10";
inline constexpr std::string_view kPaymentId = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
inline constexpr std::string_view kLine1 = "11111111-aaaa-4bbb-8ccc-000000000001";  // offer "of-1", 2 × 25.00
inline constexpr std::string_view kLine2 = "11111111-aaaa-4bbb-8ccc-000000000002";  // offer "of-2", 1 × 49.99
inline constexpr std::string_view kReturnId = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";  // Allegro's

// The order and its customer return in the fake (status "DELIVERED").
void seed_allegro_return(fakes::FakeAllegroServer& allegro);
// The order, its details and items and the received return of the account;
// gives the local return id.
std::int64_t seed_returns_database(db::Connection& conn, std::int64_t account_row);
// A new return of the InPost Merchant fake's demo that allows 500.00 PLN and
// has no refund yet; gives its id.
std::string seed_new_merchant_return(fakes::FakeInpostMerchantServer& merchant);
// Everything: 50.00 + 49.99 + 12.99 delivery, through the API.
records::RefundReturnParams full_refund(std::int64_t return_id, std::string note = "");

class ReturnsActionFixture : public vestrano::testing::VendorFixture {
 protected:
  ReturnsActionFixture();

  ReturnsActionJob base_job();
  RefundReturnJob refund_job(records::RefundReturnParams params);
  Result<records::ReturnDetails> refund(records::RefundReturnParams params);
  Result<records::ReturnDetails> receive(records::ReceiveReturnParams params);
  // The fixture's return becomes a new return of `merchant`'s demo on an
  // InPost Merchant account, and the jobs made from then on reach `merchant`;
  // gives the platform's id of that return.
  std::string use_merchant(fakes::FakeInpostMerchantServer& merchant);

  std::int64_t count(std::string_view sql);
  std::string text(std::string_view sql);
  void exec(std::string_view sql);
  // (event name, state) of the events sent so far, then cleared.
  std::vector<std::pair<std::string, records::ReturnOperationState>> take_events();

  db::testing::TempDir dir_;
  db::Db db_;
  fakes::FakeAllegroServer allegro;
  fakes::FakeClock clock;  // the Allegro client's pauses between tries
  platforms::AllegroApiClient client;
  std::int64_t allegro_integration = 0, allegro_account = 0, allegro_row_ = 0, return_id_ = 0;
  fakes::FakeInpostMerchantServer* merchant_ = nullptr;
  std::int64_t merchant_account_ = 0;
  std::mutex events_mutex_;
  std::vector<std::pair<std::string, records::ReturnOperationEvent>> events_;
};

// The failure's text, or "ok".
std::string answer_of(const Result<records::ReturnDetails>& result);

}  // namespace vestrano::orchestrators::returns::testing
