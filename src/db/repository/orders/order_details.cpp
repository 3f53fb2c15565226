/*
 * Reads one order with its lines, history and parcels, changes its status, and supplies what
 * shipping it needs: the selling account, the matching courier accounts, the default parcel and
 * the tracking numbers. Most row mappers read through Columns, which walks the SELECT list from
 * left to right and holds back the first error until done(). The functions that write open their
 * own transaction and commit as the last step, so a failure on the way returns before the commit.
 * The courier list depends on the parsed carrier code: no code opens the full list, while one code
 * closes it completely.
 */
#include "db/repository/orders/order_details.hpp"

#include <charconv>
#include <limits>

#include "core/error_codes.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "db/step_label.hpp"

namespace vestrano::db::orders {

using records::OrderDetails;
using records::ShipmentStatus;

namespace {

AppError order_not_found() { return err::code_error(err::order_not_found); }

// Column readers by position; each failure ends the row.
struct Columns {
  explicit Columns(const Row& r) : row(r) {}
  const Row& row;
  // Position of the next column to read. Each reader moves it by one, even after a failure, so the
  // calls in a mapper must follow the SELECT list exactly. A column added to or moved in a query
  // needs the same change in its mapper, or the later fields take their neighbours' values.
  int next = 0;
  AppError error;
  bool ok = true;

