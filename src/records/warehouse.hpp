#pragma once
// The warehouse records: the catalogue rows, offer links and bundles, stock
// events and their offer pushes, deliveries, the stock sync mode and its
// checkpoint, and the inputs of the warehouse commands.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "core/search_text.hpp"
#include "records/event_records.hpp"

namespace vestrano::records {

// The status of a stock event, derived by the database from its pushes.
using EventStatus = WarehouseEventStatus;

enum class EventType { Delivery, Correction, Revert, ReturnRestock, StockSync };
JSON_ENUM(EventType, (Delivery, "delivery"), (Correction, "correction"), (Revert, "revert"),
          (ReturnRestock, "returnRestock"), (StockSync, "stockSync"))

enum class OfferPushStatus { Pending, Success, Error };
JSON_ENUM(OfferPushStatus, (Pending, "pending"), (Success, "success"), (Error, "error"))

enum class EventStatusFilter { All, Running, Success, Partial, Error };
JSON_ENUM(EventStatusFilter, (All, "all"), (Running, "running"), (Success, "success"), (Partial, "partial"),
          (Error, "error"))

enum class EventSort { Newest, Oldest };
JSON_ENUM(EventSort, (Newest, "newest"), (Oldest, "oldest"))

enum class DeliverySort { Newest, Oldest };
JSON_ENUM(DeliverySort, (Newest, "newest"), (Oldest, "oldest"))

enum class DeliveryStatus { Draft, Received, Reverted, Corrected };
JSON_ENUM(DeliveryStatus, (Draft, "draft"), (Received, "received"), (Reverted, "reverted"),
          (Corrected, "corrected"))

// The tab of the deliveries list: "canceled" holds the reverted deliveries,
// "received" the received and corrected ones.
enum class DeliveryStatusFilter { Draft, Canceled, Received };
JSON_ENUM(DeliveryStatusFilter, (Draft, "draft"), (Canceled, "canceled"), (Received, "received"))

enum class StockFilter { All, Low, Out, Available, Error };
JSON_ENUM(StockFilter, (All, "all"), (Low, "low"), (Out, "out"), (Available, "available"), (Error, "error"))

// The owner's choice of how stock follows the orders; "off" when none is stored.
enum class StockSyncMode { Off, OnOrders, Every10m, Every15m, Every30m, Every1h, Daily };
JSON_ENUM(StockSyncMode, (Off, "off"), (OnOrders, "onOrders"), (Every10m, "10m"), (Every15m, "15m"),
          (Every30m, "30m"), (Every1h, "1h"), (Daily, "daily"))

// The order stock ledger's checkpoint, stored as compact JSON.
struct OrderStockCheckpoint {
  std::int64_t lastOrderId = 0;
  std::string lastSyncedAt;
  friend bool operator==(const OrderStockCheckpoint&, const OrderStockCheckpoint&) = default;
};
JSON_RECORD(OrderStockCheckpoint, lastOrderId, lastSyncedAt)

struct ProductBrief {
  std::int64_t id = 0;
  std::string name;
  std::string sku;
  std::optional<std::string> ean;
  std::optional<std::string> thumbnailUrl;
  friend bool operator==(const ProductBrief&, const ProductBrief&) = default;
};
JSON_RECORD(ProductBrief, id, name, sku, ean, thumbnailUrl)

// An offer linked to a product, listed once however many pieces it holds.
struct LinkedOffer {
  std::int64_t offerId = 0;
  ShipmentChannel channel;
  std::int64_t quantity = 0;
  Money price;
  std::optional<std::string> url;
  friend bool operator==(const LinkedOffer&, const LinkedOffer&) = default;
};
JSON_RECORD(LinkedOffer, offerId, channel, quantity, price, url)

// One catalogue row; the front end derives the available quantity.
struct WarehouseProduct {
  std::int64_t id = 0;
  std::string name;
  std::string sku;
  std::optional<std::string> ean;
  std::optional<std::string> thumbnailUrl;
  std::int64_t quantity = 0;
  std::int64_t reserved = 0;
  std::int64_t lowStockThreshold = 0;
  bool syncStock = false;
  std::string changedAt;
  std::vector<LinkedOffer> offers;
  std::vector<std::string> placeIds;
  std::map<std::string, std::int64_t> placeLevels;
  friend bool operator==(const WarehouseProduct&, const WarehouseProduct&) = default;
};
JSON_RECORD(WarehouseProduct, id, name, sku, ean, thumbnailUrl, quantity, reserved, lowStockThreshold, syncStock,
            changedAt, offers, placeIds, placeLevels)

struct WarehouseProductsPage {
  std::vector<WarehouseProduct> rows;
  std::uint64_t total = 0;
};
JSON_RECORD(WarehouseProductsPage, rows, total)

struct ProductBriefsPage {
  std::vector<ProductBrief> rows;
  std::uint64_t total = 0;
};
JSON_RECORD(ProductBriefsPage, rows, total)

struct ProductOffers {
  std::int64_t productId = 0;
  std::vector<LinkedOffer> offers;
};
JSON_RECORD(ProductOffers, productId, offers)

struct GetWarehouseProductsParams {
  SearchText search;
  StockFilter stock = StockFilter::All;
  std::uint32_t pageIndex = 0;
  std::uint32_t pageSize = 0;
};
JSON_RECORD(GetWarehouseProductsParams, search, stock, pageIndex, pageSize)

struct SearchProductsParams {
  SearchText search;
  std::uint32_t pageSize = 0;
  std::uint32_t pageIndex = 0;
};
JSON_RECORD(SearchProductsParams, search, pageSize, pageIndex)

struct DeleteProductIds {
  std::vector<std::int64_t> productIds;
};
JSON_RECORD_NAMED(DeleteProductIds, "struct variant DeleteProductsSelection::Ids", productIds)
struct DeleteProductFilter {
  SearchText search;
  // Here the filter may also be given by its position (0 "all" … 4 "error").
  json::EnumOrIndex<StockFilter> stock = StockFilter::All;
  std::vector<std::int64_t> excludeProductIds;
};
JSON_RECORD_NAMED(DeleteProductFilter, "struct variant DeleteProductsSelection::Filter", search, stock,
                  excludeProductIds)
using DeleteProductsSelection = std::variant<DeleteProductIds, DeleteProductFilter>;
JSON_TAGGED_UNION(DeleteProductsSelection, "kind", "ids", "filter")

struct NewProductInput {
  std::string name;
  std::string sku;
  std::optional<std::string> ean;
  std::int64_t quantity = 0;
  std::optional<std::string> photo;
};
JSON_RECORD(NewProductInput, name, sku, ean, quantity, photo)

// The composition of one offer: a product id listed n times is n pieces.
struct OfferBundle {
  std::int64_t offerId = 0;
  std::vector<std::int64_t> productIds;
  friend bool operator==(const OfferBundle&, const OfferBundle&) = default;
};
JSON_RECORD(OfferBundle, offerId, productIds)

// One offer as the linking screens show it.
struct OfferCandidate {
  std::int64_t offerId = 0;
  std::string title;
  std::optional<std::string> thumbnailUrl;
  ShipmentChannel channel;
  Money price;
  std::int64_t quantity = 0;
  std::optional<std::string> ean;
  std::optional<std::string> sku;
  std::optional<std::string> url;
  std::vector<ProductBrief> linkedProducts;
  std::optional<ProductBrief> eanProduct;
  friend bool operator==(const OfferCandidate&, const OfferCandidate&) = default;
};
JSON_RECORD(OfferCandidate, offerId, title, thumbnailUrl, channel, price, quantity, ean, sku, url, linkedProducts,
            eanProduct)

struct GetOfferCandidatesParams {
  SearchText search;
  std::uint32_t pageSize = 0;
  std::uint32_t pageIndex = 0;
  std::vector<ShipmentChannel> channels;
  std::optional<std::string> ean;
  std::vector<std::int64_t> excludeOfferIds;
};
JSON_RECORD(GetOfferCandidatesParams, search, pageSize, pageIndex, channels, ean, excludeOfferIds)

struct OfferCandidatesPage {
  std::vector<OfferCandidate> rows;
  std::uint64_t total = 0;
  std::uint64_t freeTotal = 0;
};
JSON_RECORD(OfferCandidatesPage, rows, total, freeTotal)

struct ImportOfferIds {
  std::vector<std::int64_t> offerIds;
};
JSON_RECORD_NAMED(ImportOfferIds, "struct variant ImportOffersSelection::Ids", offerIds)
struct ImportOfferFilter {
  SearchText search;
  std::vector<std::int64_t> excludeOfferIds;
  std::vector<ShipmentChannel> channels;
};
JSON_RECORD_NAMED(ImportOfferFilter, "struct variant ImportOffersSelection::Filter", search, excludeOfferIds,
                  channels)
using ImportOffersSelection = std::variant<ImportOfferIds, ImportOfferFilter>;
JSON_TAGGED_UNION(ImportOffersSelection, "kind", "ids", "filter")

struct ProductSettingsInput {
  std::int64_t reserved = 0;
  std::int64_t lowStockThreshold = 0;
  bool syncStock = false;
  std::vector<std::int64_t> offerIds;
  std::vector<std::string> placeIds;
  std::optional<std::int64_t> stockQuantity;
  std::vector<OfferBundle> bundles;
};
JSON_RECORD(ProductSettingsInput, reserved, lowStockThreshold, syncStock, offerIds, placeIds, stockQuantity,
            bundles)

struct UpdateWarehouseProductInput {
  std::string name;
  std::string sku;
  std::optional<std::string> ean;
  std::int64_t quantity = 0;
  std::int64_t baseQuantity = 0;
  std::optional<std::string> photo;
  bool removePhoto = false;
  ProductSettingsInput settings;
};
JSON_RECORD(UpdateWarehouseProductInput, name, sku, ean, quantity, baseQuantity, photo, removePhoto, settings)

// One offer push of a stock event, as the event details show it.
struct OfferPush {
  std::int64_t offerId = 0;
  ShipmentChannel channel;
  std::int64_t quantity = 0;
  OfferPushStatus status = OfferPushStatus::Pending;
  std::optional<std::string> error;
  friend bool operator==(const OfferPush&, const OfferPush&) = default;
};
JSON_RECORD(OfferPush, offerId, channel, quantity, status, error)

struct ProductChange {
  std::int64_t productId = 0;
  std::string name;
  std::string sku;
  std::int64_t stockBefore = 0;
  std::int64_t stockAfter = 0;
  std::vector<OfferPush> offers;
  friend bool operator==(const ProductChange&, const ProductChange&) = default;
};
JSON_RECORD(ProductChange, productId, name, sku, stockBefore, stockAfter, offers)

struct WarehouseEvent {
  std::int64_t id = 0;
  std::string at;
  EventType type = EventType::Delivery;
  EventStatus status = EventStatus::Running;
  std::vector<ProductChange> changes;
};
JSON_RECORD(WarehouseEvent, id, at, type, status, changes)

struct WarehouseEventRow {
  std::int64_t id = 0;
  std::string at;
  EventType type = EventType::Delivery;
  EventStatus status = EventStatus::Running;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  friend bool operator==(const WarehouseEventRow&, const WarehouseEventRow&) = default;
};
JSON_RECORD(WarehouseEventRow, id, at, type, status, total, done)

struct WarehouseEventsPage {
  std::vector<WarehouseEventRow> rows;
  std::uint64_t total = 0;
};
JSON_RECORD(WarehouseEventsPage, rows, total)

// Which way a line of such an order leaves the stock wrong: its pieces were
// not taken off (the stock shows them still), or, for an order cancelled
// after the import replaced what it took, not given back. A line the seller
// was asked to set by hand and did not mark, whose order's later change
// undid what was asked, says what the seller's hand must undo if it set the
// stock: the order was cancelled (pieces taken off by hand go back), or its
// cancellation was undone (pieces given back by hand are taken off again).
// A line the seller's hand set, or was asked to set, follows its order's
// items: where they changed since, a marked line says that the stock set by
// hand is for the pieces before (`editedAfterMark`), and an asked one says
// what a hand that did as asked must correct (`editedByOrder`); both with
// the pieces before and now.
enum class UnsettledKind { NotTaken, NotGivenBack, UndoneByCancel, UndoneByRestore, EditedByOrder, EditedAfterMark };
JSON_ENUM(UnsettledKind, (NotTaken, "notTaken"), (NotGivenBack, "notGivenBack"), (UndoneByCancel, "undoneByCancel"),
          (UndoneByRestore, "undoneByRestore"), (EditedByOrder, "editedByOrder"), (EditedAfterMark, "editedAfterMark"))

// Why such a line could not be settled: its offer links no product (or,
// for pieces taken before an import, no single product now); its offer
// linked a set of products at the import, so which product stands for the
// one taken cannot be told; or no offer of the order linked the taken
// product any more at the import (unlinked or moved to another product);
// or the offer that linked it alone at the import links several now; or
// the offers it was taken through link different products now; or its
// product was deleted; or an earlier version kept it in units of the
// offer, so its pieces per product cannot be told; or the seller marked it
// as set by hand before, so it is the seller's to set again; or the
// pieces kept for it are no count an order can take, or its stock would
// leave the range of whole numbers (a row a restored file held, say).
enum class UnsettledReason { Unlinked, Set, Moved, Several, Split, Deleted, OfferUnits, Marked, Range };
JSON_ENUM(UnsettledReason, (Unlinked, "unlinked"), (Set, "set"), (Moved, "moved"), (Several, "several"),
          (Split, "split"), (Deleted, "deleted"), (OfferUnits, "offerUnits"), (Marked, "marked"), (Range, "range"))

// Who moves a line's pieces: the program, at the write that links its
// offers to the one product that stands for the one taken, or the seller
// by hand (who marks the line once it is set).
enum class UnsettledWay { Program, Hand };
JSON_ENUM(UnsettledWay, (Program, "program"), (Hand, "hand"))

// A product whose stock such a line leaves wrong, as the order's offer
// linked it (its name and SKU), with the pieces.
struct UnsettledProduct {
  std::string name;
  std::string sku;
  std::int64_t pieces = 0;
  friend bool operator==(const UnsettledProduct&, const UnsettledProduct&) = default;
};
JSON_RECORD(UnsettledProduct, name, sku, pieces)

// An order whose stock the ledger could not settle because a warehouse
// import replaced what it took or left an offer of it without a product:
// the offers' titles as the order names them (the product's name where no
// offer can be told), with their pieces (in offer units for 'offerUnits'),
// which way each is owed, why, who moves it and the products it names
// (none where they cannot be told). `offerId` and `productId` name the
// line for its mark. A line its order's edit changed (the two edited
// kinds) holds the order's pieces now, the pieces the stock was set or asked
// for `before`, and its products with the pieces each must move.
struct UnlinkedOrderLine {
  std::string name;
  std::int64_t quantity = 0;
  UnsettledKind kind = UnsettledKind::NotTaken;
  UnsettledReason reason = UnsettledReason::Unlinked;
  UnsettledWay way = UnsettledWay::Hand;
  std::int64_t offerId = 0;
  std::int64_t productId = 0;
  std::vector<UnsettledProduct> products;
  json::Opt<std::int64_t, json::OmitNone> before;
  friend bool operator==(const UnlinkedOrderLine&, const UnlinkedOrderLine&) = default;
};
JSON_RECORD(UnlinkedOrderLine, name, quantity, kind, reason, way, offerId, productId, products, before)

// The line the seller marks as set by hand, by its order, offer and
// product, with the way it was listed (a line whose order changed since is
// another line, and is not marked). On a line whose order undid what the
// seller was asked to do, `neverDone` says the seller never set that stock
// by hand (without it, the seller set it and set it back). `quantity` is the
// line's pieces as shown: a line whose pieces changed since is another line
// (a mark records the pieces the hand now holds).
struct UnsettledLineMark {
  std::int64_t orderId = 0;
  std::int64_t offerId = 0;
  std::int64_t productId = 0;
  UnsettledKind kind = UnsettledKind::NotTaken;
  json::Def<bool, json::OmitFalse> neverDone;
  json::Opt<std::int64_t, json::OmitNone> quantity;
  friend bool operator==(const UnsettledLineMark&, const UnsettledLineMark&) = default;
};
JSON_RECORD(UnsettledLineMark, orderId, offerId, productId, kind, neverDone, quantity)

// What the program moved of a line it settled at a link: the product that
// stands for the one taken (name and SKU), the pieces, whether they went
// back onto its stock (else they were taken off), and the event.
struct SettledLine {
  std::int64_t eventId = 0;
  std::string name;
  std::string sku;
  std::int64_t pieces = 0;
  bool givenBack = false;
  friend bool operator==(const SettledLine&, const SettledLine&) = default;
};
JSON_RECORD(SettledLine, eventId, name, sku, pieces, givenBack)

// The answer to a mark: whether the line was marked; when it was not and
// the program had settled that line meanwhile, what it moved (a seller
// who set that stock by hand too has counted it twice).
struct UnsettledMarkAnswer {
  bool marked = false;
  json::Opt<SettledLine> settled;
  friend bool operator==(const UnsettledMarkAnswer&, const UnsettledMarkAnswer&) = default;
};
JSON_RECORD(UnsettledMarkAnswer, marked, settled)

struct UnlinkedOrder {
  std::int64_t orderId = 0;
  json::Opt<std::string> externalId;
  std::string orderedAt;
  std::string platform;
  std::string account;
  std::vector<UnlinkedOrderLine> lines;
  friend bool operator==(const UnlinkedOrder&, const UnlinkedOrder&) = default;
};
JSON_RECORD(UnlinkedOrder, orderId, externalId, orderedAt, platform, account, lines)

// Those orders counted (`total`; `pieces` not taken off stock,
// `piecesNotGivenBack` not given back), the newest of them (up to a bound;
// the rest are read page by page), and how many offers the imports left
// unlinked are still so.
// What the owner's last catalogue import left of it, still so: the offers
// it left without a product, the orders that took nothing through them,
// and the orders whose cancellation (or its undo) could not be settled on
// what it replaced. Zeros when there was no import.
struct ImportLeftUnsettled {
  std::uint64_t offersUnlinked = 0;
  std::uint64_t ordersNotTaken = 0;
  std::uint64_t ordersNotGivenBack = 0;
  friend bool operator==(const ImportLeftUnsettled&, const ImportLeftUnsettled&) = default;
};
JSON_RECORD(ImportLeftUnsettled, offersUnlinked, ordersNotTaken, ordersNotGivenBack)

struct UnlinkedOrders {
  std::uint64_t total = 0;
  std::uint64_t pieces = 0;
  std::uint64_t piecesNotGivenBack = 0;
  std::uint64_t offersUnlinked = 0;
  std::vector<UnlinkedOrder> orders;
  ImportLeftUnsettled lastImport;
  friend bool operator==(const UnlinkedOrders&, const UnlinkedOrders&) = default;
};
JSON_RECORD(UnlinkedOrders, total, pieces, piecesNotGivenBack, offersUnlinked, orders, lastImport)

// A page of one of the lists of what an import left unlinked.
struct UnlinkedListParams {
  std::uint32_t pageIndex = 0;
  std::uint32_t pageSize = 0;
};
JSON_RECORD(UnlinkedListParams, pageIndex, pageSize)

// An offer a catalogue import left without a product, still so: "Importuj z
// ofert" links it again by its EAN.
struct ImportUnlinkedOffer {
  std::int64_t offerId = 0;
  std::string title;
  json::Opt<std::string> externalId;
  json::Opt<std::string> ean;
  std::string platform;
  std::string account;
  std::string importedAt;
  friend bool operator==(const ImportUnlinkedOffer&, const ImportUnlinkedOffer&) = default;
};
JSON_RECORD(ImportUnlinkedOffer, offerId, title, externalId, ean, platform, account, importedAt)

// A page of those offers, by title.
struct ImportUnlinkedOffersPage {
  std::vector<ImportUnlinkedOffer> rows;
  std::uint64_t total = 0;
  friend bool operator==(const ImportUnlinkedOffersPage&, const ImportUnlinkedOffersPage&) = default;
};
JSON_RECORD(ImportUnlinkedOffersPage, rows, total)

// A page of those orders, the newest first.
struct UnlinkedOrdersPage {
  std::vector<UnlinkedOrder> rows;
  std::uint64_t total = 0;
  friend bool operator==(const UnlinkedOrdersPage&, const UnlinkedOrdersPage&) = default;
};
JSON_RECORD(UnlinkedOrdersPage, rows, total)

// The pieces of those orders summed per offer (the product the seller sets
// right stands behind it): how many orders, and the pieces each way.
struct UnlinkedOfferPieces {
  std::int64_t offerId = 0;
  std::string name;
  json::Opt<std::string> externalId;
  std::string platform;
  std::string account;
  std::uint64_t orders = 0;
  std::uint64_t notTaken = 0;
  std::uint64_t notGivenBack = 0;
  friend bool operator==(const UnlinkedOfferPieces&, const UnlinkedOfferPieces&) = default;
};
JSON_RECORD(UnlinkedOfferPieces, offerId, name, externalId, platform, account, orders, notTaken, notGivenBack)

// A page of those sums, by title.
struct UnlinkedOfferPiecesPage {
  std::vector<UnlinkedOfferPieces> rows;
  std::uint64_t total = 0;
  friend bool operator==(const UnlinkedOfferPiecesPage&, const UnlinkedOfferPiecesPage&) = default;
};
JSON_RECORD(UnlinkedOfferPiecesPage, rows, total)

struct GetWarehouseEventsParams {
  SearchText search;
  EventStatusFilter status = EventStatusFilter::All;
  EventSort sort = EventSort::Newest;
  std::uint32_t pageSize = 0;
  std::uint32_t pageIndex = 0;
  std::vector<EventType> searchTypes;
};
JSON_RECORD(GetWarehouseEventsParams, search, status, sort, pageSize, pageIndex, searchTypes)

struct DeliveryLine {
  std::int64_t productId = 0;
  std::int64_t quantity = 0;
  friend bool operator==(const DeliveryLine&, const DeliveryLine&) = default;
};
JSON_RECORD(DeliveryLine, productId, quantity)

struct DeliveryDraft {
  std::string date;
  std::string supplier;
  std::vector<DeliveryLine> lines;
  friend bool operator==(const DeliveryDraft&, const DeliveryDraft&) = default;
};
JSON_RECORD(DeliveryDraft, date, supplier, lines)

struct DeliveryRowLine {
  std::int64_t productId = 0;
  std::int64_t quantity = 0;
  ProductBrief product;
  friend bool operator==(const DeliveryRowLine&, const DeliveryRowLine&) = default;
};
JSON_RECORD(DeliveryRowLine, productId, quantity, product)

struct DeliveryRow {
  std::int64_t id = 0;
  std::string date;
  std::string supplier;
  DeliveryStatus status = DeliveryStatus::Draft;
  std::vector<DeliveryRowLine> lines;
};
JSON_RECORD(DeliveryRow, id, date, supplier, status, lines)

struct DeliveriesPage {
  std::vector<DeliveryRow> rows;
  std::uint64_t total = 0;
};
JSON_RECORD(DeliveriesPage, rows, total)

struct GetWarehouseDeliveriesParams {
  SearchText search;
  DeliveryStatusFilter status = DeliveryStatusFilter::Draft;
  DeliverySort sort = DeliverySort::Newest;
  std::uint32_t pageIndex = 0;
  std::uint32_t pageSize = 0;
};
JSON_RECORD(GetWarehouseDeliveriesParams, search, status, sort, pageIndex, pageSize)

// The storage map --------------------------------------------------------------

struct MapPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const MapPoint&, const MapPoint&) = default;
};
JSON_RECORD(MapPoint, x, y)

