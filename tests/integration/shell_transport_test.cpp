// The program over its real transport: launch code and cookie, Host and
// Origin checks, commands, events, plug-ins, the file table and the asset route.
#include <fstream>
#include <map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "commands/events.hpp"
#include "commands/run_states.hpp"
#include "integration/harness.hpp"
#include "shell/access.hpp"
#include "shell/asset_route.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The literal address matters: the transport test below shows that localhost with the right port
// is refused with 403.
std::string host_of(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }
std::string origin_of(std::uint16_t port) { return "http://" + host_of(port); }

// An empty cookie or an absent origin leaves that header out altogether instead of sending it
// blank, so a case can ask what happens without the header and what happens with a wrong value in
// it.
Headers upgrade_headers(std::uint16_t port, const std::string& cookie, std::optional<std::string> origin) {
  Headers h{{"Connection", "Upgrade"},
            {"Upgrade", "websocket"},
            {"Sec-WebSocket-Version", "13"},
            {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
  if (!cookie.empty()) h.emplace_back("Cookie", cookie);
  if (origin) h.emplace_back("Origin", *origin);
  (void)port;
  return h;
}

// The start address is fetched once and its code sent twice, so the second request differs from
// the first in nothing but the code being spent. The 303 to "/" also means that the browser ends
// at an address without the code.
TEST(LaunchCode, IsSwappedForACookieOnceAndRefusedTheSecondTime) {
  TestApp app;
  auto url = app.launch_url();
  auto start = parse_start_address(url);
  auto first = http_request(start.port, "GET", "/?launch=" + start.code);
  EXPECT_EQ(first.status, 303u);
  EXPECT_EQ(first.header("location"), "/");
  auto cookie = first.header("set-cookie");
  // The expected name is computed from the port. Browsers do not keep cookies of different ports
  // on one host apart, so the name has to do it.
  EXPECT_TRUE(cookie.starts_with(shell::session_cookie_name(start.port) + "=")) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  auto second = http_request(start.port, "GET", "/?launch=" + start.code);
  EXPECT_EQ(second.status, 403u);
  EXPECT_TRUE(second.header("set-cookie").empty());

  // A code that was not handed out gets the same 403 as a spent one.
  auto made_up = http_request(start.port, "GET", "/?launch=" + std::string(64, 'a'));
  EXPECT_EQ(made_up.status, 403u);
}

TEST(Transport, RefusesRequestsWithoutTheCookieAForeignHostOrAForeignOrigin) {
  TestApp app;
  auto url = app.launch_url();
  auto port = parse_start_address(url).port;
  // This spends the launch code, and the cookie serves the rest of the test. The assertion stops
  // the test on an empty cookie because upgrade_headers would leave it out, and the origin cases
  // would then meet the cookie check instead.
  auto cookie = redeem_launch(url);
  ASSERT_FALSE(cookie.empty());
  // %2F is an escaped slash, so this names /tmp/x, a path outside the asset scope. The 401
  // expected for it below shows that the missing cookie is noticed before the path is judged.
  auto asset = std::string(shell::asset_route_prefix) + "%2Ftmp%2Fx";

  struct Case {
    const char* name;
    std::string target;
    Headers headers;
    unsigned status;
  };
  // A case breaks one thing and keeps the rest right, so that its status points at one check: 401
  // for a missing or wrong cookie, 403 for a host or origin that is not the program's own, 405 for
  // the method. The post, for example, carries the valid cookie and the program's own origin. When
  // adding a case, keep the other headers valid.
  const std::vector<Case> cases{
      {"page without cookie", "/", {}, 401},
      {"asset without cookie", asset, {}, 401},
      {"socket without cookie", "/ws", upgrade_headers(port, "", origin_of(port)), 401},
      {"page with a foreign host", "/", {{"Cookie", cookie}, {"Host", "evil.example:" + std::to_string(port)}}, 403},
      {"page with localhost as host", "/", {{"Cookie", cookie}, {"Host", "localhost:" + std::to_string(port)}}, 403},
      {"page with another port", "/", {{"Cookie", cookie}, {"Host", "127.0.0.1:1"}}, 403},
      {"socket with a foreign origin", "/ws", upgrade_headers(port, cookie, "http://evil.example"), 403},
      {"socket without an origin", "/ws", upgrade_headers(port, cookie, std::nullopt), 403},
      {"page with a foreign origin", "/", {{"Cookie", cookie}, {"Origin", "http://evil.example"}}, 403},
      {"post", "/", {{"Cookie", cookie}, {"Origin", origin_of(port)}}, 405},
      {"forged cookie", "/", {{"Cookie", shell::session_cookie_name(port) + "=" + std::string(64, '0')}}, 401},
  };
  for (const auto& c : cases) {
    // The case's name picks the method, so renaming "post" would send a GET and miss the 405. The
    // std::string makes this a comparison of text; two plain char pointers would be compared by
    // address.
    auto res = http_request(port, c.name == std::string("post") ? "POST" : "GET", c.target, c.headers);
    EXPECT_EQ(res.status, c.status) << c.name;
    // Refusals are checked too: no answer may give another site's script leave to read it.
    EXPECT_TRUE(res.header("access-control-allow-origin").empty()) << c.name;
  }

  // The counterpart of the refusals: a page may be asked for without an Origin, while the socket
  // case without one gets 403.
  auto ok = http_request(port, "GET", "/", {{"Cookie", cookie}});
  EXPECT_EQ(ok.status, 200u);
  auto with_own_origin = http_request(port, "GET", "/", {{"Cookie", cookie}, {"Origin", origin_of(port)}});
  EXPECT_EQ(with_own_origin.status, 200u);
}

TEST(FileTable, AnswersEveryPathWithTheBootPageWhenOnlyItIsStored) {
  TestApp app;
  auto url = app.launch_url();
  auto port = parse_start_address(url).port;
  auto cookie = redeem_launch(url);
  // The targets cover the root, the page by name with and without its ending, a picture that is
  // not stored, with a query and a fragment, and an address below a made-up folder.
  for (std::string target : {"/", "/index.html", "/index", "/logos/missing.png?v=2#x", "/oferty/12"}) {
    auto res = http_request(port, "GET", target, {{"Cookie", cookie}});
    EXPECT_EQ(res.status, 200u) << target;
    // The type is that of the page sent, not of the name asked for, so even the .png target is
    // answered as HTML.
    EXPECT_EQ(res.header("content-type"), "text/html;charset=utf-8") << target;
    EXPECT_NE(res.body.find("Uruchamiamy Vestrano…"), std::string::npos) << target;
    EXPECT_TRUE(res.header("access-control-allow-origin").empty());
    // The hash source in the policy lets an inline script run when its SHA-256 matches. The test
    // stops at the prefix, so editing the page's script does not need a new hash here.
    EXPECT_NE(res.header("content-security-policy").find("script-src 'self' 'sha256-"), std::string::npos) << target;
  }
  // HTTP lets HEAD announce the length of the body that GET would send, hence an empty body beside
  // a length other than 0.
  auto head = http_request(port, "HEAD", "/", {{"Cookie", cookie}});
  EXPECT_EQ(head.status, 200u);
  EXPECT_TRUE(head.body.empty());
  EXPECT_NE(head.header("content-length"), "0");
}

TEST(Commands, UnknownNamesGetTheNotFoundText) {
  TestApp app;
  auto client = app.client();
  // A near miss of a catalogue name, case changes, a trailing blank, nonsense.
  for (std::string name : {"offer_editor_catalog_proposal", "Orders_sync", "list_connectable_platforms ", "drop_everything", ""}) {
    auto answer = client->invoke(name);
    EXPECT_FALSE(answer.ok) << name;
    // The name is repeated exactly as received: the one with a trailing blank gives two blanks
    // before "not found", and so does the empty name.
    EXPECT_EQ(answer.value, Json("Command " + name + " not found")) << name;
  }
}

TEST(Commands, AnInlineCommandAnswers) {
  TestApp app;
  auto client = app.client();
  // The command takes no arguments, and a key it does not know is no error.
  auto answer = client->invoke("list_connectable_platforms", Json{{"ignored", true}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json::parse(R"(["allegro","erli","inpost_merchant","inpost","ksef"])"));

  // The platform is accepted with a capital letter here, although the list above spells it in
  // lower case.
  auto scopes = client->invoke("offers_sync_scopes", Json{{"platform", "Allegro"}});
  ASSERT_TRUE(scopes.ok);
  EXPECT_EQ(scopes.value, Json::parse(R"(["active","drafts","ended"])"));

  // Without arguments the failure names both the key and the command. The two literals below join
  // into one sentence, so the blank at the end of the first is part of the text.
  auto missing = client->invoke("offers_sync_scopes");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, Json("invalid args `platform` for command `offers_sync_scopes`: command offers_sync_scopes "
                                "missing required key platform"));
}

TEST(Commands, ATaskCommandAnswersAfterItsTaskEnds) {
  TestApp::Options options;
  options.extra_commands = [](commands::CommandRegistry& registry) {
    // A stand-in body in place of a task command's own: it waits for one turn
    // of the task executor before it answers.
    registry.put_task("get_warehouse_sync_mode", [](commands::CommandContext ctx) -> Task<commands::CommandOutcome> {
      auto executor = co_await asio::this_coro::executor;
      // Posting to its own executor suspends the coroutine and queues its continuation, so the
      // answer cannot come from the same step that started the task.
      co_await asio::post(executor, asio::use_awaitable);
      co_return commands::ok_json(Json{{"command", ctx.command}});
    });
    // A failure's text reaches the client as the answer's value with ok false; no exception is
    // involved.
    registry.put_task("set_warehouse_sync_mode", [](commands::CommandContext) -> Task<commands::CommandOutcome> {
      co_return commands::failure("err_server_unavailable");
    });
  };
  TestApp app(options);
  auto client = app.client();
  auto ok = client->invoke("get_warehouse_sync_mode");
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, Json({{"command", "get_warehouse_sync_mode"}}));
  auto failed = client->invoke("set_warehouse_sync_mode");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, Json("err_server_unavailable"));
}

