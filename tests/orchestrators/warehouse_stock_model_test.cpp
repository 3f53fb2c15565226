// A model-based randomized test of the warehouse stock: a small reference
// model of stock, deliveries, orders and links in the test, against the real
// repository on the real migrations and the push engine with a stand-in
// marketplace ("set" semantics, selling on its own). Random steps: delivery
// acceptances (keys repeated, with the same and with another payload),
// corrections, reverts, manual stock sets, orders placed, cancelled,
// restored and delivered again after a clean-up, ledger runs, push runs with
// crashes before the request and before the result is stored, failing
// marketplaces and retries, mode switches, link edits and catalogue imports
// (a file of new products and no offer links; the seller links some offers
// again afterwards, and what an order took before the import moves onto the
// one product its offers link, at that link, or stays listed), and the
// seller's hand on what is listed: the stock set by hand and the line
// marked, set and not marked, or left (a marked line the program never
// moves again).
//
// After every step: each product's stock events chain from its first stock
// to its quantity, which equals the model's; the event counters equal their
// recounts; each order is in the ledger as the model says (applied at most
// once); the lines listed for the seller are the model's; the queue moves only pending -> success | error and error ->
// pending; every offer's capacity is min over its products of
// floor(max(0, quantity - reserved) / pieces), and a push sends exactly that.
// When the queue has drained, no synced offer shows more than it can carry.
// The seed of a failure is printed.
#include "warehouse_stock_fixture.hpp"

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_deliveries.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

namespace vestrano::stock_sync {
namespace {

namespace wh = db::warehouse;

constexpr int kProducts = 4;
constexpr int kOffers = 5;
constexpr int kKeys = 5;

struct Crash : std::runtime_error {
  Crash() : std::runtime_error("awaria w trakcie wysyłki") {}
};

enum class Ledger { None, Applied, Reversed };

struct ModelOrder {
  std::int64_t id = 0;
  std::string external;
  std::vector<std::pair<int, std::int64_t>> items;  // offer index, pieces sold
  bool cancelled = false;
  bool queued = false;
  Ledger ledger = Ledger::None;
  bool known_applied = false;  // a copy of an order the ledger took off stock before
  std::map<std::int64_t, std::int64_t> deduction;  // product id -> quantity taken
  std::set<std::int64_t> through_set;              // products of it taken through an offer that linked a set
  // What it took off a catalogue an import replaced, in pieces per product
  // and the offer it took them through, with whether they are off stock
  // now. Settled onto the one product the offer links when its
  // cancellation changes, where the offer linked the replaced product
  // alone at the import; otherwise kept (and listed) for good.
  struct Replaced {
    int offer = -1;  // -1: no offer of the order linked the product as taken at the import
    std::int64_t pieces = 0;
    bool off_stock = false;
    bool single = false;
    std::int64_t product = 0;  // the replaced product
    bool by_hand = false;      // marked by the seller: the program never moves it
    bool asked = false;        // listed for the seller's hand, no word of the seller since
  };
  std::vector<Replaced> held;
  // What it took nothing for through an offer an import left without a
  // product (its units), and whether the seller's marked hand holds it off
  // stock now.
  struct Unlinked {
    int offer = 0;
    std::int64_t units = 0;
    bool off_stock = false;
    bool by_hand = false;
    bool asked = false;
  };
  std::vector<Unlinked> unlinked;
};

struct ModelDelivery {
  std::int64_t id = 0;
  std::map<std::int64_t, std::int64_t> lines;
  bool reverted = false;
};

class StockModel : public testing::StockDb {
 protected:
  void start(std::uint64_t seed) {
    rng_.seed(seed);
    for (int i = 0; i < kProducts; ++i) {
      const auto q = pick(0, 20);
      products_.push_back(product(fmt::format("Produkt {}", i), q));
      quantity_[products_.back()] = q;
      first_[products_.back()] = q;
      reserved_[products_.back()] = pick(0, 3);
      db::testing::exec(conn(), fmt::format("UPDATE warehouse_products SET reserved = {} WHERE id = {}",
                                            reserved_[products_.back()], products_.back()));
    }
    for (int i = 0; i < kOffers; ++i) {
      externals_.push_back(fmt::format("OF{}", i));
      offers_.push_back(offer(externals_.back()));
      links_.push_back(random_bundle());
      link(offers_.back(), links_.back());
    }
    for (auto p : products_) sync_[p] = true;
    for (int i = 0; i < kOffers; ++i) market_->shown[externals_[i]] = capacity(i);
    dirty_.assign(kOffers, false);
    set_mode(true);
    market_->before_send = [this](const testing::SetMarketplace::Call& call) {
      // The engine sends the capacity of the moment of sending.
      const int i = offer_index(call.external_id);
      EXPECT_EQ(call.quantity, capacity(i)) << "offer " << call.external_id << log_tail();
      if (crash_before_ && --crash_before_ == 0) throw Crash();
    };
    market_->after_send = [this](const testing::SetMarketplace::Call& call) {
      // The marketplace shows the capacity now; it stays followed while every product syncs.
      const int i = offer_index(call.external_id);
      if (std::all_of(links_[i].begin(), links_[i].end(), [this](std::int64_t p) { return sync_[p]; }))
        dirty_[i] = false;
      if (crash_after_ && --crash_after_ == 0) throw Crash();
    };
    check();
  }

