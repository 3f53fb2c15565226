/*
 * Plays a marketplace's merchant API from memory on a loopback port, for orders, offers, returns
 * and refunds. handle() takes a request through demo pictures and scripted failures, then holds
 * the one mutex while it routes by path segments, passing offer writes to offer_write_routes() and
 * returns and refunds to return_routes(). Those helpers expect the lock to be held already, while
 * the methods that tests use to set or read state take it themselves. Many writes answer with a
 * command id, and later reads of that command play out a list of statuses. Stock changes wait for
 * a SUCCESS there, and a failed create loses its offer; other changes show at once.
 */
#include "fakes/inpost_merchant_server.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace vestrano::fakes {
using Json = nlohmann::json;

namespace {

constexpr std::string_view kRejectReasonDamaged = "3b0d7f3e-1c2a-4e5f-9a8b-7c6d5e4f3a2b";

Json merchant_money(double amount) { return {{"amount", amount}, {"currency", "PLN"}}; }

// Cuts one page out of a full list; offset counts items, not pages. With limit=2 and offset=3 over
// five items it gives the items at 3 and 4 and a total of 5. An empty or unreadable limit reads as
// 0 and is raised to 1, and an offset past the end gives an empty list.
Json page_of(const std::vector<Json>& all, const FakeRequest& request, const char* list_key) {
  const std::size_t limit = std::max(1, std::atoi(request.query_param("limit").c_str()));
  const std::size_t offset = std::atoi(request.query_param("offset").c_str());
  Json data = Json::array();
  for (std::size_t i = offset; i < all.size() && data.size() < limit; ++i) data.push_back(all[i]);
  return {{"page", {{"limit", limit}, {"offset", offset}, {"total", all.size()}}}, {list_key, data}};
}

// Turns a stored return into its shorter listing form. The refund, the reject reason and the
// order's total are taken out, so a client has to read the single return to learn them. The input
// stays as it was, since the work is done on a copy.
Json list_item_of(const Json& details) {
  Json item = details;
  for (const char* key : {"rejectReason", "refundId", "refundPaymentStatus", "refundAmount", "remainingRefundAmount",
                          "order"})
    item.erase(key);
  item["returnReason"] = {{"text", "Produkt niezgodny z opisem"}};
  return item;
}

}  // namespace

// The url and priority members are left out when not given, not written as null, so a client meets
// attachments without an address too.
Json FakeInpostMerchantServer::attachment(const std::string& id, const std::string& name, const std::string& type,
                                          std::optional<std::string> url, std::optional<int> priority) {
  Json item = {{"id", id}, {"name", name}, {"attachmentType", type}, {"createdAt", demo_time(45, 0)}};
  if (url) item["url"] = *url;
  if (priority) item["priority"] = *priority;
  return item;
}

// Replaces the offer's whole list. The offer need not exist yet, but the attachments route answers
// 404 until it does.
void FakeInpostMerchantServer::set_attachments(const std::string& offer_id, std::vector<Json> attachments) {
  std::lock_guard lock(mutex_);
  attachments_[offer_id] = std::move(attachments);
}

// Builds an offer in the shape a single read answers. Sides go in as width, height and length in
// millimetres, the weight in grams. Price and stock are fixed at 49.99 PLN and 12 pieces, so they
// do not follow the order that sold the offer. Without a picture, images is an empty array, not a
// missing member.
Json FakeInpostMerchantServer::offer_envelope(const std::string& offer_id, const std::string& name, int weight_g,
                                              std::array<int, 3> sides_mm, bool with_picture,
                                              std::string_view picture_origin) {
  Json images = Json::array();
  if (with_picture)
    images.push_back({{"fileName", "zdjecie-1.png"}, {"fileUrl", demo_picture(picture_origin, name)}, {"priority", 1}});
  return {{"metadata", {{"validationErrors", Json::array()}, {"rejectionReasons", Json::array()}}},
          {"offer",
           {{"id", offer_id},
            {"status", "PUBLISHED"},
            {"product",
             {{"name", name},
              {"description", "<p>" + name + "</p>"},
              {"brand", "Demo"},
              {"categoryId", "5d0c8a3e-7b1f-4c2d-9e8f-1a2b3c4d5e6f"},
              {"dimension",
               {{"width", sides_mm[0]}, {"height", sides_mm[1]}, {"length", sides_mm[2]}, {"weight", weight_g}}}}},
            {"stock", {{"quantity", 12}, {"unit", "UNIT"}}},
            {"price", {{"grossPrice", merchant_money(49.99)}, {"taxRateInfo", "23%"}}},
            {"images", images}}}};
}

namespace {

// Every id of the tree, depth first.
void collect_category_ids(const Json& categories, std::vector<std::string>& ids) {
  for (const auto& category : categories) {
    ids.push_back(category["id"].get<std::string>());
    // Leaves have no children member at all, and [] on a const Json must not name a missing key,
    // so contains() has to come first.
    if (category.contains("children") && category["children"].is_array()) collect_category_ids(category["children"], ids);
  }
}

// Null children make a leaf. The leaf flag is read while the node is built, before children is
// moved into it below; after the move the argument could no longer tell.
Json category(std::string id, std::string name, Json children = nullptr) {
  Json node = {{"id", std::move(id)}, {"leaf", children.is_null()}, {"name", std::move(name)},
               {"doesNotRequireGpsrInfo", false}};
  if (!children.is_null()) node["children"] = std::move(children);
  return node;
}

}  // namespace

// The same tree answers the categories route, decides which ids have attributes and checks the
// categoryId of a new offer, so a category added here is known in all three places.
Json FakeInpostMerchantServer::category_tree() {
  // Four levels, as the marketplace's own tree goes; ids are texts of digits.
  return Json::array({
      category("1000", "Dom i ogród",
               Json::array({category("1100", "Kuchnia",
                                     Json::array({category("1110", "Naczynia",
                                                           Json::array({category("1111", "Kubki"),
                                                                        category("1112", "Talerze")})),
                                                  category("1120", "Noże i deski",
                                                           Json::array({category("1121", "Noże kuchenne"),
                                                                        category("1122", "Deski do krojenia")}))})),
                            category("1200", "Tekstylia",
                                     Json::array({category("1210", "Sypialnia",
                                                           Json::array({category("1211", "Koce"),
                                                                        category("1212", "Pościel")}))}))})),
      category("2000", "Elektronika",
               Json::array({category("2100", "Oświetlenie",
                                     Json::array({category("2110", "Lampy",
                                                           Json::array({category("2111", "Lampki biurkowe")}))}))})),
  });
}