TEST(Events, ReachAListenerInTheEnvelopeOnlyWhileTheOwnerIsSignedIn) {
  TestApp::Options options;
  options.extra_commands = [](commands::CommandRegistry& registry) {
    // Starts an "operation" of owner 7 that reports once (a stand-in in place
    // of the command's own body).
    registry.put_task("offers_sync_by_accounts", [](commands::CommandContext ctx) -> Task<commands::CommandOutcome> {
      // The number goes both into the event and into the command's answer, which lets the test
      // tell which run an event belongs to.
      auto id = commands::next_operation_id();
      commands::emit_for_owner(*ctx.app, 7, id, "orders-sync-progress",
                               R"({"current":1,"total":2,"statusKey":"orders.syncProgress.status.fetching"})");
      co_return commands::ok_json(Json(id));
    });
  };
  TestApp app(options);
  app.sign_in_owner("7");
  auto client = app.client();
  // Listening comes before the first run, since a report sent to nobody is not kept for later.
  client->listen("orders-sync-progress");

  auto first = client->invoke("offers_sync_by_accounts");
  ASSERT_TRUE(first.ok);
  auto event = client->next_event("orders-sync-progress");
  ASSERT_TRUE(event);
  // The envelope wraps the command's own data: if the run answered 5, the event reads ownerId 7,
  // operationId 5 and the progress object under data.
  EXPECT_EQ(*event, Json::parse(R"({"ownerId":7,"operationId":)" + first.value.dump() +
                                R"(,"data":{"current":1,"total":2,"statusKey":"orders.syncProgress.status.fetching"}})"));

  auto second = client->invoke("offers_sync_by_accounts");
  ASSERT_TRUE(second.ok);
  // Numbers rise by one per operation, which holds here because nothing else takes a number
  // between the two runs.
  EXPECT_EQ(second.value.get<std::uint64_t>(), first.value.get<std::uint64_t>() + 1);
  // Taking the second event off the client's queue matters: left there, it would turn up in the
  // later check that nothing was sent.
  ASSERT_TRUE(client->next_event("orders-sync-progress"));

  app.sign_in_owner("8");  // another owner signed in
  ASSERT_TRUE(client->invoke("offers_sync_by_accounts").ok);
  app.sign_in_owner("");  // signed out
  ASSERT_TRUE(client->invoke("offers_sync_by_accounts").ok);
  EXPECT_EQ(events_sent_so_far(app, *client, "orders-sync-progress"), std::vector<Json>{});

  // Not listened to: the run's report is not sent, so once listened to again
  // the next report is the next run's.
  app.sign_in_owner("7");
  client->unlisten("orders-sync-progress");
  ASSERT_TRUE(client->invoke("offers_sync_by_accounts").ok);
  client->listen("orders-sync-progress");
  auto next = client->invoke("offers_sync_by_accounts");
  ASSERT_TRUE(next.ok);
  auto reported = client->next_event("orders-sync-progress");
  ASSERT_TRUE(reported);
  // If the report of the run made while not listening had been sent, it would be first in the
  // queue and carry the previous run's number.
  EXPECT_EQ((*reported)["operationId"], next.value);
}