  std::int64_t pick(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
  }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  std::vector<std::int64_t> random_bundle() {
    std::vector<std::int64_t> bundle;
    const auto size = pick(1, 3);
    for (int k = 0; k < size; ++k) bundle.push_back(products_[pick(0, kProducts - 1)]);
    return bundle;
  }
  int offer_index(const std::string& external) {
    for (int i = 0; i < kOffers; ++i)
      if (externals_[i] == external) return i;
    ADD_FAILURE() << "unknown offer " << external;
    return 0;
  }
  std::map<std::int64_t, std::int64_t> pieces(int offer) const {
    std::map<std::int64_t, std::int64_t> out;
    for (auto p : links_[offer]) ++out[p];
    return out;
  }
  std::int64_t capacity(int offer) const {
    std::optional<std::int64_t> cap;
    for (const auto& [p, n] : pieces(offer)) {
      const auto share = std::max<std::int64_t>(0, quantity_.at(p) - reserved_.at(p)) / n;
      cap = cap ? std::min(*cap, share) : share;
    }
    return cap.value_or(0);
  }
  std::string log_tail() const {
    std::string out = "\nlast steps:";
    const std::size_t from = log_.size() > 12 ? log_.size() - 12 : 0;
    for (std::size_t i = from; i < log_.size(); ++i) out += "\n  " + log_[i];
    return out;
  }
  void note(std::string line) { log_.push_back(std::move(line)); }

  void set_mode(bool on) {
    auto saved = wh::save_warehouse_sync_mode(conn(), 1, on ? records::StockSyncMode::OnOrders
                                                            : records::StockSyncMode::Off);
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    if (on && !mode_on_) {
      // A fresh checkpoint: orders placed so far are never taken; the queue empties.
      checkpoint_ = max_order_id_;
      for (auto& o : orders_)
        if (o.ledger == Ledger::None) o.queued = false;
    }
    mode_on_ = on;
  }

  // --- Steps ------------------------------------------------------------------

  void accept() {
    const std::string key = fmt::format("klucz-{}", pick(0, kKeys - 1));
    records::DeliveryDraft draft{"2026-12-01", chance(50) ? "Hurtownia" : "Magazyn centralny", {}};
    std::set<std::int64_t> used;
    for (int k = pick(1, 2); k > 0; --k) {
      auto p = products_[pick(0, kProducts - 1)];
      if (used.insert(p).second) draft.lines.push_back({p, pick(1, 6)});
    }
    auto known = keys_.find(key);
    if (known != keys_.end() && chance(60)) draft = known->second.first;  // the same payload again
    note(fmt::format("accept {} {}", key, json::write_text(draft)));
    auto accepted = wh::accept_warehouse_delivery(conn(), 1, std::nullopt, draft, key);
    if (known != keys_.end()) {
      if (known->second.first == draft) {
        ASSERT_TRUE(accepted.has_value()) << accepted.error().full_text();
        EXPECT_EQ(accepted->delivery_id, known->second.second);
      } else {
        ASSERT_FALSE(accepted.has_value());
        EXPECT_EQ(accepted.error().text(), "err_request_rejected");
      }
      return;
    }
    ASSERT_TRUE(accepted.has_value()) << accepted.error().full_text();
    keys_[key] = {draft, accepted->delivery_id};
    ModelDelivery delivery{accepted->delivery_id, {}, false};
    for (const auto& line : draft.lines) {
      delivery.lines[line.productId] = line.quantity;
      quantity_[line.productId] += line.quantity;
    }
    deliveries_.push_back(std::move(delivery));
  }

  void correct() {
    if (deliveries_.empty()) return;
    auto& d = deliveries_[pick(0, static_cast<std::int64_t>(deliveries_.size()) - 1)];
    records::DeliveryDraft draft{"2026-12-02", "Hurtownia", {}};
    std::map<std::int64_t, std::int64_t> lines;
    for (int k = pick(1, 2); k > 0; --k) lines[products_[pick(0, kProducts - 1)]] = pick(1, 6);
    if (lines == d.lines) return;
    for (const auto& [p, q] : lines) draft.lines.push_back({p, q});
    note(fmt::format("correct {} {}", d.id, json::write_text(draft)));
    auto corrected = wh::correct_warehouse_delivery(conn(), 1, d.id, draft);
    if (d.reverted) {
      ASSERT_FALSE(corrected.has_value());
      EXPECT_EQ(corrected.error().text(), "err_request_rejected");
      return;
    }
    ASSERT_TRUE(corrected.has_value()) << corrected.error().full_text();
    for (const auto& [p, q] : d.lines) quantity_[p] -= q;
    for (const auto& [p, q] : lines) quantity_[p] += q;
    d.lines = lines;
  }

  void revert() {
    if (deliveries_.empty()) return;
    auto& d = deliveries_[pick(0, static_cast<std::int64_t>(deliveries_.size()) - 1)];
    note(fmt::format("revert {}", d.id));
    auto reverted = wh::revert_warehouse_delivery(conn(), 1, d.id);
    if (d.reverted) {
      ASSERT_FALSE(reverted.has_value());
      EXPECT_EQ(reverted.error().text(), "err_request_rejected");
      return;
    }
    ASSERT_TRUE(reverted.has_value()) << reverted.error().full_text();
    for (const auto& [p, q] : d.lines) quantity_[p] -= q;
    d.reverted = true;
  }

