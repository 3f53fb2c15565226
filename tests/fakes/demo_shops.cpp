/*
 * Fills the three marketplace fakes with fixed counts of orders, offers and returns. The Erli and
 * Allegro fakes are filled by their own seeders alone, while the InPost Merchant fake also gets
 * eight hand-written offers, each built as an envelope, given its state and handed over with
 * add_offer. Nothing is kept here: the data lives in the fakes passed in.
 */
#include "fakes/demo_shops.hpp"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"

namespace vestrano::fakes {

void seed_demo_shops(FakeErliServer& erli, FakeInpostMerchantServer& merchant, FakeAllegroServer& allegro) {
  erli.seed_demo_orders(240);
  erli.seed_demo_offers(120);
  merchant.seed_demo(75);
  // Offers in the states a seller meets besides the published ones: under
  // review, rejected with the marketplace's reasons, closed and sold out.
  struct StateOffer {
    const char* id;
    const char* name;
    const char* status;
    // Null unless the offer is rejected; the loop writes rejection reasons only when it is set.
    const char* reason;
  };
  constexpr std::array<StateOffer, 8> kStates{{
      {"6a1f0c52-5e1d-4d7a-9c11-000000000001", "Lampka biurkowa LED z ładowarką", "PENDING", nullptr},
      {"6a1f0c52-5e1d-4d7a-9c11-000000000002", "Organizer na biurko bambusowy", "PENDING", nullptr},
      {"6a1f0c52-5e1d-4d7a-9c11-000000000003", "Kabel USB-C 2 m w oplocie", "REJECTED",
       "Zdjęcie główne zawiera znak wodny"},
      {"6a1f0c52-5e1d-4d7a-9c11-000000000004", "Etui na telefon silikonowe", "REJECTED",
       "Brak danych producenta (GPSR)"},
      {"6a1f0c52-5e1d-4d7a-9c11-000000000005", "Termos stalowy 750 ml", "CLOSED", nullptr},
      {"6a1f0c52-5e1d-4d7a-9c11-000000000006", "Poduszka ortopedyczna", "CLOSED", nullptr},
      {"6a1f0c52-5e1d-4d7a-9c11-000000000007", "Kubek ceramiczny 350 ml", "SOLDOUT", nullptr},
      {"6a1f0c52-5e1d-4d7a-9c11-000000000008", "Ręcznik kąpielowy 70x140", "SOLDOUT", nullptr},
  }};
  for (const auto& state : kStates) {
    auto envelope = FakeInpostMerchantServer::offer_envelope(state.id, state.name, 600, {200, 120, 250});
    envelope["offer"]["status"] = state.status;
    // Every envelope is built with the same arguments apart from id and name, so a sold-out offer
    // needs its quantity set to 0 here to agree with its status. The string_view compares the
    // text, where two char pointers would compare addresses.
    if (std::string_view(state.status) == "SOLDOUT") envelope["offer"]["stock"]["quantity"] = 0;
    if (state.reason)
      envelope["metadata"]["rejectionReasons"] = nlohmann::json::array({{{"reasonMessage", state.reason}}});
    merchant.add_offer(std::move(envelope));
  }
  allegro.seed_demo_account(20261217, 320);
  allegro.seed_demo_offers(20261217, 240);
}

}  // namespace vestrano::fakes