  std::string text() {
    auto v = row.column_text(next++);
    if (!v) return failed(std::move(v.error())), std::string();
    return std::move(*v);
  }
  std::optional<std::string> optional_text() {
    auto v = row.column_optional_text(next++);
    if (!v) return failed(std::move(v.error())), std::nullopt;
    return std::move(*v);
  }
  std::int64_t integer() {
    auto v = row.column_i64(next++);
    if (!v) return failed(std::move(v.error())), 0;
    return *v;
  }
  template <class E>
  E decoded(std::string_view subject) {
    auto code = text();
    // After a failed read the text is only an empty placeholder; looking it up as a code would be
    // pointless, and the error to report is already held.
    if (!ok) return E{};
    if (auto value = json::enum_from_text<E>(code)) return *value;
    failed(AppError::message("nieznany " + std::string(subject) + " w bazie danych: " + code));
    return E{};
  }
  ShipmentStatus status() {
    auto code = text();
    if (!ok) return ShipmentStatus::Unpaid;
    auto value = parse_order_status_from_db(code);
    if (!value) return failed(std::move(value.error())), ShipmentStatus::Unpaid;
    return *value;
  }
  // Keeps the first error only. Later readers go on returning placeholders such as 0 or an empty
  // string, which never leave the mapper because done() checks `ok`.
  void failed(AppError e) {
    if (ok) error = std::move(e);
    ok = false;
  }
  // Every mapper has to end here: returning the record directly would pass placeholders on as if
  // they were stored values.
  template <class T>
  Result<T> done(T value) {
    if (!ok) return fail(std::move(error));
    return value;
  }
};

// The joins are inner ones, so an order without its order_details row, or with an account of
// another owner, gives no row and is reported as not found. The 32 columns are read by position in
// map_order_details_row.
constexpr std::string_view kHeader =
    "SELECT o.id, o.ordered_at, o.status, o.currency, o.customer_name, o.customer_email, a.platform, a.account, "
    "d.customer_phone, d.delivery_method, d.delivery_cost_minor, d.delivery_name, d.delivery_company, "
    "d.delivery_street, d.delivery_postal_code, d.delivery_city, d.delivery_country, d.pickup_point_id, "
    "d.pickup_point_label, d.payment_status, d.payment_method, d.paid_at, d.paid_amount_minor, d.transaction_id, "
    "d.invoice_company, d.invoice_tax_id, d.invoice_name, d.invoice_street, d.invoice_postal_code, d.invoice_city, "
    "d.invoice_country, d.buyer_message "
    "FROM orders o "
    "JOIN accounts a      ON a.id = o.account_id AND a.owner_id = o.owner_id "
    "JOIN order_details d ON d.order_id = o.id AND d.owner_id = o.owner_id "
    "WHERE o.id = ?1 AND o.owner_id = ?2";

// Depends on the order of its statements: each call on `c` takes the next column of kHeader.
// Values that are needed later, such as the currency, are therefore held in locals rather than
// read again.
Result<OrderDetails> map_order_details_row(const Row& row) {
  Columns c(row);
  OrderDetails d;
  d.id = std::to_string(c.integer());
  d.orderedAt = c.text();
  d.status = c.status();
  // One currency per order: the same code is attached to the delivery cost and to the paid amount,
  // which are stored as bare minor units.
  const std::string currency = c.text();
  d.customer.name = c.text();
  d.customer.email = c.optional_text();
  d.channel.platform = c.text();
  d.channel.account = c.text();
  d.customer.phone = c.optional_text();
  d.customer.deliveryMethod = c.text();
  d.deliveryCost = {c.integer(), currency};
  auto& delivery = d.customer.delivery;
  delivery.name = c.text();
  delivery.company = c.optional_text();
  delivery.street = c.text();
  delivery.postalCode = c.text();
  delivery.city = c.text();
  delivery.country = c.text();
  auto point_id = c.optional_text();
  auto point_label = c.optional_text();
  // A pickup point needs both its id and its label; with only one of them present the order shows
  // none.
  if (point_id && point_label) d.customer.pickupPoint = records::OrderPickupPoint{*point_id, *point_label};
  d.payment.status = c.decoded<records::OrderPaymentStatus>("status płatności");
  d.payment.method = c.text();
  d.payment.paidAt = c.optional_text();
  d.payment.paidAmount = {c.integer(), currency};
  d.payment.transactionId = c.optional_text();
  auto company = c.optional_text();
  auto tax_id = c.optional_text();
  auto invoice_name = c.optional_text();
  // The invoice name decides whether there is an invoice at all. A company or tax id stored
  // without a name is read, to keep the position right, and then dropped.
  if (invoice_name) {
    records::OrderInvoice invoice;
    invoice.company = company;
    invoice.taxId = tax_id;
    // The elements of a braced list are evaluated from left to right, so the four reads take
    // street, postal code, city and country in that order. Function arguments would not give this
    // guarantee.
    invoice.address = {*invoice_name, company, c.text(), c.text(), c.text(), c.text()};
    d.invoice = std::move(invoice);
  } else {
    // Steps over the four unread address columns. The name was column 26, so `next` goes from 27
    // to 31, where buyer_message stands; without the step the street would be read as the buyer's
    // message.
    c.next += 4;
  }
  d.buyerMessage = c.optional_text();
  return c.done(std::move(d));
}


// Both status changes call this inside their transaction, so that the decision and the update rest
// on the same stored value. The not-found error goes out without a label, the read and parse
// errors with one; callers pass them all on unchanged.
Result<ShipmentStatus> read_status(Connection& conn, std::int64_t owner, std::int64_t order_id) {
  auto code = query_optional_row(conn, "SELECT status FROM orders WHERE id = ?1 AND owner_id = ?2", {order_id, owner},
                                 [](const Row& row) { return row.column_text(0); });
  if (!code) return fail(labelled(std::move(code.error()), "odczyt statusu zamówienia"));
  if (!*code) return fail(order_not_found());
  auto status = parse_order_status_from_db(**code);
  if (!status) return fail(labelled(std::move(status.error()), "odczyt statusu zamówienia"));
  return *status;
}

// Gives a translation key, not a text to show. The switch has no default, so compilers that check
// enum switches can point out a new status; the empty result is reached only by a value outside
// the four cases.
std::string_view history_key(ShipmentStatus status) {
  switch (status) {
    case ShipmentStatus::Unpaid: return "orderDetails.history.events.markedUnpaid";
    case ShipmentStatus::ToShip: return "orderDetails.history.events.markedToShip";
    case ShipmentStatus::Shipped: return "orderDetails.history.events.markedShipped";
    case ShipmentStatus::Cancelled: return "orderDetails.history.events.markedCancelled";
  }
  return "";
}

// The time is UTC text with milliseconds and a fixed width, which lets the history query sort `at`
// as a string.
constexpr std::string_view kHistoryNow =
    "INSERT INTO order_history (order_id, owner_id, at, label_key) "
    "VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?3)";

}  // namespace

// Accepts an optional sign and decimal digits, nothing else: "+7" and "007" both give 7, while "",
// "-", " 7" and "7a" give nothing. A number outside the signed 64-bit range gives nothing too,
// instead of wrapping.
std::optional<std::int64_t> parse_order_id_text(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char ch : digits)
    if (ch < '0' || ch > '9') return std::nullopt;
  // The magnitude first, then the sign: the lowest 64-bit value has no
  // positive counterpart.
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // Only digits are left at this point, so the error that can still occur is a number too large
  // even for 64 unsigned bits, such as one of 21 digits without leading zeros.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr auto kHighest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > kHighest) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  // The negative side reaches one further than the positive: "-9223372036854775808" has magnitude
  // kHighest + 1 and is returned as the minimum directly, because casting it first and negating it
  // afterwards would not fit the type.
  if (magnitude > kHighest + 1) return std::nullopt;
  if (magnitude == kHighest + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

// Builds the record from four queries, the header first. The header settles whether the order
// exists for this owner; empty results of the other three are normal and leave empty lists.
Result<OrderDetails> load_order_details(Connection& conn, std::int64_t owner, std::int64_t order_id) {
  auto header = query_optional_row(conn, kHeader, {order_id, owner}, map_order_details_row, Caching::Cached);
  if (!header) return fail(labelled(std::move(header.error()), "odczyt szczegółów zamówienia"));
  if (!*header) return fail(order_not_found());
  OrderDetails details = std::move(**header);

  // This query has no owner condition of its own. It relies on the header read above having
  // already returned for an order that is not the owner's, so it must stay after that check.
  auto lines = query_row_list(
      conn,
      "SELECT offer_id, offer_name, img_url, offer_url, sku, quantity, unit_price_minor, currency FROM v_order_items "
      "WHERE order_id = ?1 ORDER BY id",
      {order_id},
      [](const Row& row) -> Result<records::OrderDetailsLine> {
        Columns c(row);
        records::OrderDetailsLine line;
        line.offerId = c.text();
        line.offerName = c.text();
        line.imgUrl = c.optional_text();
        line.offerUrl = c.optional_text();
        line.sku = c.optional_text();
        line.quantity = c.integer();
        line.unitPrice.amountMinor = c.integer();
        line.unitPrice.currency = c.text();
        return c.done(std::move(line));
      },
      Caching::Cached);
  if (!lines) return fail(labelled(std::move(lines.error()), "odczyt pozycji zamówienia"));
  details.lines = std::move(*lines);

  // Events written within the same millisecond share `at`; the id then keeps them in the order of
  // insertion.
  auto history = query_row_list(
      conn, "SELECT at, label_key, detail FROM order_history WHERE order_id = ?1 AND owner_id = ?2 ORDER BY at, id",
      {order_id, owner},
      [](const Row& row) -> Result<records::OrderHistoryEvent> {
        Columns c(row);
        records::OrderHistoryEvent event;
        event.at = c.text();
        event.labelKey = c.text();
        event.detail = c.optional_text();
        return c.done(std::move(event));
      },
      Caching::Cached);
  if (!history) return fail(labelled(std::move(history.error()), "odczyt historii zamówienia"));
  details.history = std::move(*history);

  // The order is by shipment first, then by position within it, with the shipment id separating
  // shipments created at the same time. The stage is already translated by the CASE when decoded()
  // reads it, so both 'sent' and the stored codes must be known to ParcelStage.
  auto parcels = query_row_list(
      conn,
      // A parcel registered through a carrier account is posted as far as the
      // seller is concerned: it reads "sent" here as in the shipments tab. The
      // stored stage stays 'created' until the courier takes it, so that it can
      // still join a courier pickup.
      "SELECT p.id, s.carrier, p.tracking_number, p.tracking_url, "
      "CASE WHEN p.stage = 'created' AND s.mode = 'carrier' THEN 'sent' ELSE p.stage END FROM shipments s "
      "JOIN shipment_parcels p ON p.shipment_id = s.id WHERE s.order_id = ?1 AND s.owner_id = ?2 "
      "ORDER BY s.created_at, s.id, p.position",
      {order_id, owner},
      [](const Row& row) -> Result<records::OrderParcel> {
        Columns c(row);
        records::OrderParcel parcel;
        parcel.id = std::to_string(c.integer());
        parcel.carrier = c.text();
        parcel.trackingNumber = c.text();
        parcel.trackingUrl = c.optional_text();
        parcel.stage = c.decoded<records::ParcelStage>("etap paczki");
        return c.done(std::move(parcel));
      },
      Caching::Cached);
  if (!parcels) return fail(labelled(std::move(parcels.error()), "odczyt przesyłek zamówienia"));
  details.parcels = std::move(*parcels);
  return details;
}

// Sets any status without looking at shipments or parcels; mark_order_shipped is the way with
// those conditions. The status and its history entry are committed together, so neither is stored
// without the other.
Status update_order_status_with_history(Connection& conn, std::int64_t owner, std::int64_t order_id,
                                        ShipmentStatus status) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(labelled(std::move(tx.error()), "transakcja zmiany statusu zamówienia"));
  auto stored = read_status(conn, owner, order_id);
  if (!stored) return fail(std::move(stored.error()));
  // Setting the status that is already stored succeeds without an update or a history entry, so a
  // repeated request leaves no duplicate event.
  if (*stored == status) return tx->commit();
  if (auto r = conn.execute("UPDATE orders SET status = ?3 WHERE id = ?1 AND owner_id = ?2",
                            {order_id, owner, code(status)});
      !r)
    return fail(labelled(std::move(r.error()), "zmiana statusu zamówienia"));
  if (auto r = conn.execute(kHistoryNow, {order_id, owner, history_key(status)}); !r)
    return fail(labelled(std::move(r.error()), "wpis w historii zamówienia"));
  if (auto r = tx->commit(); !r) return fail(labelled(std::move(r.error()), "zatwierdzenie zmiany statusu zamówienia"));
  return {};
}

// The comparison is exact, including case. An unknown code gives the same result as a missing one,
// and eligible_courier_integrations then treats the order as having no required carrier and offers
// its full list.
std::optional<RequiredShipmentCarrier> parse_required_shipment_carrier(const std::optional<std::string>& code) {
  static constexpr std::pair<std::string_view, RequiredShipmentCarrier> kCodes[] = {
      {"inpost_paczkomat", RequiredShipmentCarrier::InpostPaczkomat},
      {"inpost_kurier", RequiredShipmentCarrier::InpostKurier},
      {"dpd_classic", RequiredShipmentCarrier::DpdClassic},
      {"dpd_pickup", RequiredShipmentCarrier::DpdPickup},
      {"dhl_parcel", RequiredShipmentCarrier::DhlParcel},
      {"dhl_pop", RequiredShipmentCarrier::DhlPop},
      {"orlen_paczka", RequiredShipmentCarrier::OrlenPaczka},
      {"poczta_polska", RequiredShipmentCarrier::PocztaPolska},
      {"poczta_polska_punkt", RequiredShipmentCarrier::PocztaPolskaPunkt},
      {"gls_kurier", RequiredShipmentCarrier::GlsKurier},
      {"ups_standard", RequiredShipmentCarrier::UpsStandard},
      {"fedex_kurier", RequiredShipmentCarrier::FedexKurier},
      {"allegro_one", RequiredShipmentCarrier::AllegroOne},
  };
  if (!code) return std::nullopt;
  for (auto [text, value] : kCodes)
    if (*code == text) return value;
  return std::nullopt;
}

// Describes the account on which the order was sold, not the courier account that will send it. As
// in the header query, a missing order_details row counts as order not found. The carrier code is
// parsed here, so an unknown one arrives as no requirement.
Result<OrderShippingSource> read_order_shipping_source(Connection& conn, std::int64_t owner, std::int64_t order_id) {
  auto source = query_optional_row(
      conn,
      "SELECT o.account_id, a.platform, a.account, d.external_order_id, d.required_shipment_carrier, o.customer_email, "
      "a.integration_id FROM orders o JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id "
      "JOIN order_details d ON d.order_id = o.id AND d.owner_id = o.owner_id WHERE o.id = ?1 AND o.owner_id = ?2",
      {order_id, owner}, [](const Row& row) -> Result<OrderShippingSource> {
        Columns c(row);
        OrderShippingSource s;
        s.account_id = c.integer();
        s.platform = c.text();
        s.account = c.text();
        s.external_order_id = c.optional_text();
        s.required_shipment_carrier = parse_required_shipment_carrier(c.optional_text());
        s.customer_email = c.optional_text();
        s.integration_id = c.integer();
        return c.done(std::move(s));
      });
  if (!source) return fail(labelled(std::move(source.error()), "odczyt źródła nadania zamówienia"));
  if (!*source) return fail(order_not_found());
  return std::move(**source);
}

// Gives platform names in lower case, as the account query compares them with lower(platform). The
// returned views point at string literals, so they stay valid after the call.
std::vector<std::string_view> eligible_courier_integrations(const std::optional<RequiredShipmentCarrier>& carrier) {
  using R = RequiredShipmentCarrier;
  if (!carrier)
    return {"inpost", "inpost_shipx", "apaczka", "furgonetka", "dpd", "dhl_ecommerce",
            "orlen", "orlen_paczka", "poczta_polska", "gls", "ups", "fedex"};
  switch (*carrier) {
    case R::InpostPaczkomat:
    case R::InpostKurier: return {"inpost", "inpost_shipx", "furgonetka"};
    case R::DpdClassic:
    case R::DpdPickup: return {"dpd", "apaczka", "furgonetka"};
    case R::DhlParcel:
    case R::DhlPop: return {"dhl_ecommerce", "apaczka", "furgonetka"};
    case R::OrlenPaczka: return {"orlen", "orlen_paczka", "apaczka", "furgonetka"};
    case R::PocztaPolska:
    case R::PocztaPolskaPunkt: return {"poczta_polska", "apaczka", "furgonetka"};
    case R::GlsKurier: return {"gls", "apaczka", "furgonetka"};
    case R::UpsStandard: return {"ups", "apaczka", "furgonetka"};
    case R::FedexKurier: return {"fedex", "apaczka", "furgonetka"};
    // An empty list here means that no courier account fits, which is the opposite of a missing
    // carrier: that one yields all twelve names.
    case R::AllegroOne: return {};
  }
  return {};
}

// Narrows the owner's connected accounts to the platforms that can serve the carrier. Accounts
// with a disconnected_at are left out. The rows come sorted by platform and account name, not in
// the preference order of the names.
Result<std::vector<CourierIntegrationAccount>> list_courier_integration_accounts(
    Connection& conn, std::int64_t owner, const std::optional<RequiredShipmentCarrier>& carrier) {
  const auto names = eligible_courier_integrations(carrier);
  // For a carrier without integrations the answer is known, so the database is not asked.
  if (names.empty()) return std::vector<CourierIntegrationAccount>();
  // The names travel as one JSON list parameter.
  std::string list = "[";
  // For GlsKurier this builds ["gls","apaczka","furgonetka"]. Nothing is escaped, which holds only
  // while the names are the fixed literals above, without quotes or backslashes. One parameter
  // keeps the SQL text the same for any number of names.
  for (std::size_t i = 0; i < names.size(); ++i) list += (i ? ",\"" : "\"") + std::string(names[i]) + "\"";
  list += "]";
  auto rows = query_row_list(
      conn,
      "SELECT id, platform, account, integration_id FROM accounts WHERE owner_id = ?1 AND disconnected_at IS NULL "
      "AND lower(platform) IN (SELECT value FROM json_each(?2)) ORDER BY platform, account, id",
      {owner, list}, [](const Row& row) -> Result<CourierIntegrationAccount> {
        Columns c(row);
        CourierIntegrationAccount a;
        a.id = c.integer();
        a.platform = c.text();
        a.account = c.text();
        a.integration_id = c.integer();
        return c.done(std::move(a));
      });
  if (!rows) return fail(labelled(std::move(rows.error()), "odczyt integracji kurierskich"));
  return rows;
}

// An owner without a default preset is no error: the result is then a value-initialised
// DefaultParcel.
Result<DefaultParcel> read_default_parcel_preset(Connection& conn, std::int64_t owner) {
  auto row = query_optional_row(conn,
                                "SELECT weight, length, width, height FROM parcel_presets "
                                "WHERE owner_id = ?1 AND is_default = 1",
                                {owner}, [](const Row& row) -> Result<DefaultParcel> {
                                  DefaultParcel p;
                                  // The pointers must stand in the order of the SELECT list:
                                  // weight, length, width, height. All four are doubles, so a swap
                                  // would compile and silently exchange the measures.
                                  double* out[] = {&p.weight, &p.length, &p.width, &p.height};
                                  for (int i = 0; i < 4; ++i) {
                                    auto v = row.column_f64(i);
                                    if (!v) return fail(std::move(v.error()));
                                    *out[i] = *v;
                                  }
                                  return p;
                                });
  if (!row) return fail(labelled(std::move(row.error()), "odczyt domyślnego szablonu paczki"));
  return row->value_or(DefaultParcel{});
}

// Gives rows only once the order itself is 'shipped'; before that the list is empty, as it is for
// a foreign order. The account and platform are those of the shipment, not of the order, and only
// 'allegro' and 'erli' qualify. The external id belongs to the shipment, so parcels of one
// shipment repeat it.
Result<std::vector<ShippedOrderParcel>> list_shipped_order_parcels(Connection& conn, std::int64_t owner,
                                                                   std::int64_t order_id) {
  return query_row_list(
      conn,
      "SELECT p.id, p.tracking_number, s.external_id, s.account_id, a.platform FROM shipment_parcels p "
      "JOIN shipments s ON s.id = p.shipment_id JOIN accounts a ON a.id = s.account_id AND a.owner_id = s.owner_id "
      "JOIN orders o ON o.id = s.order_id AND o.owner_id = s.owner_id "
      "WHERE o.id = ?1 AND o.owner_id = ?2 AND o.status = 'shipped' AND a.platform IN ('allegro', 'erli') "
      "ORDER BY p.id",
      {order_id, owner}, [](const Row& row) -> Result<ShippedOrderParcel> {
        Columns c(row);
        ShippedOrderParcel p;
        p.parcel_id = c.integer();
        p.tracking_number = c.text();
        p.external_id = c.optional_text();
        p.account_id = c.integer();
        p.platform = c.text();
        return c.done(std::move(p));
      });
}

// Leaves out cancelled shipments and parcels that have no number yet. Unlike
// list_shipped_order_parcels it asks neither for the order's status nor for a platform, so it also
// answers before the order is marked as shipped.
Result<std::vector<OrderTrackingNumber>> list_order_tracking_numbers(Connection& conn, std::int64_t owner,
                                                                     std::int64_t order_id) {
  return query_row_list(
      conn,
      "SELECT p.tracking_number, s.carrier FROM shipment_parcels p JOIN shipments s ON s.id = p.shipment_id "
      "WHERE s.order_id = ?1 AND s.owner_id = ?2 AND s.status <> 'cancelled' AND p.tracking_number <> '' "
      "ORDER BY s.id, p.position",
      {order_id, owner}, [](const Row& row) -> Result<OrderTrackingNumber> {
        Columns c(row);
        OrderTrackingNumber t;
        t.tracking_number = c.text();
        t.carrier = c.text();
        return c.done(std::move(t));
      });
}

// Can be called again with the same list: known tracking numbers are skipped, and the result
// counts only the shipments added by this call. All additions and the order's flag are committed
// together, so a failure at the third shipment does not commit the first two.
Result<std::uint64_t> record_order_shipment(Connection& conn, std::int64_t owner, std::int64_t order_id,
                                            std::int64_t account_id, const std::vector<PlatformShipment>& shipments) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(labelled(std::move(tx.error()), "transakcja przesyłek z platformy"));
  std::uint64_t inserted = 0;
  for (const auto& shipment : shipments) {
    // Asked anew for each shipment, inside the transaction, so it also sees the rows this loop has
    // just inserted. With the numbers A, A, B for a new order, the second A is skipped and the
    // result is 2. The check is limited to this order; the same number on another order does not
    // count.
    auto known = query_one_row(
        conn,
        "SELECT EXISTS (SELECT 1 FROM shipments s JOIN shipment_parcels p ON p.shipment_id = s.id "
        "WHERE s.order_id = ?1 AND s.owner_id = ?2 AND p.tracking_number = ?3)",
        {order_id, owner, shipment.tracking_number}, [](const Row& row) { return row.column_bool(0); });
    if (!known) return fail(labelled(std::move(known.error()), "sprawdzenie numeru przesyłki"));
    if (*known) continue;
    auto id = query_one_row(
        conn,
        "INSERT INTO shipments (owner_id, order_id, mode, account_id, carrier, service_name, cancellable, "
        "pickup_available) VALUES (?1, ?2, 'carrier', ?3, ?4, ?5, 0, 0) RETURNING id",
        {owner, order_id, account_id, shipment.carrier, shipment.service_name},
        [](const Row& row) { return row.column_i64(0); });
    if (!id) return fail(labelled(std::move(id.error()), "zapis przesyłki z platformy"));
    // Each platform shipment becomes a shipment with a single parcel at position 0. It starts as
    // 'sent', so it never passes through 'created'.
    if (auto r = conn.execute("INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage) "
                              "VALUES (?1, 0, ?2, 'sent')",
                              {*id, shipment.tracking_number});
        !r)
      return fail(labelled(std::move(r.error()), "zapis paczki z platformy"));
    ++inserted;
  }
  // The flag is touched only when something was added; the order's status stays as it is and no
  // history entry is written.
  if (inserted > 0) {
    if (auto r = conn.execute("UPDATE orders SET has_shipping = 1 WHERE id = ?1 AND owner_id = ?2", {order_id, owner});
        !r)
      return fail(labelled(std::move(r.error()), "oznaczenie zamówienia jako nadanego"));
  }
  if (auto r = tx->commit(); !r) return fail(labelled(std::move(r.error()), "zatwierdzenie przesyłek z platformy"));
  return inserted;
}