struct MapWall {
  std::string id;
  std::vector<MapPoint> points;
  friend bool operator==(const MapWall&, const MapWall&) = default;
};
JSON_RECORD_NAMED(MapWall, "struct variant MapObject::Wall", id, points)

struct MapZone {
  std::string id;
  std::string name;
  std::vector<MapPoint> points;
  friend bool operator==(const MapZone&, const MapZone&) = default;
};
JSON_RECORD_NAMED(MapZone, "struct variant MapObject::Zone", id, name, points)

// A pallet or a rack: the two kinds share their members.
template <int Kind>
struct MapPlaceOf {
  std::string id;
  std::string code;
  std::int64_t levels = 0;
  std::vector<bool> filled;
  std::string note;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const MapPlaceOf&, const MapPlaceOf&) = default;
};
using MapPallet = MapPlaceOf<0>;
using MapRack = MapPlaceOf<1>;
JSON_RECORD_NAMED(MapPallet, "struct variant MapObject::Pallet", id, code, levels, filled, note, x, y, width, height)
JSON_RECORD_NAMED(MapRack, "struct variant MapObject::Rack", id, code, levels, filled, note, x, y, width, height)

using MapObject = std::variant<MapWall, MapZone, MapPallet, MapRack>;
JSON_TAGGED_UNION(MapObject, "kind", "wall", "zone", "pallet", "rack")