TEST(Events, AProgressReporterRecordsTheRunStateThenSends) {
  TestApp::Options options;
  options.extra_commands = [](commands::CommandRegistry& registry) {
    registry.put_task("returns_sync", [](commands::CommandContext ctx) -> Task<commands::CommandOutcome> {
      auto state = ctx.state<commands::ReturnsSyncState>("state");
      if (!state) co_return commands::failure(state.error());
      // The guard marks owner 7's sync as running; when it cannot be had, the command answers busy
      // instead of starting a second run.
      auto guard = commands::try_begin_returns_sync(*state, 7);
      if (!guard) co_return commands::failure("err_local_busy");
      commands::ReturnsSyncProgressReporter report{{ctx.app, 7, commands::next_operation_id()}, *state};
      report(records::SyncProgress{3, 9, std::string("allegro / sklep"), "returns.sync.fetching"});
      // The status is read before the guard is released, because the test expects to see running
      // as true together with the recorded progress.
      auto status = commands::read_returns_sync_status(**state, 7);
      guard->release();
      co_return commands::ok_text(vestrano::json::write_text(status));
    });
  };
  TestApp app(options);
  app.sign_in_owner("7");
  auto client = app.client();
  client->listen("returns-sync-progress");
  auto status = client->invoke("returns_sync");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value["running"], true);
  // This 3 comes from the stored run state by way of the command's answer, while the event below
  // shows the same report as sent. Together they cover both things the reporter does.
  EXPECT_EQ(status.value["progress"]["current"], 3);
  auto event = client->next_event("returns-sync-progress");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["data"], Json::parse(R"({"current":3,"total":9,"account":"allegro / sklep",
      "statusKey":"returns.sync.fetching"})"));
}