// Does not check the id: handle() looks it up in the tree first, and any other caller would get
// the colour and material for an unknown one. Category 1111 has the capacity as a third attribute.
// One colour of the dictionary is inactive.
Json FakeInpostMerchantServer::category_attributes(const std::string& category_id) {
  Json colour = {{"id", "a1000000-0000-4000-8000-000000000001"},
                 {"type", "DICTIONARY"},
                 {"expectedValue", "ONE"},
                 {"name", "Kolor"},
                 {"dictionary",
                  {{"id", "d1000000-0000-4000-8000-000000000001"},
                   {"name", "Kolory"},
                   {"options", Json::array({{{"id", "e1000000-0000-4000-8000-000000000001"}, {"value", "biały"}, {"active", true}},
                                            {{"id", "e1000000-0000-4000-8000-000000000002"}, {"value", "czarny"}, {"active", true}},
                                            {{"id", "e1000000-0000-4000-8000-000000000003"}, {"value", "beżowy"}, {"active", false}}})}}}};
  Json material = {{"id", "a1000000-0000-4000-8000-000000000002"}, {"type", "TEXT_VALUE"}, {"expectedValue", "NULL_OR_ONE"},
                   {"name", "Materiał"}, {"lang", "pl"}};
  Json capacity = {{"id", "a1000000-0000-4000-8000-000000000003"},
                   {"type", "NUMERIC_FLOAT"},
                   {"expectedValue", "NULL_OR_ONE"},
                   {"name", "Pojemność"},
                   {"unitOfMeasureDetails", {{"code", "ml"}, {"symbol", "ml"}, {"group", "volume"}, {"translation", "mililitry"}}}};
  if (category_id == "1111") return Json::array({colour, material, capacity});
  return Json::array({colour, material});
}

// Hands out a copy made under the lock, so a test can go through it while requests go on changing
// the offers.
std::vector<Json> FakeInpostMerchantServer::offers() const {
  std::lock_guard lock(mutex_);
  return offers_;
}

// The number comes from a counter shared with the order and stock commands, padded to twelve
// digits: the first command ends in 000000000001. The id is not used up by reading; after the
// first status it goes on answering SUCCESS.
std::string FakeInpostMerchantServer::new_offer_command(const std::string& first_status) {
  // Called with the lock held: a command that reads PENDING once, then its end.
  const std::string id = fmt::format("c0000000-0000-4000-8000-{:012}", ++commands_);
  offer_commands_[id] = OfferCommand{{first_status, "SUCCESS"}, Json::array()};
  return id;
}