// The conditions are checked in a fixed order: an order already shipped succeeds, a cancelled one
// is refused, and one without a shipment is refused. Only then are the order, its manual parcels
// and the history changed, in one transaction.
Status mark_order_shipped(Connection& conn, std::int64_t owner, std::int64_t order_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(labelled(std::move(tx.error()), "transakcja oznaczenia zamówienia"));
  auto status = read_status(conn, owner, order_id);
  if (!status) return fail(std::move(status.error()));
  // Comes before the shipment check, so an order already marked as shipped succeeds even when it
  // has no shipment row.
  if (*status == ShipmentStatus::Shipped) return tx->commit();
  if (*status == ShipmentStatus::Cancelled) return fail(err::code_error(err::order_cancelled));
  auto has_shipment = query_one_row(
      conn, "SELECT EXISTS (SELECT 1 FROM shipments WHERE order_id = ?1 AND owner_id = ?2)", {order_id, owner},
      [](const Row& row) { return row.column_bool(0); });
  if (!has_shipment) return fail(labelled(std::move(has_shipment.error()), "odczyt przesyłek zamówienia"));
  if (!*has_shipment) return fail(err::code_error(err::order_no_parcels));
  if (auto r = conn.execute("UPDATE orders SET status = 'shipped', has_shipping = 1 WHERE id = ?1 AND owner_id = ?2",
                            {order_id, owner});
      !r)
    return fail(labelled(std::move(r.error()), "oznaczenie zamówienia jako wysłanego"));
  // Moves only manual parcels that are still 'created'; those at a later stage are not set back.
  // Carrier parcels keep their stored stage, since the courier pickup depends on it, and
  // load_order_details shows them as sent anyway.
  if (auto r = conn.execute("UPDATE shipment_parcels SET stage = 'sent' WHERE stage = 'created' AND shipment_id IN "
                            "(SELECT id FROM shipments WHERE order_id = ?1 AND owner_id = ?2 AND mode = 'manual')",
                            {order_id, owner});
      !r)
    return fail(labelled(std::move(r.error()), "oznaczenie ręcznych paczek jako wysłanych"));
  // The same key that history_key gives for Shipped; both places have to change together, or the
  // two ways of shipping an order would leave different events.
  if (auto r = conn.execute(kHistoryNow, {order_id, owner, "orderDetails.history.events.markedShipped"}); !r)
    return fail(labelled(std::move(r.error()), "wpis w historii zamówienia"));
  if (auto r = tx->commit(); !r) return fail(labelled(std::move(r.error()), "zatwierdzenie oznaczenia zamówienia"));
  return {};
}

}  // namespace vestrano::db::orders