TEST(Events, AnInvalidNameIsRefusedByTheShell) {
  TestApp app;
  // The first name fails for its blank; the second is valid, so there the refusal is due to a
  // payload that is not JSON. The third shows characters that are allowed: slash, colon,
  // underscore, hyphen and digits. No client is listening, so true means accepted, not delivered.
  EXPECT_FALSE(app.shell().emit("orders sync", "null"));
  EXPECT_FALSE(app.shell().emit("orders-sync-end", "{not json"));
  EXPECT_TRUE(app.shell().emit("roruz-ivudivi/points:1_2", "null"));
}

TEST(Plugins, AreCheckedAgainstThePermissionTable) {
  TestApp app;
  auto client = app.client();
  auto denied = client->invoke("plugin:window|set_size", Json{{"value", 1}});
  EXPECT_FALSE(denied.ok);
  EXPECT_EQ(denied.value, Json("Command plugin:window|set_size not allowed by ACL"));
  auto machine_id = client->invoke("plugin:machine-uid|get_machine_uid");
  EXPECT_EQ(machine_id.value, Json("Command plugin:machine-uid|get_machine_uid not allowed by ACL"));

  auto version = client->invoke("plugin:app|version");
  ASSERT_TRUE(version.ok);
  // The version is written out, so this line has to follow when the program's version is raised.
  EXPECT_EQ(version.value, Json("1.2.21"));

  auto opened = client->invoke("plugin:opener|open_url", Json{{"url", "https://example.com/help"}});
  EXPECT_TRUE(opened.ok);
  // The command is permitted, as the call before shows, so this refusal is about the address: a
  // file address is not opened.
  auto refused = client->invoke("plugin:opener|open_url", Json{{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  auto launched = app.launched();
  // One launch after two calls proves that the refused address started no process. The address is
  // passed as an argument of its own, not as part of a command line.
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.com/help"}));

  // One queued pick serves one dialog. The open call uses it up and answers with a plain string,
  // not a list of one; the save call then finds nothing queued, which counts as the user
  // cancelling: a success with null.
  app.dialogs().queue_pick(std::vector<std::string>{"/home/u/cert.pem"});
  auto picked = client->invoke("plugin:dialog|open", Json{{"options", {{"title", "Certyfikat"}}}});
  ASSERT_TRUE(picked.ok);
  EXPECT_EQ(picked.value, Json("/home/u/cert.pem"));
  auto cancelled = client->invoke("plugin:dialog|save", Json{{"options", Json::object()}});
  ASSERT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
  EXPECT_EQ(app.dialogs().titles().front(), "Certyfikat");
  EXPECT_EQ(client->invoke("plugin:dialog|available").value, Json(true));

  // Without a window the window plug-in answers with a failure, not success.
  auto fullscreen = client->invoke("plugin:window|set_fullscreen", Json{{"value", true}});
  EXPECT_FALSE(fullscreen.ok);
}

TEST(Socket, AnswersMalformedMessagesWithAFailure) {
  TestApp app;
  auto client = app.client();
  // The failure must come back under the id that was sent, or the client could not match it to its
  // call; hence the id is given a second time as the one to wait for.
  auto no_cmd = client->send_raw(R"({"t":"invoke","id":"x1"})", "x1");
  ASSERT_TRUE(no_cmd);
  EXPECT_FALSE(no_cmd->ok);
  auto unknown = client->send_raw(R"({"t":"subscribe","id":"x2"})", "x2");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->ok);
  // The connection still works afterwards.
  EXPECT_TRUE(client->invoke("list_connectable_platforms").ok);
}

// A WebSocket client that hands back the server's messages as the bytes
// they arrived as.
class RawSocket {
 public:
  // The order is fixed: connect, set the decorator, then shake hands. The decorator adds the
  // cookie and origin to the upgrade request, and the transport test shows that a socket lacking
  // them is refused with 401 or 403.
  RawSocket(std::uint16_t port, const std::string& cookie) : ws_(io_) {
    boost::beast::get_lowest_layer(ws_).connect(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port));
    const std::string host = host_of(port);
    ws_.set_option(boost::beast::websocket::stream_base::decorator(
        [cookie, host](boost::beast::websocket::request_type& req) {
          req.set(boost::beast::http::field::cookie, cookie);
          req.set(boost::beast::http::field::origin, "http://" + host);
        }));
    // 64u << 20 is 67,108,864 bytes, far above the roughly 2.3 million of the largest answer
    // below.
    ws_.read_message_max(64u << 20);
    ws_.handshake(host, "/ws");
  }
  void send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }
  // Blocks until a whole message is there, joining its frames, and has no time limit of its own.
  // Call it no more often than there are messages due.
  std::string read_text() {
    boost::beast::flat_buffer buffer;
    ws_.read(buffer);
    EXPECT_TRUE(ws_.got_text());
    return boost::beast::buffers_to_string(buffer.data());
  }

 private:
  // Declared before the stream, which is built on it and must be destroyed first.
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
};