  void set_stock() {
    const auto p = products_[pick(0, kProducts - 1)];
    const auto target = pick(0, 25);
    note(fmt::format("set {} {}", p, target));
    set_stock_of(p, target);
  }

  // A manual stock set of one product, as the Katalog saves it.
  void set_stock_of(std::int64_t p, std::int64_t target) {
    auto tx = db::ImmediateTransaction::begin(conn());
    ASSERT_TRUE(tx.has_value());
    auto id = wh::set_warehouse_product_stock(conn(), 1, p, target);
    ASSERT_TRUE(id.has_value()) << id.error().full_text();
    ASSERT_TRUE(tx->commit().has_value());
    quantity_[p] = target;
  }

  void insert_order(std::string external, const std::vector<std::pair<int, std::int64_t>>& items) {
    db::testing::exec(conn(), fmt::format("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status,"
                                          " courier_name, customer_name, customer_city, amount_minor) VALUES (1, {},"
                                          " '{}', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), 'to-ship', 'InPost', 'Anna',"
                                          " 'Kraków', 100)",
                                          allegro_, external));
    ModelOrder o;
    o.id = conn().last_insert_rowid();
    o.external = std::move(external);
    o.items = items;
    for (const auto& [offer, q] : items)
      db::testing::exec(conn(), fmt::format("INSERT INTO order_items (order_id, offer_id, offer_name, quantity)"
                                            " VALUES ({}, '{}', 'x', {})",
                                            o.id, externals_[offer], q));
    max_order_id_ = std::max(max_order_id_, o.id);
    orders_.push_back(std::move(o));
  }

  void place_order() {
    std::vector<std::pair<int, std::int64_t>> items;
    for (int k = pick(1, 2); k > 0; --k) {
      const int offer = static_cast<int>(pick(0, kOffers - 1));
      auto& shown = market_->shown[externals_[offer]];
      if (shown < 1) continue;
      const auto q = pick(1, std::min<std::int64_t>(3, shown));
      shown -= q;  // the marketplace sells from what it shows
      items.emplace_back(offer, q);
    }
    if (items.empty()) return;
    note(fmt::format("order Z{} {} items", next_order_, items.size()));
    insert_order(fmt::format("Z{}", next_order_++), items);
  }

  void set_cancelled(bool cancelled) {
    std::vector<ModelOrder*> candidates;
    for (auto& o : orders_)
      if (o.cancelled != cancelled) candidates.push_back(&o);
    if (candidates.empty()) return;
    auto& o = *candidates[pick(0, static_cast<std::int64_t>(candidates.size()) - 1)];
    note(fmt::format("{} {}", cancelled ? "cancel" : "restore", o.external));
    db::testing::exec(conn(), fmt::format("UPDATE orders SET status = '{}' WHERE id = {}",
                                          cancelled ? "cancelled" : "to-ship", o.id));
    o.cancelled = cancelled;
  }

  // The storage clean-up deletes a finished order and the next orders sync
  // brings it back under a new id.
  void deliver_again() {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < orders_.size(); ++i)
      if (orders_[i].ledger == Ledger::Applied && !orders_[i].cancelled) candidates.push_back(i);
    if (candidates.empty()) return;
    const auto index = candidates[pick(0, static_cast<std::int64_t>(candidates.size()) - 1)];
    const ModelOrder old = orders_[index];
    note(fmt::format("deliver again {}", old.external));
    db::testing::exec(conn(), fmt::format("DELETE FROM orders WHERE id = {}", old.id));
    orders_.erase(orders_.begin() + static_cast<std::ptrdiff_t>(index));
    insert_order(old.external, old.items);
    orders_.back().known_applied = true;
  }

  std::map<std::int64_t, std::int64_t> deduction_of(const ModelOrder& o) const {
    std::map<std::int64_t, std::int64_t> out;
    for (const auto& [offer, q] : o.items)
      for (const auto& [p, n] : pieces(offer)) out[p] += q * n;
    return out;
  }

  void ledger_run() {
    note("ledger");
    auto events = wh::apply_order_stock_sync(conn(), 1);
    ASSERT_TRUE(events.has_value()) << events.error().full_text();
    if (!mode_on_) {
      EXPECT_TRUE(events->empty());
      return;
    }
    for (auto& o : orders_) {
      const bool give_back = o.ledger == Ledger::Applied && o.cancelled;
      const bool take_again = o.ledger == Ledger::Reversed && !o.cancelled;
      if (!give_back && !take_again) continue;
      // Only the products still there move; what an import replaced moved
      // at the link that named the product standing for it, or stays listed.
      for (const auto& [p, q] : o.deduction)
        if (quantity_.contains(p)) quantity_[p] += give_back ? q : -q;
      o.ledger = give_back ? Ledger::Reversed : Ledger::Applied;
    }
    for (auto& o : orders_)
      if (o.id > checkpoint_ && o.ledger == Ledger::None) o.queued = true;
    checkpoint_ = std::max(checkpoint_, max_order_id_);
    for (auto& o : orders_) {
      // A copy of an order taken off stock joins even when cancelled: the next
      // run gives its pieces back.
      if (!o.queued || o.ledger != Ledger::None || (o.cancelled && !o.known_applied)) continue;
      o.deduction = deduction_of(o);
      o.through_set.clear();
      for (const auto& [offer, q] : o.items)
        if (pieces(offer).size() > 1)
          for (const auto& [p, n] : pieces(offer)) o.through_set.insert(p);
      // A copy of an order already taken off stock joins the ledger without a second deduction.
      if (!o.known_applied) {
        for (const auto& [p, q] : o.deduction) quantity_[p] -= q;
        // What it takes nothing for because an import left the offer without a product.
        std::map<int, std::int64_t> units;
        for (const auto& [offer, q] : o.items)
          if (import_unlinked_.contains(offer) && links_[offer].empty()) units[offer] += q;
        for (const auto& [offer, q] : units) o.unlinked.push_back({offer, q, false, false});
      }
      o.ledger = Ledger::Applied;
      o.queued = false;
    }
  }