FakeResponse FakeInpostMerchantServer::offer_write_routes(const FakeRequest& request,
                                                          const std::vector<std::string>& parts) {
  // Called with the lock held, for v1/organizations/{org}/offers...
  const std::string& m = request.method;
  // Parsing without exceptions turns a broken body into a discarded value, for which is_object()
  // and is_array() are both false. The routes below test one of these before they touch the body,
  // and so answer 400.
  const auto body = Json::parse(request.body, nullptr, false);
  const auto bad = [](const std::string& message) {
    return status(400, Json{{"errorCode", "VALIDATION_ERROR"}, {"errorMessage", message}}.dump());
  };
  const auto not_found = status(404, R"({"errorCode":"NOT_FOUND","errorMessage":"Nie znaleziono"})");
  // The pointer leads into offers_ itself, so edits through it are kept. It holds until an offer
  // is added or erased, which the routes using it do not do.
  auto find_offer = [this](const std::string& id) -> Json* {
    for (auto& envelope : offers_)
      if (envelope["offer"]["id"] == id) return &envelope;
    return nullptr;
  };
  // The segments are inpsa, v1, organizations, the organization and offers, which makes five. A
  // sixth is an offer id or a fixed word such as prices, a seventh the action on that offer.
  if (parts.size() == 5 && m == "GET") {
    // The listing keeps the offers of the asked statuses (every offer when none is asked).
    const auto statuses = request.query_params("offerStatus");
    std::vector<Json> listed;
    for (const auto& envelope : offers_)
      if (statuses.empty() || std::find(statuses.begin(), statuses.end(),
                                        envelope["offer"].value("status", "")) != statuses.end())
        listed.push_back(envelope);
    return FakeResponse::json(200, page_of(listed, request, "data").dump());
  }
  if (parts.size() == 5 && m == "POST") {
    if (!body.is_object()) return bad("Niepoprawny JSON");
    const auto product = body.value("product", Json());
    // The first missing field is the one named in the answer. A body without product leaves a null
    // here, so is_object() is asked before contains() and [].
    for (const char* key : {"name", "description", "brand", "categoryId"})
      if (!product.is_object() || !product.contains(key) || !product[key].is_string())
        return bad(fmt::format("Brak pola product.{}", key));
    if (!body.contains("stock") || !body.contains("price")) return bad("Brak stanu albo ceny");
    std::vector<std::string> categories;
    collect_category_ids(category_tree(), categories);
    if (std::find(categories.begin(), categories.end(), product["categoryId"].get<std::string>()) == categories.end())
      return bad("Nieznana kategoria");
    const std::string offer_id = fmt::format("0f000000-0000-4000-8000-{:012}", offers_.size() + 1);
    // The offer keeps whatever else the body holds. Id, status and createdAt are set after the
    // copy, so values the client sent under these names do not survive.
    Json offer = body;
    offer.erase("features");
    offer["id"] = offer_id;
    offer["status"] = "PENDING";
    offer["createdAt"] = demo_time(0, 0);
    offers_.push_back({{"metadata", Json::object()}, {"offer", offer}});
    const std::string command_id = new_offer_command("PENDING");
    // A script from set_create_commands() takes the place of the default PENDING and SUCCESS. It
    // is copied, not used up, so it goes for later creates as well.
    if (create_command_) offer_commands_[command_id] = *create_command_;
    // Remembers which offer the command made: when a read of the command answers FAILURE, handle()
    // finds the offer here and removes it.
    created_by_command_[command_id] = offer_id;
    Json created = {{"commandId", command_id}, {"offerId", offer_id}};
    if (body.contains("externalId")) created["externalId"] = body["externalId"];
    auto reply = FakeResponse::json(201, created.dump());
    // The offer exists now whatever becomes of this reply.
    reply.hold = std::exchange(offer_create_hold_, nullptr);
    return reply;
  }
  // Price changes; stock changes have their own route with their commands.
  if (parts.size() == 6 && m == "PATCH" && parts[5] == "prices") {
    if (!body.is_array()) return bad("Oczekiwano tablicy");
    Json results = Json::array();
    for (const auto& change : body) {
      Json* envelope = find_offer(change.value("offerId", ""));
      // An unknown offer or a change without a price is passed over with no entry in the reply, so
      // the reply may be shorter than the request. For the others the gross price changes right
      // here, before the command is read, and the tax rate stays.
      if (!envelope || !change.contains("price")) continue;
      (*envelope)["offer"]["price"]["grossPrice"] = change["price"];
      results.push_back({{"commandId", new_offer_command("PENDING")}, {"offerId", change["offerId"]}, {"status", "PENDING"}});
    }
    return FakeResponse::json(200, results.dump());
  }
  Json* envelope = parts.size() >= 6 ? find_offer(parts[5]) : nullptr;
  if (!envelope) return not_found;
  // A merge patch changes the members it names, removes those given as null and replaces arrays
  // whole. A patch with stock.quantity 5 alone leaves stock.unit as it was, while a patch with
  // images drops the pictures it does not repeat. The new values show at once, and the reply is
  // the whole envelope.
  if (parts.size() == 6 && m == "PATCH") {
    // Looks for the type inside the header, so a charset after it does no harm; plain
    // application/json gets 415.
    if (request.header("Content-Type").find("application/merge-patch+json") == std::string::npos)
      return status(415, R"({"errorCode":"UNSUPPORTED_MEDIA_TYPE"})");
    if (!body.is_object()) return bad("Niepoprawny JSON");
    (*envelope)["offer"].merge_patch(body);
    (*envelope)["offer"]["updatedAt"] = demo_time(0, 1);
    return FakeResponse::json(200, envelope->dump());
  }
  if (parts.size() == 7 && m == "PATCH" && parts[6] == "attributes") {
    if (!body.is_object() || !body.contains("operations") || !body["operations"].is_array()) return bad("Brak operacji");
    Json& attributes = (*envelope)["offer"]["product"]["attributes"];
    // The [] above makes a missing member as null, and get_ref below throws on anything but an
    // array, so an empty array is put in first.
    if (!attributes.is_array()) attributes = Json::array();
    for (const auto& operation : body["operations"]) {
      const std::string id = operation.value("id", "");
      // The old entry goes whatever the operation is. An upsert then adds the new one at the end,
      // so an id does not appear twice, and an operation of another type amounts to a removal.
      std::erase_if(attributes.get_ref<Json::array_t&>(), [&](const Json& a) { return a.value("id", "") == id; });
      if (operation.value("type", "") != "upsert") continue;
      Json entry = operation;
      // The type here names the operation, not the attribute, so it is not stored with it.
      entry.erase("type");
      attributes.push_back(std::move(entry));
    }
    const std::string command_id = new_offer_command("PENDING");
    // The attributes are already changed by now: a scripted FAILURE shows in the reads of the
    // command but does not bring the old values back.
    if (attribute_command_) offer_commands_[command_id] = *attribute_command_;
    return FakeResponse::json(200, Json{{"commandId", command_id}, {"offerId", parts[5]}, {"status", "PENDING"}}.dump());
  }
  // The status changes at once and the earlier one is not looked at, so closing a closed offer
  // answers 200 with a new command as well.
  if (parts.size() == 7 && m == "POST" && (parts[6] == "close" || parts[6] == "reopen")) {
    (*envelope)["offer"]["status"] = parts[6] == "close" ? "CLOSED" : "PUBLISHED";
    return FakeResponse::json(200, Json{{"commandId", new_offer_command("PENDING")}, {"status", "PENDING"}}.dump());
  }
  return not_found;
}

// The fake and the caller share the hold. Calling this again before a create puts a new hold in
// place of the first, which then holds no reply.
std::shared_ptr<ReplyHold> FakeInpostMerchantServer::hold_next_offer_create() {
  std::lock_guard lock(mutex_);
  offer_create_hold_ = std::make_shared<ReplyHold>();
  return offer_create_hold_;
}

FakeInpostMerchantServer::FakeInpostMerchantServer(std::uint16_t port)
    : server_(std::make_unique<LoopbackServer>([this](const FakeRequest& r) { return handle(r); }, port)) {}

// The server goes first, because its callback calls handle() on this object and the members it
// uses must still be there.
FakeInpostMerchantServer::~FakeInpostMerchantServer() { server_.reset(); }

std::string FakeInpostMerchantServer::origin() const { return server_->origin(); }

void FakeInpostMerchantServer::set_organization_count(int count) {
  std::lock_guard lock(mutex_);
  organization_count_ = count;
}

// The newer version goes to the end of the list and not to its old place, so the listing's order
// changes with it.
void FakeInpostMerchantServer::add_order(Json order) {
  std::lock_guard lock(mutex_);
  // A new version of a known order replaces it.
  std::erase_if(orders_, [&](const Json& known) { return known["id"] == order["id"]; });
  orders_.push_back(std::move(order));
}

// --- Returns and refunds ------------------------------------------------------

Json* FakeInpostMerchantServer::ReturnsState::find(const std::string& id) {
  for (auto& item : returns)
    if (item.value("id", std::string()) == id) return &item;
  return nullptr;
}

Json* FakeInpostMerchantServer::ReturnsState::find_refund(const std::string& id) {
  for (auto& refund : refunds)
    if (refund.value("id", std::string()) == id) return &refund;
  return nullptr;
}

// Unlike add_order(), a known return is replaced where it stands, so the order of the listing is
// kept. find() works without taking the lock, which is held here already.
void FakeInpostMerchantServer::add_return(Json item) {
  std::lock_guard lock(mutex_);
  if (Json* known = returns_.find(item.value("id", std::string())))
    *known = std::move(item);
  else
    returns_.returns.push_back(std::move(item));
}

// An unknown id gives a JSON null, which a test can tell from a return with is_null().
Json FakeInpostMerchantServer::return_details(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const auto& item : returns_.returns)
    if (item.value("id", std::string()) == id) return item;
  return nullptr;
}

std::vector<std::string> FakeInpostMerchantServer::return_ids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& item : returns_.returns) ids.push_back(item.value("id", std::string()));
  return ids;
}