TEST(Socket, AnswersArriveWholeInTheirEnvelopeWithTheValueAsTheCommandWroteIt) {
  // Larger than any socket buffer, so that it leaves in several writes; with
  // text that is escaped and text that is not, in the command's own order.
  std::string big = "{\"z\":[";
  // An entry takes 39 bytes in UTF-8 with its comma, the first one 38, so 60,000 of them and the
  // frame around them make 2,340,013 bytes. Key "z" stands before "a" on purpose: parsing and
  // writing the text again with nlohmann::json would sort the keys and show up as a difference.
  for (int i = 0; i < 60000; ++i) big += fmt::format("{}\"zażółć \\\"gęślą\\\" jaźń {:05}\"", i ? "," : "", i);
  big += "],\"a\":1}";
  TestApp::Options options;
  options.extra_commands = [big](commands::CommandRegistry& registry) {
    registry.put_task("get_warehouse_sync_mode", [big](commands::CommandContext) -> Task<commands::CommandOutcome> {
      co_return commands::ok_text(big);
    });
    registry.put_task("set_warehouse_sync_mode", [](commands::CommandContext) -> Task<commands::CommandOutcome> {
      co_return commands::failure("err_server_unavailable");
    });
  };
  TestApp app(options);
  auto url = app.launch_url();
  RawSocket socket(parse_start_address(url).port, redeem_launch(url));
  // The keys are ids as JSON text, so the number 1 and the string "two" stay distinguishable, and
  // an id has to return in the type it was sent in.
  const std::map<std::string, std::string> expected{
      {"1", R"({"t":"result","id":1,"ok":true,"data":)" + big + "}"},
      {"\"two\"", R"({"t":"result","id":"two","ok":true,"data":["allegro","erli","inpost_merchant","inpost","ksef"]})"},
      {"3", R"({"t":"result","id":3,"ok":false,"error":"err_server_unavailable"})"},
      {"\"l\"", R"({"t":"result","id":"l","ok":true,"data":null})"},
      {"5", R"({"t":"result","id":5,"ok":true,"data":)" + big + "}"},
  };
  socket.send(R"({"t":"invoke","id":1,"cmd":"get_warehouse_sync_mode"})");
  socket.send(R"({"t":"invoke","id":"two","cmd":"list_connectable_platforms"})");
  socket.send(R"({"t":"invoke","id":3,"cmd":"set_warehouse_sync_mode"})");
  socket.send(R"({"t":"listen","id":"l","event":"orders-sync-progress"})");
  socket.send(R"({"t":"invoke","id":5,"cmd":"get_warehouse_sync_mode"})");
  std::map<std::string, std::string> received;
  // Answers are gathered by id because the requests are sent without waiting, and a short answer
  // may overtake a long one.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto text = socket.read_text();
    auto id = Json::parse(text, nullptr, false).value("id", Json()).dump();
    received[id] = std::move(text);
  }
  // Two answers under one id would overwrite each other and leave fewer entries than expected.
  ASSERT_EQ(received.size(), expected.size());
  for (const auto& [id, text] : expected) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(received.contains(id));
    EXPECT_EQ(received[id].size(), text.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints the first 200 bytes, where EXPECT_EQ
    // would print both texts of over two million.
    EXPECT_TRUE(received[id] == text) << received[id].substr(0, 200);
  }
}