  void push_run() {
    const int crash = static_cast<int>(pick(0, 9));
    if (crash == 0) crash_before_ = static_cast<int>(pick(1, 3));
    if (crash == 1) crash_after_ = static_cast<int>(pick(1, 3));
    note(fmt::format("push (crash before {}, after {})", crash_before_, crash_after_));
    try {
      auto pushed = push();
      EXPECT_TRUE(pushed.has_value()) << pushed.error().full_text();
    } catch (const Crash&) {
      // The program stopped; the rows not stored stay pending.
    }
    crash_before_ = crash_after_ = 0;
  }

  void toggle_failure() {
    const auto& external = externals_[pick(0, kOffers - 1)];
    note(fmt::format("failure toggle {}", external));
    if (market_->failures.erase(external) == 0) market_->failures[external] = "err_server_unavailable";
  }

  void retry() {
    auto event = scalar("SELECT coalesce(min(id), 0) FROM warehouse_events WHERE offers_error > 0");
    if (!event) return;
    note(fmt::format("retry {}", event));
    auto progress = wh::retry_warehouse_event(conn(), 1, event);
    ASSERT_TRUE(progress.has_value()) << progress.error().full_text();
    EXPECT_TRUE(progress->has_value());
    auto pushed = push(event, {event}, true);
    EXPECT_TRUE(pushed.has_value()) << pushed.error().full_text();
  }

  void edit_links() {
    const int offer = static_cast<int>(pick(0, kOffers - 1));
    auto bundle = random_bundle();
    note(fmt::format("links {} {}", externals_[offer], bundle.size()));
    auto saved = wh::save_warehouse_offer_products(conn(), 1, {offers_[offer], bundle});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    links_[offer] = bundle;
    linked(offer);
    dirty_[offer] = true;  // a link edit changes the capacity without a push
    if (chance(85)) db::testing::exec(conn(), "UPDATE warehouse_products SET sync_stock = 1");
    for (auto p : products_) {
      const bool on = scalar(fmt::format("SELECT sync_stock FROM warehouse_products WHERE id = {}", p)) == 1;
      if (!on)
        for (int i = 0; i < kOffers; ++i)
          if (std::count(links_[i].begin(), links_[i].end(), p)) dirty_[i] = true;
      sync_[p] = on;
    }
  }

  // What a link's write settles: each replaced product of an order whose
  // rows are all the program's, through offers that each link exactly one
  // product, the same one, moves onto it (the pieces as taken, where the
  // order's state left them out of step) and becomes the order's.
  void linked(int offer) {
    if (!links_[offer].empty()) import_unlinked_.erase(offer);
    for (auto& o : orders_) {
      std::set<std::int64_t> replaced;
      for (const auto& r : o.held) replaced.insert(r.product);
      for (const auto product : replaced) {
        std::optional<std::int64_t> target;
        bool settles = true;
        std::set<bool> off;
        std::int64_t total = 0;
        for (const auto& r : o.held) {
          // A line marked, or asked of the seller, is the seller's alone: it neither waits for nor holds back the others.
          if (r.product != product || r.by_hand || r.asked) continue;
          off.insert(r.off_stock);
          total += r.pieces;
          if (!r.single || r.offer < 0 || pieces(r.offer).size() != 1) {
            settles = false;
            continue;
          }
          const auto p = pieces(r.offer).begin()->first;
          if (target && *target != p) settles = false;
          target = p;
        }
        if (!settles || !target || off.size() != 1) continue;
        const bool off_stock = *off.begin();
        if (off_stock != (o.ledger == Ledger::Applied)) quantity_[*target] += off_stock ? total : -total;
        o.deduction[*target] += total;
        std::erase_if(o.held,
                      [&](const ModelOrder::Replaced& r) { return r.product == product && !r.by_hand && !r.asked; });
        ++settled_after_import_;
      }
    }
  }

  // Whether a replaced product's row is the program's to settle at a link
  // (its line says so): taken through one product, not marked, and no
  // other unmarked row of its product that tells nothing.
  static bool by_program(const ModelOrder& o, const ModelOrder::Replaced& r) {
    if (!r.single || r.by_hand) return false;
    return std::none_of(o.held.begin(), o.held.end(), [&](const ModelOrder::Replaced& s) {
      return s.product == r.product && !s.by_hand && !s.single;
    });
  }