// The edit works on the stored return under the lock, so no request sees it half done. It should
// keep to the Json it is given and not call methods of the fake that take the lock again. For an
// unknown id it is not called and the answer is false.
bool FakeInpostMerchantServer::edit_return(const std::string& id, const std::function<void(Json&)>& edit) {
  std::lock_guard lock(mutex_);
  Json* found = returns_.find(id);
  if (!found) return false;
  edit(*found);
  return true;
}

std::vector<Json> FakeInpostMerchantServer::refunds() const {
  std::lock_guard lock(mutex_);
  return returns_.refunds;
}

void FakeInpostMerchantServer::add_refund(Json refund) {
  std::lock_guard lock(mutex_);
  returns_.refunds.push_back(std::move(refund));
}

// The payment status is kept twice, on the refund and on the return that names it by refundId.
// Both are changed together, or the two reads would tell different stories.
void FakeInpostMerchantServer::set_refund_payment(const std::string& refund_id, const std::string& status) {
  std::lock_guard lock(mutex_);
  for (auto& refund : returns_.refunds)
    if (refund.value("id", "") == refund_id) refund["refundPaymentStatus"] = status;
  for (auto& r : returns_.returns)
    if (r.value("refundId", "") == refund_id) r["refundPaymentStatus"] = status;
}

// Goes for refunds made by later accepts; those already there keep their status, which
// set_refund_payment() changes.
void FakeInpostMerchantServer::set_new_refund_payment(std::string status) {
  std::lock_guard lock(mutex_);
  returns_.new_refund_payment = std::move(status);
}

// Replaces all the switches together, a hold armed by hold_next_return_read() included, so set the
// faults first and arm the hold after.
void FakeInpostMerchantServer::set_return_faults(ReturnFaults faults) {
  std::lock_guard lock(mutex_);
  returns_.faults = std::move(faults);
}

// The hold meets the next GET of a single return; the two listings of returns do not take it.
std::shared_ptr<ReplyHold> FakeInpostMerchantServer::hold_next_return_read() {
  std::lock_guard lock(mutex_);
  returns_.faults.hold_next_read = std::make_shared<ReplyHold>();
  return returns_.faults.hold_next_read;
}

// Called with the lock held, after the organization is checked.
std::optional<FakeResponse> FakeInpostMerchantServer::return_routes(const FakeRequest& request,
                                                                    const std::vector<std::string>& parts) {
  // Relies on handle() for the five segments read here. No match gives nullopt, which handle()
  // turns into its 404.
  const std::string& version = parts[1];
  const std::string& area = parts[4];
  const std::string& m = request.method;
  const auto not_found = status(404, R"({"errorCode":"NOT_FOUND","errorMessage":"Nie znaleziono"})");
  // An order without returns, or one the fake does not know, answers an empty page and not 404.
  if (area == "orders" && version == "v2" && parts.size() == 7 && parts[6] == "returns" && m == "GET") {
    std::vector<Json> items;
    for (const auto& r : returns_.returns)
      if (r["orderId"] == parts[5]) items.push_back(list_item_of(r));
    return FakeResponse::json(200, page_of(items, request, "items").dump());
  }
  if (area == "returns" && version == "v2") {
    if (parts.size() == 5 && m == "GET") {
      std::vector<Json> items;
      for (const auto& r : returns_.returns) items.push_back(list_item_of(r));
      return FakeResponse::json(200, page_of(items, request, "items").dump());
    }
    Json* item = parts.size() >= 6 ? returns_.find(parts[5]) : nullptr;
    if (!item) return not_found;
    if (parts.size() == 6 && m == "GET") {
      Json shown = *item;
      // The refund id lives only in the accept reply.
      if (returns_.faults.refund_id_only_on_accept) shown.erase("refundId");
      auto answer = FakeResponse::json(200, shown.dump());
      answer.hold = returns_.faults.take_read_hold();
      return answer;
    }
    const auto body = Json::parse(request.body, nullptr, false);
    if (parts.size() == 7 && parts[6] == "accept" && m == "POST") {
      // A return is decided once. A client that lost the reply to its accept and sends it again
      // meets this 409, and has to read the return to learn that the first one worked.
      if ((*item)["status"] != "NEW") return status(409, R"({"errorCode":"CONFLICT","errorMessage":"Zwrot rozpatrzony"})");
      // Numbered by the refunds already kept: with two of them the new id ends in 000000000003. It
      // is made before the scripted change is asked for, so an ignored accept still answers with
      // an id, though no refund can be read under it.
      const std::string refund_id = fmt::format("11111111-2222-4333-8444-{:012}", returns_.refunds.size() + 1);
      const auto change = returns_.faults.next_change();
      if (change == ReturnFaults::Change::Ignore) return FakeResponse::json(200, Json{{"refundId", refund_id}}.dump());
      // Without a refundAmount in the body the refund is for 0 PLN. The fault switches then
      // overrule what the client asked, currency and amount each on its own; the amount is a text,
      // and stod throws if it holds no number.
      Json amount = body.is_object() ? body.value("refundAmount", merchant_money(0)) : merchant_money(0);
      if (returns_.faults.refund_currency) amount["currency"] = *returns_.faults.refund_currency;
      if (returns_.faults.refund_total) amount["amount"] = std::stod(*returns_.faults.refund_total);
      (*item)["status"] = "ACCEPTED";
      (*item)["refundId"] = refund_id;
      (*item)["refundPaymentStatus"] = returns_.new_refund_payment;
      // The amount is kept on the refund alone; the return gets the refund's id, by which a client
      // finds it.
      returns_.refunds.push_back({{"id", refund_id},
                                  {"submissionId", (*item)["id"]},
                                  {"dateSubmitted", demo_time(0, 0)},
                                  {"status", "ACCEPTED"},
                                  {"refundAmount", amount},
                                  {"refundPaymentStatus", returns_.new_refund_payment},
                                  {"refundSource", "RETURN"},
                                  {"order", {{"orderId", (*item)["orderId"]}}}});
      // Taken out as it is read, so one accept has its payment declined, whatever status new
      // refunds are set to get. An empty reason declines without naming one.
      if (auto declined = std::exchange(returns_.faults.decline_next_payment, std::nullopt)) {
        // The address of the new refund is taken after push_back, which may move the vector's
        // elements. The return's pointer stays good, as returns are a separate vector.
        for (Json* record : {item, &returns_.refunds.back()}) {
          (*record)["refundPaymentStatus"] = "DECLINED";
          if (!declined->empty()) (*record)["paymentDeclinedReason"] = *declined;
        }
      }
      auto answer = FakeResponse::json(200, Json{{"refundId", refund_id}}.dump());
      // The refund is already stored; marking the reply as dropped loses the answer and not the
      // change.
      answer.drop = change == ReturnFaults::Change::ApplyAndDrop;
      return answer;
    }
    if (parts.size() == 7 && parts[6] == "reject" && m == "POST") {
      // As the accept: a return the seller decided already takes no other decision.
      if ((*item)["status"] != "NEW") return status(409, R"({"errorCode":"CONFLICT","errorMessage":"Zwrot rozpatrzony"})");
      const auto reason_id = body.is_object() ? body.value("rejectReasonId", std::string()) : std::string();
      std::string label;
      // A reason without a description gives its code as the label, so OTHER is stored as the text
      // OTHER. An unknown id, or a body that is no object, leaves the label empty and ends in 422
      // below.
      for (const auto& reason : reject_reasons())
        if (reason["id"] == reason_id) label = reason.value("description", reason["code"].get<std::string>());
      if (label.empty()) return status(422, R"({"errorCode":"VALIDATION","details":[{"field":"rejectReasonId","detail":"nieznany powód"}]})");
      // Asked for after the checks, so a request refused with 409 or 422 does not reach the fault
      // script.
      const auto change = returns_.faults.next_change();
      if (change == ReturnFaults::Change::Ignore) return FakeResponse::json(200, R"({"message":"OK"})");
      (*item)["status"] = "REJECTED";
      (*item)["rejectReason"] = label;
      auto answer = FakeResponse::json(200, R"({"message":"OK"})");
      answer.drop = change == ReturnFaults::Change::ApplyAndDrop;
      return answer;
    }
  }
  if (area == "refunds" && version == "v2" && parts.size() >= 6) {
    Json* refund = returns_.find_refund(parts[5]);
    if (!refund) return not_found;
    if (parts.size() == 6 && m == "GET") return FakeResponse::json(200, refund->dump());
    if (parts.size() == 8 && parts[6] == "payments" && parts[7] == "retry" && m == "POST") {
      // A declined payment is paid now, on the refund and on its return
      // (its reply lost, or nothing done, as the fault switches say).
      const auto change = returns_.faults.next_change();
      // A refund whose payment is not declined gets the same 204 with nothing changed, so a second
      // retry after a lost reply does no harm.
      if (change != ReturnFaults::Change::Ignore && refund->value("refundPaymentStatus", "") == "DECLINED") {
        for (auto& r : returns_.returns)
          if (r.value("refundId", "") == parts[5]) {
            r["refundPaymentStatus"] = "REFUNDED";
            r.erase("paymentDeclinedReason");
          }
        (*refund)["refundPaymentStatus"] = "REFUNDED";
        refund->erase("paymentDeclinedReason");
      }
      // Built by hand because a 204 carries no body, where FakeResponse::json would want one.
      FakeResponse r;
      r.status = 204;
      r.drop = change == ReturnFaults::Change::ApplyAndDrop;
      return r;
    }
  }
  return std::nullopt;
}