class AssetRoute : public ::testing::Test {
 protected:
  // Builds a picture inside the scope and a secret file outside it, then two links that lie inside
  // but lead out. The picture's name has a blank and a Polish letter, so its address needs
  // escaping. Its content is the 8-byte PNG signature and ten digits, 18 bytes in all, which puts
  // digit 0 at offset 8.
  void SetUp() override {
    scope_ = app_.data_dir() / "local";
    fs::create_directories(scope_ / "offer-images" / "12");
    picture_ = scope_ / "offer-images" / "12" / "zdjęcie 1.png";
    std::ofstream(picture_, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "0123456789";
    outside_dir_ = make_temp_dir("vestrano-outside");
    outside_ = outside_dir_ / "secret.txt";
    std::ofstream(outside_) << "secret";
    fs::create_symlink(outside_, scope_ / "offer-images" / "link.txt");
    fs::create_directory_symlink(outside_dir_, scope_ / "offer-images" / "linkdir");
    auto url = app_.launch_url();
    port_ = parse_start_address(url).port;
    cookie_ = redeem_launch(url);
  }
  void TearDown() override { fs::remove_all(outside_dir_); }

  // Writes the address with the program's own function, as against get_raw, which sends a target
  // exactly as the test spells it.
  HttpResult get(const fs::path& path, Headers extra = {}) {
    extra.emplace_back("Cookie", cookie_);
    return http_request(port_, "GET", shell::asset_address(path), extra);
  }
  HttpResult get_raw(const std::string& target) { return http_request(port_, "GET", target, {{"Cookie", cookie_}}); }

  TestApp app_;
  fs::path scope_, picture_, outside_dir_, outside_;
  std::uint16_t port_ = 0;
  std::string cookie_;
};

TEST_F(AssetRoute, ServesAFileOfTheScopeWholeAndByRange) {
  auto whole = get(picture_);
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.header("content-type"), "image/png");
  EXPECT_EQ(whole.body.size(), 18u);
  EXPECT_TRUE(whole.header("access-control-allow-origin").empty());

