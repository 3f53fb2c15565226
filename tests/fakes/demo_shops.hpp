#pragma once
// The demo seller's shops as the demo runs them: the Erli shop's orders and
// offers, the InPost Merchant shop's orders, offers (besides the published
// ones, offers under review, rejected, closed and sold out) and returns, and
// the Allegro account's orders, returns and offers, all from fixed seeds.
// `vestrano-fakes` serves them; tests that walk the demo seed the same.

namespace vestrano::fakes {

class FakeErliServer;
class FakeInpostMerchantServer;
class FakeAllegroServer;

void seed_demo_shops(FakeErliServer& erli, FakeInpostMerchantServer& merchant, FakeAllegroServer& allegro);

}  // namespace vestrano::fakes