std::vector<Json> FakeInpostMerchantServer::orders() const {
  std::lock_guard lock(mutex_);
  return orders_;
}

// Answers whether there was such an order. From then on it is gone from the listing and its own
// read gives 404, but returns that name it stay.
bool FakeInpostMerchantServer::withdraw_order(const std::string& id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(orders_, [&](const Json& known) { return known["id"] == id; }) > 0;
}

Json FakeInpostMerchantServer::order(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const auto& known : orders_)
    if (known["id"] == id) return known;
  return nullptr;
}

void FakeInpostMerchantServer::add_offer(Json envelope) {
  std::lock_guard lock(mutex_);
  const auto id = envelope["offer"]["id"];
  // Replaces an offer with the same id and puts the new one last. Its attachments are kept apart
  // by offer id, so they stay with the new version.
  std::erase_if(offers_, [&](const Json& known) { return known["offer"]["id"] == id; });
  offers_.push_back(std::move(envelope));
}

std::size_t FakeInpostMerchantServer::order_count() const {
  std::lock_guard lock(mutex_);
  return orders_.size();
}

std::size_t FakeInpostMerchantServer::return_count() const {
  std::lock_guard lock(mutex_);
  return returns_.returns.size();
}

// Takes no lock, so the routes can call it while they hold it. The last reason has no description,
// which is the case where a rejection is labelled by its code.
Json FakeInpostMerchantServer::reject_reasons() const {
  return Json::array({{{"id", kRejectReasonDamaged}, {"code", "DAMAGED"}, {"description", "Produkt uszkodzony przez klienta"}},
                      {{"id", "9e8d7c6b-5a4f-4e3d-8c2b-1a0f9e8d7c6b"}, {"code", "NOT_COMPLETE"},
                       {"description", "Niekompletny zwrot"}},
                      {{"id", "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d"}, {"code", "OTHER"}}});
}

void FakeInpostMerchantServer::set_offer_command(const std::string& command_id, std::vector<std::string> statuses,
                                                 Json errors) {
  std::lock_guard lock(mutex_);
  // A read of the command takes statuses.front(), which must not be called on an empty list, so an
  // empty script becomes a single SUCCESS. The errors show when the status read is FAILURE.
  if (statuses.empty()) statuses.push_back("SUCCESS");
  offer_commands_[command_id] = OfferCommand{std::move(statuses), std::move(errors)};
}

void FakeInpostMerchantServer::set_create_commands(std::vector<std::string> statuses, Json errors) {
  std::lock_guard lock(mutex_);
  if (statuses.empty()) statuses.push_back("SUCCESS");
  // Stays in force for later creates until it is set again. With PENDING and FAILURE the offer can
  // be read after the create and after the first read of its command, and is gone after the
  // second.
  create_command_ = OfferCommand{std::move(statuses), std::move(errors)};
}

void FakeInpostMerchantServer::set_attribute_commands(std::vector<std::string> statuses, Json errors) {
  std::lock_guard lock(mutex_);
  if (statuses.empty()) statuses.push_back("SUCCESS");
  attribute_command_ = OfferCommand{std::move(statuses), std::move(errors)};
}