  // A line listed for the seller's hand is asked for until the seller's
  // word on it, whatever its order does next.
  void note_asked() {
    for (auto& o : orders_) {
      if (o.ledger == Ledger::None) continue;
      const bool applied = o.ledger == Ledger::Applied;
      for (auto& u : o.unlinked)
        if (u.off_stock != applied) u.asked = true;
      for (auto& r : o.held)
        if (r.off_stock != applied && !by_program(o, r)) r.asked = true;
    }
  }

  // The lines the seller is shown, as the model has them: per order, the
  // pieces not taken and not given back, and the lines asked of the seller
  // whose order's change undid what was asked.
  struct Listed {
    std::uint64_t orders = 0, not_taken = 0, not_given_back = 0;
  };
  Listed listed() const {
    Listed out;
    for (const auto& o : orders_) {
      if (o.ledger == Ledger::None) continue;
      const bool applied = o.ledger == Ledger::Applied;
      bool any = false;
      for (const auto& u : o.unlinked)
        if (u.off_stock != applied) {
          any = true;
          (u.off_stock ? out.not_given_back : out.not_taken) += static_cast<std::uint64_t>(u.units);
        } else if (u.asked) {
          any = true;
        }
      for (const auto& r : o.held)
        if (r.off_stock != applied) {
          any = true;
          (r.off_stock ? out.not_given_back : out.not_taken) += static_cast<std::uint64_t>(r.pieces);
        } else if (r.asked) {
          any = true;
        }
      out.orders += any ? 1 : 0;
    }
    return out;
  }

  // The seller meets one listed line: sets a product's stock by the line's
  // pieces and marks it, sets it and does not mark it, or leaves it; on a
  // line whose order undid what was asked, also says it was never set.
  void hand_fix() {
    struct Line {
      ModelOrder* order;
      int unlinked = -1;        // index into the order's unlinked rows, or
      int held = -1;            // into its held rows
      std::int64_t pieces = 0;
      bool off_stock = false;
      bool undone = false;      // in step again, asked
    };
    std::vector<Line> lines;
    for (auto& o : orders_) {
      if (o.ledger == Ledger::None) continue;
      const bool applied = o.ledger == Ledger::Applied;
      for (std::size_t i = 0; i < o.unlinked.size(); ++i) {
        const auto& u = o.unlinked[i];
        if (u.off_stock != applied || u.asked)
          lines.push_back({&o, static_cast<int>(i), -1, u.units, u.off_stock, u.off_stock == applied});
      }
      for (std::size_t i = 0; i < o.held.size(); ++i) {
        const auto& r = o.held[i];
        if (r.off_stock != applied || r.asked)
          lines.push_back({&o, -1, static_cast<int>(i), r.pieces, r.off_stock, r.off_stock == applied});
      }
    }
    if (lines.empty()) return;
    const auto& line = lines[pick(0, static_cast<std::int64_t>(lines.size()) - 1)];
    // 0: set and marked; 1: set, not marked; 2: left; 3: never set (said on a line its order undid)
    const int way = static_cast<int>(pick(0, line.undone ? 3 : 2));
    note(fmt::format("hand {} {} {} ({})", line.order->external, line.off_stock != line.undone ? "back" : "off",
                     line.pieces, way == 0 ? "marked" : way == 1 ? "not marked" : way == 2 ? "left" : "never set"));
    if (way == 2) return;
    if (way != 3) {
      // Out of step, the pieces are set as the line asks; in step again, a hand that set them sets them back.
      const bool up = line.off_stock != line.undone;
      const auto p = products_[pick(0, kProducts - 1)];
      set_stock_of(p, std::max<std::int64_t>(0, quantity_[p] + (up ? line.pieces : -line.pieces)));
      if (HasFatalFailure() || way == 1) return;
    }
    const bool applied = line.order->ledger == Ledger::Applied;
    const auto kind = line.undone ? (applied ? records::UnsettledKind::UndoneByRestore : records::UnsettledKind::UndoneByCancel)
                      : line.off_stock ? records::UnsettledKind::NotGivenBack
                                       : records::UnsettledKind::NotTaken;
    std::int64_t offer = 0, product = 0;
    if (line.unlinked >= 0) {
      offer = offers_[line.order->unlinked[static_cast<std::size_t>(line.unlinked)].offer];
    } else {
      const auto& r = line.order->held[static_cast<std::size_t>(line.held)];
      offer = r.offer >= 0 ? offers_[r.offer] : 0;
      product = r.product;
    }
    records::UnsettledLineMark mark{line.order->id, offer, product, kind, {}};
    mark.neverDone = way == 3;
    auto marked = wh::mark_unsettled_line(conn(), 1, mark);
    ASSERT_TRUE(marked.has_value()) << marked.error().full_text();
    EXPECT_TRUE(marked->marked) << log_tail();
    // The mark acts on exactly its line.
    const auto answer = [&](bool& off_stock, bool& by_hand, bool& asked) {
      if (!line.undone) off_stock = !off_stock;
      if (way != 3) by_hand = true;
      asked = false;
    };
    if (line.unlinked >= 0) {
      auto& u = line.order->unlinked[static_cast<std::size_t>(line.unlinked)];
      answer(u.off_stock, u.by_hand, u.asked);
    } else {
      auto& r = line.order->held[static_cast<std::size_t>(line.held)];
      answer(r.off_stock, r.by_hand, r.asked);
    }
    ++hand_marks_;
  }