struct PlaceAssignment {
  std::int64_t productId = 0;
  std::optional<std::int64_t> level;
  friend bool operator==(const PlaceAssignment&, const PlaceAssignment&) = default;
};
JSON_RECORD(PlaceAssignment, productId, level)

struct PlacedProduct {
  std::string placeId;
  std::optional<std::int64_t> level;
  ProductBrief product;
  friend bool operator==(const PlacedProduct&, const PlacedProduct&) = default;
};
JSON_RECORD(PlacedProduct, placeId, level, product)

struct Yard {
  std::int64_t id = 0;
  std::string name;
  std::vector<MapObject> objects;
  friend bool operator==(const Yard&, const Yard&) = default;
};
JSON_RECORD(Yard, id, name, objects)

struct WarehouseMap {
  std::vector<Yard> yards;
  std::vector<PlacedProduct> placements;
  friend bool operator==(const WarehouseMap&, const WarehouseMap&) = default;
};
JSON_RECORD(WarehouseMap, yards, placements)

struct CreatedYard {
  std::int64_t id = 0;
  std::string name;
  friend bool operator==(const CreatedYard&, const CreatedYard&) = default;
};
JSON_RECORD(CreatedYard, id, name)

// The warehouse backup file -------------------------------------------------------

struct BackupPhoto {
  std::string extension;
  std::string data;  // standard Base64
  friend bool operator==(const BackupPhoto&, const BackupPhoto&) = default;
};
JSON_RECORD(BackupPhoto, extension, data)