// Unlike the other scripts, the first status goes into the reply to the stock change itself and
// the command's reads go on from the second. With foreign_reply that reply names an offer id that
// was not asked for.
void FakeInpostMerchantServer::set_stock_commands(std::vector<std::string> statuses, Json errors, bool foreign_reply) {
  std::lock_guard lock(mutex_);
  if (statuses.empty()) statuses.push_back("SUCCESS");
  stock_statuses_ = std::move(statuses);
  stock_errors_ = std::move(errors);
  foreign_stock_reply_ = foreign_reply;
}

// Gives -1 for an unknown offer, to tell it from one that is sold out, and 0 when the stock has no
// quantity.
std::int64_t FakeInpostMerchantServer::offer_stock(const std::string& offer_id) const {
  std::lock_guard lock(mutex_);
  for (const auto& envelope : offers_)
    if (envelope["offer"]["id"] == offer_id) return envelope["offer"]["stock"].value("quantity", std::int64_t{0});
  return -1;
}

// Called with the lock held, for any command id: one that changes no stock has no entry and
// nothing happens. The entry is erased once used, so reading an old command again cannot put its
// quantity over a newer one.
void FakeInpostMerchantServer::apply_stock_change(const std::string& command_id) {
  auto change = stock_changes_.find(command_id);
  if (change == stock_changes_.end()) return;
  for (auto& envelope : offers_)
    if (envelope["offer"]["id"] == change->second.first) envelope["offer"]["stock"]["quantity"] = change->second.second;
  stock_changes_.erase(change);
}

void FakeInpostMerchantServer::add_hint(Json product) {
  std::lock_guard lock(mutex_);
  // Hints are not matched against known ones, so a product added twice is found twice.
  hints_.push_back(std::move(product));
}

void FakeInpostMerchantServer::seed_demo(int count, unsigned seed) {
  // The same seed and count give the same values. Each draw depends on the number of draws before
  // it, so one added in the middle of the loop changes everything drawn after it.
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    auto person = demo_person(random);
    auto product = demo_product(random);
    const double price = product.price_minor / 100.0;
    const std::string offer_id = demo_uuid(random);
    // Two in three orders go to a locker on average; this sets the delivery type, its price and
    // whether a delivery point is written.
    const bool locker = random() % 3 != 0;
    Json address = {{"street", person.street}, {"city", person.city}, {"postCode", person.zip},
                    {"countryCode", "PL"},     {"building", person.building}};
    // Spreads the orders over 60 days, oldest first: with a count of 30 the first gets 60 and the
    // last 2. The division is in whole numbers, so with 120 the last gets 0.
    const int days = (count - i) * 60 / count;
    Json order = {
        {"id", fmt::format("IM-{:07}", 1200000 + i)},
        {"organizationId", organization_id_},
        {"createdAt", demo_time(days, 0)},
        {"updatedAt", demo_time(days, 45)},
        {"status", i % 8 == 0 ? "CREATED" : "ACCEPTED"},
        {"customer",
         {{"email", person.email}, {"firstName", person.first_name}, {"lastName", person.last_name},
          {"phoneNumber", person.phone}, {"address", address}}},
        {"delivery",
         {{"deliveryType", locker ? "APM" : "COURIER"},
          {"parcels", Json::array()},
          {"name", person.first_name + " " + person.last_name},
          {"address", address},
          {"price", merchant_money(locker ? 11.99 : 15.99)}}},
        {"orderLines", Json::array({{{"offer",
                                      {{"offerId", offer_id},
                                       {"product", {{"productId", fmt::format("P-{}", random() % 9000)},
                                                    {"name", product.name}, {"ean", product.ean},
                                                    {"sku", demo_product_sku(product)}}},
                                       {"price", merchant_money(price)},
                                       {"finalPrice", merchant_money(price)},
                                       {"basePrice", merchant_money(price)}}}}})},
        // The order's price holds its lines and the delivery.
        {"finalPrice", merchant_money((product.price_minor + (locker ? 1199 : 1599)) / 100.0)},
        {"basePrice", merchant_money(price)},
        {"paymentDetails",
         {{"selectedPaymentType", "BLIK_CODE"},
          {"payments", Json::array({{{"paymentId", fmt::format("PAY-{}", 70000 + i)}, {"paymentType", "BLIK_CODE"},
                                     {"paymentDate", demo_time(days, 2)}}})}}},
    };
    // Written for locker orders alone: the city code, two digits from 00 to 98 and an M. A courier
    // order draws nothing here, so the number of draws differs from order to order.
    if (locker) order["delivery"]["deliveryPoint"] = fmt::format("{}{:02}M", person.city_code, random() % 99);
    // The offer sold, with its product's measures (millimetres, grams), and a
    // parcel for some accepted orders; made without drawing from the
    // generator, so the other demo values stay as they were.
    // Every fourth offer keeps its picture among its attachments instead.
    // The offer names the product's EAN and the SKU the demo warehouse keeps
    // it under, so that the warehouse's import from offers links each offer
    // to its product (by the EAN) and a return synced after that restocks it.
    const bool attached = i % 4 == 3;
    // The sides come from the loop index: for i = 7 they are 100 + 40, 80 + 30 and 150 + 25, so
    // 140 by 110 by 175 mm.
    auto envelope = offer_envelope(offer_id, product.name, product.weight_g,
                                   {100 + 20 * (i % 5), 80 + 10 * (i % 4), 150 + 25 * (i % 6)}, !attached, origin());
    envelope["offer"]["product"]["ean"] = product.ean;
    envelope["offer"]["product"]["sku"] = demo_product_sku(product);
    offers_.push_back(std::move(envelope));
    // The ids are made from 2i and 2i + 1, so i = 3 takes 6 and 7 and no two offers share one. The
    // manual comes before the picture, so a client has to go by the attachment's type and not take
    // the first.
    if (attached)
      attachments_[offer_id] = {
          attachment(fmt::format("00000000-0000-4000-9000-{:012}", 2 * i), "instrukcja.pdf", "MANUAL",
                     "https://files.example.test/instrukcja.pdf", 1),
          attachment(fmt::format("00000000-0000-4000-9000-{:012}", 2 * i + 1), "zdjecie.png", "IMAGE",
                     demo_picture(origin(), product.name), 2)};
    // An order with a return was sent: the goods came back by the return's
    // parcel, so receiving it puts them back into stock.
    if (i % 6 == 1 || i % 5 == 2)
      order["delivery"]["parcels"] = Json::array(
          {{{"trackingNumber", fmt::format("6600{:020}", 500 + i)}, {"createdAt", demo_time(days, 90)},
            {"status", "SENT"}}});
    // Orders 2, 7, 12 and so on have a return. The parcel condition above takes in this one, so an
    // order with a return has a parcel.
    if (i % 5 == 2) {
      Json details = {
          {"id", demo_uuid(random)},
          {"orderId", order["id"]},
          {"client", {{"firstName", person.first_name}, {"lastName", person.last_name}, {"email", person.email},
                      {"phoneNumber", person.phone}}},
          {"orderLines", Json::array({{{"offer", {{"offerId", offer_id},
                                                   {"product", {{"productId", "P-1"}, {"name", product.name},
                                                                {"quantity", 1}}},
                                                   {"price", merchant_money(price)}}}}})},
          {"status", "NEW"},
          {"createdAt", demo_time(days > 1 ? days - 1 : 0, 0)},
          {"returnMethod", "APM"},
          {"trackingNumber", fmt::format("6800{:020}", 300 + i)},
          // Nothing refunded yet: the whole order, its delivery included, may
          // still be refunded.
          {"remainingRefundAmount", order["finalPrice"]},
          {"order", {{"orderId", order["id"]}, {"totalOrderValue", order["finalPrice"]}}},
      };
      // The returns go through every state a seller meets, in turn: new and
      // on its way, new and delivered, accepted with its refund (every second
      // one's payment declined for the merchant's balance, to be paid again
      // with the platform's own amount: the item, not the delivery),
      // rejected. Decided without drawing from the generator, so the rest of
      // the demo stays as it was.
      const std::size_t nth = returns_.returns.size();
      if (nth % 4 >= 1) details["deliveredAt"] = demo_time(days > 2 ? days - 2 : 0, 0);
      if (nth % 4 == 2) {
        const std::string refund_id = fmt::format("11111111-2222-4333-8444-{:012}", returns_.refunds.size() + 1);
        details["status"] = "ACCEPTED";
        details["refundId"] = refund_id;
        details["refundPaymentStatus"] = "REFUNDED";
        // The refund is for the item's price, without the delivery, yet the remaining amount is
        // set to 0, so nothing more is offered for refunding.
        details["refundAmount"] = merchant_money(price);
        details["remainingRefundAmount"] = merchant_money(0);
        returns_.refunds.push_back({{"id", refund_id},
                                    {"submissionId", details["id"]},
                                    {"dateSubmitted", demo_time(days > 3 ? days - 3 : 0, 0)},
                                    {"status", "ACCEPTED"},
                                    {"refundAmount", merchant_money(price)},
                                    {"refundPaymentStatus", "REFUNDED"},
                                    {"refundSource", "RETURN"},
                                    {"order", {{"orderId", order["id"]}}}});
        // Seventh, fifteenth and so on, which are among the accepted ones. The status goes on both
        // records, as the retry route looks at the refund and a client at the return.
        if (nth % 8 == 6)
          for (Json* record : {&details, &returns_.refunds.back()}) {
            (*record)["refundPaymentStatus"] = "DECLINED";
            (*record)["paymentDeclinedReason"] = "MERCHANT_INSUFFICIENT_BALANCE";
          }
      } else if (nth % 4 == 3) {
        details["status"] = "REJECTED";
        details["rejectReason"] = reject_reasons()[0]["description"];
      }
      returns_.returns.push_back(std::move(details));
    }
    orders_.push_back(std::move(order));
  }
}