  // A catalogue import: new products from a file, every offer link gone;
  // the seller then links some offers to the new products again.
  void import_catalogue() {
    std::string catalog;
    std::vector<std::int64_t> stocks;
    for (int i = 0; i < kProducts; ++i) {
      stocks.push_back(pick(0, 20));
      catalog += fmt::format(R"({}{{"key":{},"name":"Import {}","sku":"I{}","ean":null,"quantity":{},)"
                             R"("lowStockThreshold":0,"syncStock":true}})",
                             i ? "," : "", i + 1, i, i, stocks.back());
    }
    const std::string file = fmt::format(
        R"({{"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{}],"yards":[]}})", catalog);
    note("import");
    ++imports_;
    // What each order on the ledger took off the products replaced now, as
    // the swap keeps it: per product, all its pieces through the one offer
    // of the order that links it now (however it was linked when they were
    // taken); through several, each offer's share (units times links) where
    // the shares add up; else without an offer. An offer kept from an
    // earlier import that links a set now tells nothing.
    for (auto& o : orders_) {
      if (o.ledger == Ledger::None) continue;
      std::map<int, std::int64_t> sold;  // offer -> units of the order
      for (const auto& [offer, q] : o.items) sold[offer] += q;
      const bool off_stock = o.ledger == Ledger::Applied;
      for (const auto& [p, q] : o.deduction) {
        if (!quantity_.contains(p)) continue;
        std::vector<ModelOrder::Replaced> via;
        std::int64_t told = 0;
        for (const auto& [offer, units] : sold) {
          const auto links = pieces(offer);
          const auto n = links.contains(p) ? links.at(p) : 0;
          if (n == 0) continue;
          // Named by the shape its pieces were taken in.
          via.push_back({offer, units * n, off_stock, !o.through_set.contains(p), p, false});
          told += units * n;
        }
        if (via.size() == 1) via[0].pieces = q;
        else if (via.empty() || told != q) via = {{-1, q, off_stock, false, p, false}};
        o.held.insert(o.held.end(), via.begin(), via.end());
      }
      o.deduction.clear();
      o.through_set.clear();
    }
    for (int i = 0; i < kOffers; ++i)
      if (!links_[i].empty()) import_unlinked_.insert(i);
    auto imported = wh::import_warehouse_backup(conn(), 1, dir_.path() / "warehouse-images",
                                                db::warehouse::BackupSource{-1, file}, file.size());
    ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
    products_.clear();
    quantity_.clear();
    first_.clear();
    reserved_.clear();
    sync_.clear();
    for (int i = 0; i < kProducts; ++i) {
      const auto id = scalar(fmt::format("SELECT id FROM warehouse_products WHERE owner_id = 1 AND sku = 'I{}'", i));
      products_.push_back(id);
      quantity_[id] = first_[id] = stocks[static_cast<std::size_t>(i)];
      reserved_[id] = 0;
      sync_[id] = true;
    }
    // The deliveries and their keys went with the old catalogue.
    deliveries_.clear();
    keys_.clear();
    for (int i = 0; i < kOffers; ++i) {
      links_[i].clear();
      dirty_[i] = true;
    }
    for (int i = 0; i < kOffers; ++i) {
      if (chance(75)) {
        links_[i] = random_bundle();
        auto saved = wh::save_warehouse_offer_products(conn(), 1, {offers_[i], links_[i]});
        ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
        linked(i);
      }
    }
    // A link may turn a product's sync off; the seller mostly turns it on
    // again, as after a link edit.
    if (chance(85)) db::testing::exec(conn(), "UPDATE warehouse_products SET sync_stock = 1");
    for (auto p : products_)
      sync_[p] = scalar(fmt::format("SELECT sync_stock FROM warehouse_products WHERE id = {}", p)) == 1;
  }

  // Retries every failed event with the marketplaces healthy and pushes
  // everything, then checks the marketplace.
  void drain() {
    note("drain");
    market_->failures.clear();
    for (;;) {
      auto event = scalar("SELECT coalesce(min(id), 0) FROM warehouse_events e WHERE offers_error > 0"
                          " AND EXISTS (SELECT 1 FROM warehouse_event_offers o WHERE o.event_id = e.id"
                          "   AND o.status = 'error' AND o.error <> 'err_warehouse_sync_disabled')");
      if (!event) break;
      auto progress = wh::retry_warehouse_event(conn(), 1, event);
      ASSERT_TRUE(progress.has_value()) << progress.error().full_text();
      auto pushed = push(event, {event}, true);
      ASSERT_TRUE(pushed.has_value()) << pushed.error().full_text();
    }
    auto pushed = push(std::nullopt, {}, true);
    ASSERT_TRUE(pushed.has_value()) << pushed.error().full_text();
    EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_event_offers WHERE status = 'pending'"), 0) << log_tail();
    check_marketplace();
  }

  // Once nothing is pending, no followed offer shows more than it can carry.
  // An offer whose last push failed is left out: the failure is reported and
  // waits for a retry.
  void check_marketplace() {
    if (scalar("SELECT count(*) FROM warehouse_event_offers WHERE status = 'pending'") != 0) return;
    for (int i = 0; i < kOffers; ++i) {
      bool synced = !dirty_[i];
      for (auto p : links_[i]) synced = synced && sync_[p];
      if (!synced) continue;
      if (scalar(fmt::format("SELECT count(*) FROM warehouse_event_offers WHERE offer_id = {} AND status = 'error'",
                             offers_[i])) != 0)
        continue;
      ++followed_checks_;
      EXPECT_LE(market_->shown[externals_[i]], capacity(i))
          << "offer " << externals_[i] << " shows stock that is gone" << log_tail();
    }
  }

  // --- Checks -----------------------------------------------------------------

  void check() {
    note_asked();
    for (auto p : products_) {
      EXPECT_EQ(scalar(fmt::format("SELECT quantity FROM warehouse_products WHERE id = {}", p)), quantity_[p])
          << "product " << p << log_tail();
      // The events chain from the first stock to the quantity.
      auto chain = text(fmt::format("SELECT coalesce(group_concat(stock_before || '>' || stock_after, ' '), '')"
                                    " FROM (SELECT * FROM warehouse_event_products WHERE product_id = {} ORDER BY event_id)",
                                    p));
      std::int64_t at = first_[p];
      std::istringstream steps(chain);
      std::string step;
      while (steps >> step) {
        const auto arrow = step.find('>');
        EXPECT_EQ(std::stoll(step.substr(0, arrow)), at) << "chain of product " << p << ": " << chain << log_tail();
        at = std::stoll(step.substr(arrow + 1));
      }
      EXPECT_EQ(at, quantity_[p]) << "chain of product " << p << log_tail();
    }
    // Counters against recounts.
    EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_events e WHERE"
                     " total <> (SELECT count(*) FROM warehouse_event_products p WHERE p.event_id = e.id)"
                     " OR offers_pending <> (SELECT count(*) FROM warehouse_event_offers o WHERE o.event_id = e.id AND o.status = 'pending')"
                     " OR offers_success <> (SELECT count(*) FROM warehouse_event_offers o WHERE o.event_id = e.id AND o.status = 'success')"
                     " OR offers_error <> (SELECT count(*) FROM warehouse_event_offers o WHERE o.event_id = e.id AND o.status = 'error')"
                     " OR done <> (SELECT count(*) FROM warehouse_event_products p WHERE p.event_id = e.id AND NOT EXISTS"
                     "   (SELECT 1 FROM warehouse_event_offers o WHERE o.event_id = e.id AND o.product_id = p.product_id"
                     "    AND o.status = 'pending'))"),
              0)
        << log_tail();
    // The ledger as the model has it: each order applied at most once.
    for (const auto& o : orders_) {
      auto state = text(fmt::format("SELECT coalesce((SELECT state FROM warehouse_order_stock_ledger WHERE order_id = {}),"
                                    " 'none')", o.id));
      const char* expected = o.ledger == Ledger::Applied ? "applied" : o.ledger == Ledger::Reversed ? "reversed" : "none";
      EXPECT_EQ(state, expected) << "order " << o.external << log_tail();
    }
    // The lines the seller is shown are the model's.
    {
      auto shown = wh::load_unlinked_orders(conn(), 1);
      ASSERT_TRUE(shown.has_value()) << shown.error().full_text();
      const auto model = listed();
      EXPECT_EQ(shown->total, model.orders) << "listed orders " << json::write_text(shown->orders) << log_tail();
      EXPECT_EQ(shown->pieces, model.not_taken) << "listed pieces not taken" << log_tail();
      EXPECT_EQ(shown->piecesNotGivenBack, model.not_given_back) << "listed pieces not given back" << log_tail();
    }
    // The queue's moves.
    std::map<std::int64_t, std::pair<std::string, std::int64_t>> now;
    auto rows = text("SELECT coalesce(group_concat(id || ':' || status || ':' || attempt, ' '), '') FROM warehouse_event_offers");
    std::istringstream list(rows);
    std::string row;
    while (list >> row) {
      const auto a = row.find(':');
      const auto b = row.find(':', a + 1);
      now[std::stoll(row.substr(0, a))] = {row.substr(a + 1, b - a - 1), std::stoll(row.substr(b + 1))};
    }
    for (const auto& [id, was] : queue_) {
      auto it = now.find(id);
      ASSERT_NE(it, now.end()) << "push row " << id << " vanished" << log_tail();
      const auto& [before, attempt_before] = was;
      const auto& [after, attempt_after] = it->second;
      // Within one step a retried row may also be pushed again.
      const auto retried = attempt_after - attempt_before;
      const bool allowed = retried == 0   ? before == after || (before == "pending" && after != "pending")
                           : retried == 1 ? before == "error"
                                          : false;
      EXPECT_TRUE(allowed) << "push row " << id << ": " << before << " -> " << after << log_tail();
    }
    for (const auto& [id, state] : now) {
      if (!queue_.contains(id)) {
        EXPECT_EQ(state.first, "pending") << "new push row " << id << log_tail();
      }
    }
    queue_ = std::move(now);
    // Capacity as the database computes it.
    for (int i = 0; i < kOffers; ++i)
      EXPECT_EQ(scalar(fmt::format("SELECT coalesce(" VESTRANO_OFFER_CAPACITY("1", "{}") ", -1)", offers_[i])),
                links_[i].empty() ? -1 : capacity(i))
          << "capacity of " << externals_[i] << log_tail();
  }

  void run(std::uint64_t seed, int steps) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    std::fprintf(stderr, "stock model: seed %llu, %d steps\n", static_cast<unsigned long long>(seed), steps);
    start(seed);
    for (int step = 0; step < steps && !HasFailure(); ++step) {
      // Every run meets one import halfway at least, with orders on the
      // ledger on both sides of it.
      if (step == steps / 2) {
        import_catalogue();
        check();
      }
      switch (pick(0, 15)) {
        case 0: case 1: accept(); break;
        case 2: correct(); break;
        case 3: revert(); break;
        case 4: set_stock(); break;
        case 5: case 6: place_order(); break;
        case 7: set_cancelled(true); break;
        case 8: set_cancelled(false); break;
        case 9: deliver_again(); break;
        case 10: case 11: ledger_run(); break;
        case 12: push_run(); break;
        case 13: chance(50) ? toggle_failure() : hand_fix(); break;
        case 14:
          if (chance(5)) import_catalogue();
          else chance(50) ? retry() : edit_links();
          break;
        default:
          if (chance(30)) set_mode(!mode_on_);
          else push_run();
          break;
      }
      check();
      check_marketplace();
      if (step % 50 == 49) {
        if (!mode_on_) set_mode(true);
        ledger_run();
        check();
        drain();
        check();
      }
    }
    if (HasFailure()) std::fprintf(stderr, "stock model: FAILED with seed %llu\n", static_cast<unsigned long long>(seed));
    std::fprintf(stderr, "stock model: %d marketplace checks of followed offers\n", followed_checks_);
    std::fprintf(stderr, "stock model: %d imports, %d offers' pieces settled through a link made after one\n", imports_,
                 settled_after_import_);
    std::fprintf(stderr, "stock model: %d lines set by the seller's hand and marked\n", hand_marks_);
    EXPECT_GT(followed_checks_, steps / 2) << "too few offers were followed to check the marketplace";
  }

  std::mt19937_64 rng_;
  std::vector<std::int64_t> products_;
  std::vector<std::int64_t> offers_;
  std::vector<std::string> externals_;
  std::vector<std::vector<std::int64_t>> links_;
  std::vector<bool> dirty_;
  std::map<std::int64_t, std::int64_t> quantity_, first_, reserved_;
  std::map<std::int64_t, bool> sync_;
  std::map<std::string, std::pair<records::DeliveryDraft, std::int64_t>> keys_;
  std::vector<ModelDelivery> deliveries_;
  std::vector<ModelOrder> orders_;
  std::map<std::int64_t, std::pair<std::string, std::int64_t>> queue_;
  std::vector<std::string> log_;
  std::int64_t checkpoint_ = 0;
  std::int64_t max_order_id_ = 0;
  int next_order_ = 1;
  bool mode_on_ = false;
  int crash_before_ = 0;
  int crash_after_ = 0;
  int followed_checks_ = 0;  // offers checked against the marketplace after a drain
  int imports_ = 0;
  int settled_after_import_ = 0;  // held pieces settled at a link made after an import
  int hand_marks_ = 0;            // listed lines the seller set by hand and marked
  std::set<int> import_unlinked_;  // offers an import left without a product, not linked since
};