  // Offset 9 holds digit 1, so the open range runs to the last offset, 17, and gives nine bytes.
  auto second_half = get(picture_, {{"Range", "bytes=9-"}});
  EXPECT_EQ(second_half.status, 206u);
  EXPECT_EQ(second_half.body, "123456789");
  EXPECT_EQ(second_half.header("content-range"), "bytes 9-17/18");

  // Offsets 8 and 9 hold "01", 16 and 17 hold "89". With two ranges, the type and range of a piece
  // stand in its own part of the multipart body.
  auto two = get(picture_, {{"Range", "bytes=8-9,16-17"}});
  EXPECT_EQ(two.status, 206u);
  EXPECT_NE(two.header("content-type").find("multipart/byteranges"), std::string::npos);
  EXPECT_NE(two.body.find("Content-Range: bytes 8-9/18\r\n\r\n01"), std::string::npos);
  EXPECT_NE(two.body.find("Content-Range: bytes 16-17/18\r\n\r\n89"), std::string::npos);

  // The last offset is 17, so nothing can be sent; the answer still tells the full size.
  auto beyond = get(picture_, {{"Range", "bytes=100-"}});
  EXPECT_EQ(beyond.status, 416u);
  EXPECT_EQ(beyond.header("content-range"), "bytes */18");
}

TEST_F(AssetRoute, RefusesParentStepsSymlinksOutOfTheScopeAndOutsidePaths) {
  // The %2F after the prefix puts back the leading slash that relative_path() drops. Two steps up
  // from local/offer-images lead to secret.txt in the data folder, outside the scope.
  const std::string prefix(shell::asset_route_prefix);
  // A parent step, written plainly and escaped.
  EXPECT_EQ(get_raw(prefix + "%2F" + scope_.relative_path().string() + "%2Foffer-images%2F..%2F..%2Fsecret.txt").status, 403u);
  // This path leads back to the existing picture inside the scope and is refused all the same: the
  // parent step itself is the reason, not where it ends.
  EXPECT_EQ(get(scope_ / "offer-images" / ".." / "offer-images" / "12" / "zdjęcie 1.png").status, 403u);
  // Neither linked path has a parent step and both read as inside the scope, so the refusal has to
  // come from where the links lead.
  EXPECT_EQ(get(scope_ / "offer-images" / "link.txt").status, 403u);
  EXPECT_EQ(get(scope_ / "offer-images" / "linkdir" / "secret.txt").status, 403u);
  EXPECT_EQ(get(outside_).status, 403u);
  EXPECT_EQ(get("/etc/passwd").status, 403u);
  // Inside the scope a path that gives no file is 404; the refusals above are 403.
  EXPECT_EQ(get(scope_ / "offer-images" / "missing.png").status, 404u);
  EXPECT_EQ(get(scope_ / "offer-images").status, 404u);  // a folder is no file
  // With the cookie this same address gives 200, so the 401 is due to the cookie alone.
  auto without_cookie = http_request(port_, "GET", shell::asset_address(picture_));
  EXPECT_EQ(without_cookie.status, 401u);
}

}  // namespace
}  // namespace vestrano::testing