// "ean" is always written (null when none); "photo" is left out when none.
struct BackupProduct {
  std::int64_t key = 0;
  std::string name;
  std::string sku;
  std::optional<std::string> ean;
  std::int64_t quantity = 0;
  std::int64_t lowStockThreshold = 0;
  bool syncStock = false;
  json::Opt<BackupPhoto, json::OmitNone> photo;
  friend bool operator==(const BackupProduct&, const BackupProduct&) = default;
};
JSON_RECORD(BackupProduct, key, name, sku, ean, quantity, lowStockThreshold, syncStock, photo)

struct BackupPlacement {
  std::string placeId;
  std::int64_t productKey = 0;
  std::optional<std::int64_t> level;
  friend bool operator==(const BackupPlacement&, const BackupPlacement&) = default;
};
JSON_RECORD(BackupPlacement, placeId, productKey, level)

// "placements" may be missing (none) but not null.
struct BackupYard {
  std::string name;
  std::vector<MapObject> objects;
  json::Def<std::vector<BackupPlacement>, json::Always> placements;
  friend bool operator==(const BackupYard&, const BackupYard&) = default;
};
JSON_RECORD(BackupYard, name, objects, placements)

struct WarehouseBackup {
  std::string format;
  std::uint32_t version = 0;
  std::string exportedAt;
  std::optional<std::vector<BackupProduct>> catalog;  // written as null when none
  std::vector<BackupYard> yards;
  friend bool operator==(const WarehouseBackup&, const WarehouseBackup&) = default;
};
JSON_RECORD(WarehouseBackup, format, version, exportedAt, catalog, yards)

struct WarehouseExportOptions {
  bool catalog = false;
  std::vector<std::int64_t> yardIds;
};
JSON_RECORD(WarehouseExportOptions, catalog, yardIds)

// The export's answer when there is something to tell: where the program has
// no window to save with, the page downloads the file from `download`
// ("/transfer/<token>") and saves it as `fileName`; `photosLeftOut` names the
// products whose photo the file leaves out (too large, unreadable or gone).
struct WarehouseExportAnswer {
  json::Opt<std::string, json::OmitNone> download;
  json::Opt<std::string, json::OmitNone> fileName;
  std::vector<std::string> photosLeftOut;
};
JSON_RECORD(WarehouseExportAnswer, download, fileName, photosLeftOut)

// `yards` names the file's first yards (as many as a dialog shows);
// `yardCount` counts them all.
struct WarehouseBackupSummary {
  std::string exportedAt;
  std::optional<std::uint64_t> products;
  std::vector<std::string> yards;
  std::uint64_t yardCount = 0;
  friend bool operator==(const WarehouseBackupSummary&, const WarehouseBackupSummary&) = default;
};
JSON_RECORD(WarehouseBackupSummary, exportedAt, products, yards, yardCount)

}  // namespace vestrano::records