// The marketplace sells an offer, a manual stock change then sets the offer
// before the orders sync has taken the sale off stock, and the ledger takes it
// off afterwards: the offer must be sent its lower capacity, although it fell
// by no more than the offer itself sold.
TEST_F(StockModel, AnOfferSetBeforeItsSaleWasTakenOffStockIsSentAgain) {
  auto a = product("A", 10);
  auto o = offer("O1");
  link(o, {a});
  ASSERT_TRUE(wh::save_warehouse_sync_mode(conn(), 1, records::StockSyncMode::OnOrders).has_value());
  market_->shown["O1"] = 10;
  db::testing::exec(conn(), fmt::format("INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status,"
                                        " courier_name, customer_name, customer_city, amount_minor) VALUES (1, {},"
                                        " 'Z1', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 minute'), 'to-ship', 'InPost',"
                                        " 'Anna', 'Kraków', 100)",
                                        allegro_));
  db::testing::exec(conn(), fmt::format("INSERT INTO order_items (order_id, offer_id, offer_name, quantity)"
                                        " VALUES ({}, 'O1', 'x', 2)", conn().last_insert_rowid()));
  market_->shown["O1"] = 8;  // the marketplace sold two
  event({{a, 1}}, true);      // a delivery of one: A 11
  ASSERT_TRUE(push().has_value());
  EXPECT_EQ(market_->shown["O1"], 11);
  ASSERT_TRUE(wh::apply_order_stock_sync(conn(), 1).has_value());  // A 9
  ASSERT_TRUE(push().has_value());
  EXPECT_EQ(market_->shown["O1"], 9);
}

class StockModelSeeds : public StockModel, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(StockModelSeeds, StockFollowsTheModelAndNoMarketplaceShowsStockThatIsGone) { run(GetParam(), 700); }

INSTANTIATE_TEST_SUITE_P(FixedSeeds, StockModelSeeds, ::testing::Values(1u, 2u, 3u, 2026u));

}  // namespace
}  // namespace vestrano::stock_sync