FakeResponse FakeInpostMerchantServer::handle(const FakeRequest& request) {
  // Pictures are answered before the lock and before intercept(), which is given the 401 reply, so
  // they load without going through the scripted failures.
  if (auto picture = demo_picture_response(request)) return *picture;
  std::lock_guard lock(mutex_);
  if (auto scripted = intercept(request, status(401, R"({"errorCode":"UNAUTHORIZED"})"))) return *scripted;
  const auto parts = path_segments(request.path());
  if (parts.size() < 3 || parts[0] != "inpsa") return status(404, R"({"errorCode":"NOT_FOUND"})");
  const std::string version = parts[1];
  const std::string& m = request.method;
  const auto not_found = status(404, R"({"errorCode":"NOT_FOUND","errorMessage":"Nie znaleziono"})");
  if (m == "GET" && parts.size() == 3 && parts[2] == "organizations" && version == "v1") {
    Json list = Json::array();
    // The same organization is repeated with the same id; a count of 0 gives an empty list.
    for (int i = 0; i < organization_count_; ++i)
      list.push_back({{"id", organization_id_}, {"name", "Sklep Demo"}, {"type", "MERCHANT"}, {"status", "ACTIVE"}});
    return FakeResponse::json(200, list.dump());
  }
  if (version == "v2" && parts.size() == 4 && parts[2] == "dictionaries" && parts[3] == "return-reject-reasons")
    return FakeResponse::json(200, reject_reasons().dump());
  if (version == "v1" && m == "GET" && parts[2] == "categories") {
    if (parts.size() == 3) return FakeResponse::json(200, category_tree().dump());
    if (parts.size() == 5 && parts[4] == "attributes") {
      std::vector<std::string> ids;
      collect_category_ids(category_tree(), ids);
      if (std::find(ids.begin(), ids.end(), parts[3]) == ids.end()) return not_found;
      return FakeResponse::json(200, category_attributes(parts[3]).dump());
    }
  }
  // The organizations, dictionaries and categories above have no organization in their path, so
  // they come first. Past this line five segments and the right organization are certain, which
  // the route helpers build on.
  if (parts.size() < 5 || parts[2] != "organizations" || parts[3] != organization_id_) return not_found;
  const std::string area = parts[4];
  auto find = [](std::vector<Json>& all, const std::string& key, const std::string& id) -> Json* {
    for (auto& item : all)
      if (item[key].get<std::string>() == id) return &item;
    return nullptr;
  };
  if (area == "orders" && version == "v1") {
    if (parts.size() == 5 && m == "GET") {
      // Orders updated at or after "updatedAtGte" (times in one UTC form compare as text).
      const auto since = request.query_param("updatedAtGte");
      std::vector<Json> changed;
      // Without updatedAt the creation time counts. That default is worked out even when updatedAt
      // is there, so with a filter set each order needs a createdAt. The page is cut after
      // filtering, so its total counts the matching orders.
      for (const auto& order : orders_)
        if (since.empty() || order.value("updatedAt", order["createdAt"].get<std::string>()) >= since)
          changed.push_back(order);
      return FakeResponse::json(200, page_of(changed, request, "data").dump());
    }
    // Stands before the lookup by id, which would take the word commands for an order. Commands of
    // orders are not kept: any id reads SUCCESS.
    if (parts.size() == 7 && parts[5] == "commands" && m == "GET")
      return FakeResponse::json(200, Json{{"commandId", parts[6]}, {"status", "SUCCESS"}}.dump());
    Json* order = parts.size() >= 6 ? find(orders_, "id", parts[5]) : nullptr;
    if (!order) return not_found;
    if (parts.size() == 6 && m == "GET") return FakeResponse::json(200, order->dump());
    if (parts.size() == 7 && parts[6] == "accept" && m == "POST") {
      (*order)["status"] = "ACCEPTED";
      return FakeResponse::json(
          200, Json{{"commandId", fmt::format("00000000-0000-4000-8000-{:012}", ++commands_)}, {"status", "PENDING"}}.dump());
    }
  }
  if (area == "offers" && version == "v1" && parts.size() == 7 && parts[5] == "commands" && m == "GET") {
    // An id the fake has not met reads SUCCESS, with no 404.
    Json reply = {{"commandId", parts[6]}, {"status", "SUCCESS"}};
    if (auto it = offer_commands_.find(parts[6]); it != offer_commands_.end()) {
      auto& statuses = it->second.statuses;
      reply["status"] = statuses.front();
      // Each read uses up one status, but the last one stays: PENDING, PENDING, FAILURE gives
      // FAILURE on the third read and on those after it.
      if (statuses.size() > 1) statuses.erase(statuses.begin());
      if (reply["status"] == "FAILURE") reply["errors"] = it->second.errors;
    }
    // A failed create keeps no offer.
    if (auto made = created_by_command_.find(parts[6]); made != created_by_command_.end() && reply["status"] == "FAILURE")
      std::erase_if(offers_, [&](const Json& envelope) { return envelope["offer"]["id"] == made->second; });
    // The new stock appears when a read reports SUCCESS; while the command is pending, or after it
    // failed, the offer goes on showing the old quantity.
    if (reply["status"] == "SUCCESS") apply_stock_change(parts[6]);
    return FakeResponse::json(200, reply.dump());
  }
  // Must stand before the line that sends the other writes on, where the word stocks would be
  // taken for an offer id and answered with 404.
  if (area == "offers" && version == "v1" && parts.size() == 6 && parts[5] == "stocks" && m == "PATCH") {
    const Json updates = Json::parse(request.body, nullptr, false);
    if (!updates.is_array())
      return FakeResponse::json(400, R"({"errorCode":"VALIDATION","errorMessage":"Niepoprawne dane"})");
    Json replies = Json::array();
    for (const auto& update : updates) {
      const std::string offer_id = update.value("offerId", "");
      const bool known = std::any_of(offers_.begin(), offers_.end(),
                                     [&](const Json& envelope) { return envelope["offer"]["id"] == offer_id; });
      // Updates for unknown offers or without a stock get no entry in the reply and no command,
      // while the rest of the request is still carried out.
      if (!known || !update.contains("stock")) continue;
      const std::string command_id = fmt::format("00000000-0000-4000-9000-{:012}", ++commands_);
      // The change is put aside first, so that apply_stock_change() finds it, here or at a later
      // read of the command. A stock without a quantity counts as 0.
      stock_changes_[command_id] = {offer_id, update["stock"].value("quantity", std::int64_t{0})};
      offer_commands_[command_id] = OfferCommand{stock_statuses_, stock_errors_};
      auto& statuses = offer_commands_[command_id].statuses;
      const std::string status = statuses.front();
      // The reply has used the first status, so the command's first read must go on with the next.
      // With PENDING and SUCCESS the reply says PENDING and the first read says SUCCESS and
      // changes the stock.
      if (statuses.size() > 1) statuses.erase(statuses.begin());
      if (status == "SUCCESS") apply_stock_change(command_id);
      const std::string named = foreign_stock_reply_ ? "ffffffff-0000-4000-8000-00000000ffff" : offer_id;
      replies.push_back({{"commandId", command_id}, {"offerId", named}, {"status", status}});
    }
    return FakeResponse::json(202, replies.dump());
  }
  if (area == "offers" && version == "v1" && parts.size() == 6 && parts[5] == "hint" && m == "GET") {
    // Pairs each query name with the product's member. A hint must contain the text of every field
    // given, as a part of the value and with the same case; an empty field is not compared, so a
    // query without any of them finds all the hints.
    const std::array<std::pair<const char*, const char*>, 3> fields = {
        {{"ean", "ean"}, {"mpn", "manufacturerProductNumber"}, {"name", "name"}}};
    std::vector<Json> found;
    for (const auto& hint : hints_) {
      bool match = true;
      for (const auto& [key, member] : fields) {
        const std::string wanted = request.query_param(key);
        if (wanted.empty()) continue;
        const std::string have = hint.value(member, "");
        if (have.find(wanted) == std::string::npos) match = false;
      }
      if (match) found.push_back({{"product", hint}});
    }
    return FakeResponse::json(200, page_of(found, request, "data").dump());
  }
  // Comes after the hint route, which has the same number of segments and would otherwise be
  // searched for as an offer id.
  if (area == "offers" && version == "v1" && parts.size() == 6 && m == "GET") {
    for (const auto& envelope : offers_)
      if (envelope["offer"]["id"] == parts[5]) return FakeResponse::json(200, envelope.dump());
    return not_found;
  }
  if (area == "offers" && version == "v1" && parts.size() == 7 && parts[6] == "attachments" && m == "GET") {
    const bool known = std::any_of(offers_.begin(), offers_.end(),
                                   [&](const Json& envelope) { return envelope["offer"]["id"] == parts[5]; });
    // An unknown offer gives 404, but a known one without attachments gives an empty page.
    if (!known) return not_found;
    auto it = attachments_.find(parts[5]);
    return FakeResponse::json(200, page_of(it == attachments_.end() ? std::vector<Json>{} : it->second, request, "data").dump());
  }
  if (area == "offers" && version == "v1" && m != "GET") return offer_write_routes(request, parts);
  // The plain listing of offers lives in offer_write_routes() too, though it is a read, so a GET
  // with five segments is passed on as well.
  if (area == "offers" && version == "v1" && parts.size() == 5) return offer_write_routes(request, parts);
  if (auto answer = return_routes(request, parts)) return *answer;
  return not_found;
}

}  // namespace vestrano::fakes
