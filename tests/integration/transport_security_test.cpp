// The loopback server under hostile input from a page that holds the session:
// message nesting and size, malformed messages, answer queues of a client
// that does not read, listens, Range lists, the asset scope, duplicated Host
// headers and the pages' security policy; paths that would block a backup
// restore, descriptors that would outlive an exec, and the program's end on
// SIGTERM.
#include <fcntl.h>
#include <openssl/sha.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "commands/catalogue.hpp"
#include "core/async.hpp"
#include "core/base64.hpp"
#include "core/descriptors.hpp"
#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/sqlite.hpp"
#include "env_override.hpp"
#include "integration/harness.hpp"
#include "integration/virtual_display.hpp"
#include "net/http_client.hpp"
#include "records/event_names.hpp"
#include "shell/asset_route.hpp"
#include "shell/dialog_geometry.hpp"
#include "shell/dirs.hpp"
#include "shell/messages.hpp"
#include "shell/transfers.hpp"
#include "telemetry/secret_store.hpp"

extern char** environ;

namespace vestrano::testing {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(SocketBounds, EveryBadMessageIsAnsweredAndTheConnectionLives) {
  TestApp app;
  auto client = app.client();
  const std::string deep = nested(5000);
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> id;  // a result with this id; none: a {"t":"error"} message
  };
  const std::vector<Case> cases{
      {"deep args of a known command", R"({"t":"invoke","id":"a1","cmd":"list_connectable_platforms","args":)" + deep + "}", "a1"},
      {"deep args of an unknown command", R"({"t":"invoke","id":"a2","cmd":"no_such_command","args":)" + deep + "}", "a2"},
      {"deep id", R"({"t":"invoke","id":)" + deep + R"(,"cmd":"x"})", std::nullopt},
      {"deep listen id", R"({"t":"listen","id":)" + deep + R"(,"event":"orders-sync-end"})", std::nullopt},
      {"deep text alone", deep, std::nullopt},
      {"type that is not a string", R"({"t":5,"id":"a3"})", "a3"},
      {"type that is an object", R"({"t":{"x":1},"id":"a4"})", "a4"},
      {"unknown type", R"({"t":"subscribe","id":"a5"})", "a5"},
      {"invoke without cmd", R"({"t":"invoke","id":"a6"})", "a6"},
      {"listen with an invalid event name", R"({"t":"listen","id":"a7","event":"orders sync"})", "a7"},
      {"listen with a long event name", R"({"t":"listen","id":"a8","event":")" + std::string(200, 'e') + R"("})", "a8"},
      {"malformed JSON", "{not json", std::nullopt},
      {"null", "null", std::nullopt},
      {"an array", "[]", std::nullopt},
      {"empty text", "", std::nullopt},
      {"missing id", R"({"t":"invoke","cmd":"list_connectable_platforms"})", std::nullopt},
      {"fractional id", R"({"t":"invoke","id":1.5,"cmd":"list_connectable_platforms"})", std::nullopt},
      {"long id", R"({"t":"invoke","id":")" + std::string(200, 'i') + R"(","cmd":"list_connectable_platforms"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.id) {
      auto answer = client->send_raw(c.text, Json(*c.id));
      ASSERT_TRUE(answer);
      EXPECT_FALSE(answer->ok);
      EXPECT_TRUE(answer->value.is_string());
    } else {
      client->send_raw(c.text, Json(nullptr), 0ms);
      auto error = client->next_error();
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->starts_with("invalid message: ")) << *error;
    }
    ASSERT_TRUE(client->invoke("list_connectable_platforms").ok);
  }
  // Nesting up to the codec's limit is still a message.
  auto fine = client->invoke("list_connectable_platforms", Json{{"deep", Json::parse(nested(100))}});
  EXPECT_TRUE(fine.ok);
}

// The argument keys a command takes, as its catalogue entry names them.
std::vector<std::string> argument_keys(std::string_view params) {
  std::vector<std::string> keys;
  for (std::size_t at = params.find('"'); at != std::string_view::npos; at = params.find('"', at)) {
    const auto end = params.find('"', at + 1);
    if (end == std::string_view::npos) break;
    // A quoted word followed by ':' is a key; others are values ("login" or "register").
    if (end + 1 < params.size() && params[end + 1] == ':') keys.emplace_back(params.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return keys;
}

// Half a character in any argument of any command, in every form the page
// or a probe can send it, is answered with the call's id and names the
// argument; nothing of it is saved, and the connection goes on.
TEST(SocketBounds, HalfACharacterInAnyCommandsArgumentsIsAnsweredWithItsId) {
  TestApp app;
  app.sign_in_owner("1");
  auto client = app.client();
  // Each argument's value in four shapes: a half at the end of a name, a low
  // half alone, the halves the wrong way round, and a half deep in a record.
  const std::vector<std::function<std::string(const std::string&)>> shapes{
      [](const std::string& key) { return fmt::format(R"({{"{}":"Plan hali nr 3 \ud83d"}})", key); },
      [](const std::string& key) { return fmt::format(R"({{"{}":"\ude00"}})", key); },
      [](const std::string& key) { return fmt::format(R"({{"other":1,"{}":"\ude00\ud83d x"}})", key); },
      [](const std::string& key) { return fmt::format(R"({{"{}":{{"names":["ok",{{"pl":"\udbff"}}]}}}})", key); },
  };
  std::vector<std::string> commands;
  for (const auto& spec : commands::command_catalogue()) commands.emplace_back(spec.name);
  for (const char* plugin : {"plugin:dialog|open", "plugin:dialog|save", "plugin:opener|open_url"}) commands.emplace_back(plugin);
  std::int64_t id = 1000;
  std::size_t sent = 0;
  for (const auto& command : commands) {
    const auto* spec = commands::find_command(command);
    auto keys = spec ? argument_keys(spec->params) : std::vector<std::string>{};
    if (keys.empty()) keys.emplace_back(command.starts_with("plugin:") ? "options" : "any");
    for (const auto& key : keys) {
      const auto& shape = shapes[sent++ % shapes.size()];
      const auto text = fmt::format(R"({{"t":"invoke","id":{},"cmd":{},"args":{}}})", ++id, Json(command).dump(), shape(key));
      SCOPED_TRACE(text);
      auto answer = client->send_raw(text, Json(id));
      ASSERT_TRUE(answer) << "no answer with the call's id";
      EXPECT_FALSE(answer->ok);
      ASSERT_TRUE(answer->value.is_string());
      EXPECT_TRUE(answer->value.get<std::string>().starts_with(
          fmt::format("invalid args `{}` for command `{}`: ", key, command)))
          << answer->value;
    }
  }
  EXPECT_GT(sent, commands.size());
  // A yard named with half a character is never made, under any name.
  auto map = client->invoke("warehouse_map_load");
  ASSERT_TRUE(map.ok) << map.value;
  EXPECT_TRUE(map.value["yards"].empty()) << map.value;
  ASSERT_TRUE(client->invoke("list_connectable_platforms").ok);
}

TEST(SocketBounds, BinaryFramesAndOversizedMessagesCloseTheConnectionWithTheirCodes) {
  TestApp app;
  struct Case {
    const char* name;
    std::function<void(Client&)> send;
    int code;
  };
  const std::vector<Case> cases{
      {"binary frame", [](Client& c) { c.send_binary("\x01\x02"); }, 1003},
      {"message over the size limit",
       [](Client& c) {
         c.send_raw(R"({"t":"invoke","id":1,"cmd":"x","args":{"a":")" + std::string(shell::max_client_message_bytes, 'a') +
                        "\"}}",
                    Json(nullptr), 0ms);
       },
       1009},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = app.client();
    c.send(*client);
    EXPECT_EQ(client->wait_closed(), c.code);
  }
}

TEST(SocketBounds, AMessageOfTheLargestSizeIsReadAndAnswered) {
  TestApp app;
  auto client = app.client();
  const std::string head = R"({"t":"invoke","id":1,"cmd":"x","args":{"a":")";
  const std::string tail = "\"}}";
  const std::string message = head + std::string(shell::max_client_message_bytes - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(message.size(), shell::max_client_message_bytes);
  auto answer = client->send_raw(message, Json(1));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);  // no command "x": an answer, and the connection stays
  EXPECT_TRUE(client->invoke("list_connectable_platforms").ok);
}

TEST(SocketBounds, ListensAreCappedPerConnectionAndReplacedByTheirId) {
  TestApp app;
  auto client = app.client();
  for (std::size_t i = 0; i < shell::max_listens_per_connection; ++i) {
    auto ok = client->send_raw(Json{{"t", "listen"}, {"id", i}, {"event", fmt::format("event-{}", i)}}.dump(), Json(i));
    ASSERT_TRUE(ok && ok->ok) << i;
  }
  auto again = client->send_raw(R"({"t":"listen","id":3,"event":"other-event"})", Json(3));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ok);
  auto refused = client->send_raw(R"({"t":"listen","id":"one-more","event":"other-event"})", Json("one-more"));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->value, Json("too many listens on one connection (at most 256)"));
  ASSERT_TRUE(client->send_raw(R"({"t":"unlisten","id":4})", Json(4)));
  auto room = client->send_raw(R"({"t":"listen","id":"one-more","event":"other-event"})", Json("one-more"));
  ASSERT_TRUE(room);
  EXPECT_TRUE(room->ok);
}

// A WebSocket client that sends but does not read until told to.
class SilentClient {
 public:
  SilentClient(std::uint16_t port, const std::string& cookie) : ws_(io_) {
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    const std::string host = fmt::format("127.0.0.1:{}", port);
    ws_.set_option(websocket::stream_base::decorator([cookie, host](websocket::request_type& req) {
      req.set(beast::http::field::cookie, cookie);
      req.set(beast::http::field::origin, "http://" + host);
    }));
    ws_.read_message_max(64u << 20);
    ws_.handshake(host, "/ws");
  }
  void send(const std::string& text) { ws_.write(asio::buffer(text)); }
  // Reads until the connection ends: the results read and the close code.
  std::pair<int, int> drain() {
    int results = 0;
    beast::flat_buffer buffer;
    beast::error_code ec;
    while (!ec) {
      ws_.read(buffer, ec);
      if (!ec) ++results;
      buffer.consume(buffer.size());
    }
    return {results, ec == websocket::error::closed ? ws_.reason().code : -1};
  }

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
};

TEST(SocketBounds, AClientThatDoesNotReadIsClosedWhenItsAnswersPileUp) {
  constexpr int kInvokes = 80;
  TestApp::Options options;
  auto arrived = std::make_shared<std::atomic<int>>(0);
  auto answered = std::make_shared<std::atomic<int>>(0);
  auto release = std::make_shared<CancelSignal>();
  options.extra_commands = [=](commands::CommandRegistry& registry) {
    // A command with a 1 MiB answer: 80 of them exceed the queue's bound
    // (32 MiB) with what the sockets' buffers hold.
    // Each answers once all of them have arrived, so that the connection
    // takes every invoke before its answers pile up.
    registry.put_task("returns_sync_status", [=](commands::CommandContext) -> Task<commands::CommandOutcome> {
      ++*arrived;
      co_await release->wait();
      auto text = shell::json_string(std::string(1u << 20, 'x'));
      ++*answered;
      co_return commands::ok_text(std::move(text));
    });
  };
  TestApp app(options);
  auto url = app.launch_url();
  auto cookie = redeem_launch(url);
  SilentClient client(parse_start_address(url).port, cookie);
  for (int i = 0; i < kInvokes; ++i) client.send(Json{{"t", "invoke"}, {"id", i}, {"cmd", "returns_sync_status"}}.dump());
  // The server answers all of them before anything is read.
  ASSERT_TRUE(wait_until_true([&] { return arrived->load() == kInvokes; }))
      << "waited for the " << kInvokes << " invokes to reach their command; " << arrived->load() << " did";
  release->emit();
  ASSERT_TRUE(wait_until_true([&] { return answered->load() == kInvokes; }))
      << "waited for the " << kInvokes << " commands to answer; " << answered->load() << " did";
  auto [results, code] = client.drain();
  EXPECT_EQ(code, 1008);
  EXPECT_LT(results, kInvokes);
  // Other connections are not affected.
  EXPECT_TRUE(app.client()->invoke("list_connectable_platforms").ok);
}

// Sends `text` as it is and answers the status code of the response.
unsigned raw_status(std::uint16_t port, const std::string& text) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  asio::write(socket, asio::buffer(text));
  asio::streambuf buffer;
  asio::read_until(socket, buffer, "\r\n");
  std::istream in(&buffer);
  std::string version;
  unsigned status = 0;
  in >> version >> status;
  return status;
}

TEST(HttpBounds, ARequestWithTwoHostHeadersIsRefused) {
  TestApp app;
  auto url = app.launch_url();
  auto port = parse_start_address(url).port;
  auto cookie = redeem_launch(url);
  const std::string own = fmt::format("127.0.0.1:{}", port);
  struct Case {
    const char* name;
    std::string hosts;
    unsigned status;
  };
  const std::vector<Case> cases{
      {"own host once", "Host: " + own + "\r\n", 200},
      {"own host first, foreign second", "Host: " + own + "\r\nHost: evil.example\r\n", 400},
      {"foreign first, own second", "Host: evil.example\r\nHost: " + own + "\r\n", 400},
      {"own host twice", "Host: " + own + "\r\nHost: " + own + "\r\n", 400},
  };
  for (const auto& c : cases) {
    auto text = "GET / HTTP/1.1\r\n" + c.hosts + "Cookie: " + cookie + "\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(raw_status(port, text), c.status) << c.name;
  }
}

std::string sha256_source(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return "'sha256-" + base64::encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

// The contents of the page's inline <script> blocks.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; (pos = html.find("<script", pos)) != std::string::npos;) {
    auto open_end = html.find('>', pos);
    auto close = html.find("</script>", open_end);
    if (html.substr(pos, open_end - pos).find("src=") == std::string::npos) {
      out.push_back(html.substr(open_end + 1, close - open_end - 1));
    }
    pos = close;
  }
  return out;
}

TEST(PagePolicy, AllowsExactlyThePagesOwnScriptsAndConnections) {
  TestApp app;
  auto url = app.launch_url();
  auto port = parse_start_address(url).port;
  auto cookie = redeem_launch(url);
  auto page = http_request(port, "GET", "/", {{"Cookie", cookie}});
  ASSERT_EQ(page.status, 200u);
  const auto policy = page.header("content-security-policy");
  auto scripts = inline_scripts(page.body);
  ASSERT_FALSE(scripts.empty());
  for (const auto& script : scripts) EXPECT_NE(policy.find(sha256_source(script)), std::string::npos) << script;
  // A changed script is not allowed.
  EXPECT_EQ(policy.find(sha256_source(scripts.front() + " ")), std::string::npos);
  auto script_src = policy.substr(policy.find("script-src"), policy.find(';', policy.find("script-src")) - policy.find("script-src"));
  EXPECT_EQ(script_src.find("unsafe"), std::string::npos) << script_src;
  EXPECT_NE(policy.find(fmt::format("connect-src 'self' ws://127.0.0.1:{};", port)), std::string::npos) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);
}

TEST(RefusalPages, SayWhatToDoInTheVisitorsLanguage) {
  TestApp app;
  auto url = app.launch_url();
  auto start = parse_start_address(url);
  ASSERT_FALSE(redeem_launch(url).empty());
  struct Case {
    const char* name;
    std::string target;
    std::string language;
    unsigned status;
    std::string lang;
    std::string title;
  };
  const std::vector<Case> cases{
      {"used code, no language", "/?launch=" + start.code, "", 403, "pl", "Ten link już wygasł"},
      {"used code, English", "/?launch=" + start.code, "en-GB,en;q=0.9", 403, "en", "This link has expired"},
      {"used code, German then Polish", "/?launch=" + start.code, "de-DE,pl;q=0.8,en;q=0.5", 403, "pl", "Ten link już wygasł"},
      {"no session", "/", "pl-PL", 401, "pl", "Brak połączenia z programem"},
      {"no session, English", "/oferty", "en-US", 401, "en", "Not connected to the program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Headers headers;
    if (!c.language.empty()) headers.emplace_back("Accept-Language", c.language);
    auto res = http_request(start.port, "GET", c.target, headers);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.header("content-type"), "text/html;charset=utf-8");
    EXPECT_NE(res.body.find("<html lang=\"" + c.lang + "\">"), std::string::npos);
    EXPECT_NE(res.body.find("<section data-lang=\"" + c.lang + "\"><h1>" + c.title + "</h1>"), std::string::npos);
    // Both languages are there; the page's own script may switch to the one
    // chosen in the program, and the policy allows that script alone.
    auto scripts = inline_scripts(res.body);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(res.header("content-security-policy").find("script-src " + sha256_source(scripts.front()) + ";"),
              std::string::npos);
    EXPECT_TRUE(res.header("set-cookie").empty());
  }
}

class AssetScope : public ::testing::Test {
 protected:
  void SetUp() override {
    local_ = app_.data_dir() / "local";
    fs::create_directories(local_ / "offer-images");
    picture_ = local_ / "offer-images" / "p.png";
    content_ = std::string("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; content_.size() < (3u << 20) + 123; ++i) content_ += fmt::format("{:08d}", i);
    std::ofstream(picture_, std::ios::binary) << content_;
    auto url = app_.launch_url();
    port_ = parse_start_address(url).port;
    cookie_ = redeem_launch(url);
    // The key store exists once a secret was stored.
    ASSERT_FALSE(secrets::encode_secret_for_storage("token").empty());
  }
  HttpResult get(const fs::path& path, Headers extra = {}, const std::string& method = "GET") {
    extra.emplace_back("Cookie", cookie_);
    return http_request(port_, method, shell::asset_address(path), extra);
  }

  TestApp app_;
  fs::path local_, picture_;
  std::string content_;
  std::uint16_t port_ = 0;
  std::string cookie_;
};

TEST_F(AssetScope, NeverServesTheDatabaseTheKeyStoreOrAFileWithSeveralLinks) {
  const fs::path key = shell::key_store_dir(shell::app_paths_of(app_.data_dir())) / secrets::kKeyFileName;
  ASSERT_TRUE(fs::exists(key));
  fs::create_hard_link(key, local_ / "offer-images" / "key-link.png");
  fs::create_hard_link(picture_, local_ / "offer-images" / "second-name.png");
  struct Case {
    const char* name;
    fs::path path;
    unsigned status;
  };
  const std::vector<Case> cases{
      {"key file", key, 403},
      {"database", app_.data_dir() / "vestrano.sqlite3", 403},
      {"write-ahead log", app_.data_dir() / "vestrano.sqlite3-wal", 403},
      {"hard link to the key file", local_ / "offer-images" / "key-link.png", 403},
      {"a picture with a second name", picture_, 403},
      {"the second name", local_ / "offer-images" / "second-name.png", 403},
  };
  for (const auto& c : cases) {
    auto res = get(c.path);
    EXPECT_EQ(res.status, c.status) << c.name;
    EXPECT_EQ(res.body.find(content_.substr(0, 8)), std::string::npos) << c.name;
  }
  fs::remove(local_ / "offer-images" / "second-name.png");
  EXPECT_EQ(get(picture_).status, 200u);
}

TEST_F(AssetScope, StreamsWholeFilesAndRangesMergedAndCapped) {
  const auto size = content_.size();
  auto whole = get(picture_);
  EXPECT_EQ(whole.status, 200u);
  EXPECT_TRUE(whole.body == content_);
  EXPECT_EQ(whole.header("content-security-policy").find("sandbox") != std::string::npos, true);

  auto head = get(picture_, {}, "HEAD");
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.header("content-length"), std::to_string(size));
  EXPECT_TRUE(head.body.empty());

  std::string thousand_opens = "bytes=0-";
  for (int i = 1; i < 1000; ++i) thousand_opens += ",0-";
  std::string twenty_apart = "bytes=0-0";
  for (int i = 1; i < 20; ++i) twenty_apart += fmt::format(",{}-{}", i * 10, i * 10);

  struct Case {
    const char* name;
    std::string range;
    unsigned status;
    std::string body;  // the exact body, or empty: multipart, checked below
  };
  const std::vector<Case> cases{
      {"1000 times the whole file", thousand_opens, 206, content_},
      {"overlapping and touching ranges", "bytes=10-19,15-29,30-39", 206, content_.substr(10, 30)},
      {"suffix over a prefix", "bytes=0-99,-50," + std::to_string(size - 80) + "-", 206, ""},
      {"twenty separate ranges", twenty_apart, 200, content_},
      {"sixteen separate ranges", "bytes=0-0,10-10,20-20,30-30,40-40,50-50,60-60,70-70,80-80,90-90,100-100,110-110,"
                                  "120-120,130-130,140-140,150-150", 206, ""},
      {"beyond the end", "bytes=" + std::to_string(size) + "-", 416, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = get(picture_, {{"Range", c.range}});
    EXPECT_EQ(res.status, c.status);
    if (!c.body.empty()) {
      EXPECT_TRUE(res.body == c.body) << res.body.size();
    }
  }
  // Two separate ranges: a multipart answer whose parts are in file order.
  auto parts = get(picture_, {{"Range", "bytes=" + std::to_string(size - 5) + "-,0-3"}});
  EXPECT_EQ(parts.status, 206u);
  const auto type = parts.header("content-type");
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary="));
  const auto boundary = type.substr(type.find('=') + 1);
  const std::string expected = fmt::format(
      "--{0}\r\nContent-Type: image/png\r\nContent-Range: bytes 0-3/{1}\r\n\r\n{2}\r\n"
      "--{0}\r\nContent-Type: image/png\r\nContent-Range: bytes {3}-{4}/{1}\r\n\r\n{5}\r\n--{0}--\r\n",
      boundary, size, content_.substr(0, 4), size - 5, size - 1, content_.substr(size - 5));
  EXPECT_TRUE(parts.body == expected);
  EXPECT_EQ(parts.header("content-length"), std::to_string(expected.size()));
}

TEST_F(AssetScope, ServesOnlyThePictureFoldersNeverLogsOrBackupWork) {
  const fs::path warehouse = local_ / "warehouse-images" / "5" / "a.png";
  struct Case {
    const char* name;
    fs::path path;
    unsigned status;
  };
  const std::vector<Case> cases{
      {"an offer picture", picture_, 200},
      {"a warehouse picture", warehouse, 200},
      {"the diagnostics journal", local_ / "logs" / "2026-12-17.jsonl", 403},
      {"an upload's archive", local_ / "backup_work" / "upload-1.zip", 403},
      {"an archive's database snapshot", local_ / "backup_work" / "archive-1" / "vestrano.sqlite3", 403},
      {"a label", local_ / "shipment_labels" / "1.pdf", 403},
      {"a file of the local-data folder itself", local_ / "p.png", 403},
      {"a folder named like a picture folder", local_ / "offer-images-old" / "p.png", 403},
  };
  for (const auto& c : cases) {
    if (c.path != picture_) {
      fs::create_directories(c.path.parent_path());
      std::ofstream(c.path, std::ios::binary) << content_.substr(0, 64);
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = get(c.path, {{"Range", "bytes=0-63"}});
    EXPECT_EQ(res.status, c.status == 200 ? 206u : c.status);
    EXPECT_EQ(res.body == content_.substr(0, 64), c.status == 200);
  }
}

// The backup work folder is no picture folder, also as the program names it.
TEST(AssetFolders, LeaveOutBackupWorkAndLogs) {
  const auto dirs = shell::backup_dirs_of(shell::app_paths_of("/data"));
  for (std::string_view folder : shell::asset_folders) {
    EXPECT_NE(folder, dirs.backup_work.filename().string());
    EXPECT_NE(folder, "logs");
  }
}

TEST(BackupRestore, AFifoIsRefusedTheFlagIsReleasedAndNothingIsLeftPending) {
  TestApp app;
  app.sign_in_owner("7");
  const fs::path fifo = app.data_dir() / "backup.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto client = app.client();
  choose_in_dialog(app, *client, {fifo.string()});
  const fs::path pending = shell::backup_dirs_of(shell::app_paths_of(app.data_dir())).backup_restore / "pending";
  // The second restore would find the flag still held by a first one that
  // waits on the FIFO.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    auto answer = client->invoke("restore_app_backup_file", {{"path", fifo.string()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "err_backup_invalid");
    EXPECT_FALSE(fs::exists(pending));
  }
  int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // frees a reader that waits after all
  if (writer >= 0) ::close(writer);
}

// Files named by the page. A path reaches a command only when the program's
// own dialog gave it in this run, and then only a regular file of the kind
// the command takes: a page that names the seller's database or /etc/passwd
// sends nothing anywhere, and a FIFO or a device never holds a job.
class PageNamedFiles : public ::testing::Test {
 protected:
  explicit PageNamedFiles(TestApp::Options options = {}) {
    // Nothing may leave the computer should a refusal be missed.
    env_.set("VESTRANO_VENDOR_API_URL", "http://127.0.0.1:9");
    app_ = std::make_unique<TestApp>(std::move(options));
    app_->sign_in_owner("7");
    client_ = app_->client();
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }
  ~PageNamedFiles() override {
    int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // frees a reader that waits after all
    if (writer >= 0) ::close(writer);
    std::error_code ignored;
    fs::remove(fifo_, ignored);
  }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(app_->shell().state().try_get<db::PoolState>());
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE((*conn)->execute_batch(sql).has_value()) << sql;
  }
  std::int64_t scalar(const std::string& sql) {
    auto conn = db::get_pooled_connection(app_->shell().state().try_get<db::PoolState>());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  }
  // The answer of a command that must fail before its 20-second limit (a
  // FIFO opened for reading would hold it that long).
  Json refused(const std::string& command, Json args) {
    auto answer = client_->invoke(command, std::move(args));
    EXPECT_FALSE(answer.ok) << command << " " << answer.value.dump();
    return answer.value;
  }
  fs::path database() const { return shell::backup_dirs_of(shell::app_paths_of(app_->data_dir())).database; }
  std::string upload(const std::string& body) { return upload_through_page(*app_, *client_, body); }
  // The number of picture files the warehouse holds.
  std::size_t warehouse_photos() const {
    std::size_t count = 0;
    // An owner's photos lie in its folder, or in the folder of the import that wrote them.
    for (const auto& entry : fs::recursive_directory_iterator(app_->data_dir())) {
      const auto owner_folder = entry.path().parent_path();
      const bool imported = owner_folder.filename().string().starts_with("import-");
      count += entry.is_regular_file() &&
               (imported ? owner_folder.parent_path() : owner_folder).parent_path().filename() == "warehouse-images";
    }
    return count;
  }

  EnvOverride env_;
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
  fs::path fifo_ = fs::temp_directory_path() / fmt::format("vestrano-fifo-{}.jpg", ::getpid());
};

TEST_F(PageNamedFiles, OfferPicturesComeOnlyFromTheDialogAndOnlyAsPictures) {
  exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, 1, 'erli', 'konto');"
       "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
       " VALUES (7, last_insert_rowid(), 'E1', 'Kubek', '', 'active', 100, 1)");
  const auto offer = scalar("SELECT max(id) FROM offers");
  const std::string not_regular = " nie jest zwykłym plikiem (to folder, kolejka FIFO albo urządzenie)";
  struct Case {
    std::string path;
    bool chosen;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"/etc/passwd", false, std::string(shell::kNotChosenFileText)},
      {database().string(), false, std::string(shell::kNotChosenFileText)},
      {"/etc/passwd", true, R"(err_offer_photo_format:{"photo":"passwd"})"},
      {database().string(), true, R"(err_offer_photo_format:{"photo":"vestrano.sqlite3"})"},
      {fifo_.string(), true, "Zdjęcie " + fifo_.string() + not_regular},
      {"/dev/zero", true, "Zdjęcie /dev/zero" + not_regular},
      {app_->data_dir().string(), true, "Zdjęcie " + app_->data_dir().string() + not_regular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.chosen) choose_in_dialog(*app_, *client_, {c.path});
    EXPECT_EQ(refused("offer_editor_add_images", {{"offerId", offer}, {"files", {c.path}}}), c.answer);
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM photo_uploads"), 0);
  // No job was held by the FIFO or the device.
  EXPECT_TRUE(client_->invoke("get_current_user", Json::object()).ok);
}

std::string read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A backup file of the given products (each with a photo of `photo_bytes`
// bytes when that is not zero).
std::string warehouse_backup(std::size_t products, std::size_t photo_bytes = 0) {
  std::string text = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"2026-12-01T10:00:00+00:00","catalog":[)";
  const std::string photo =
      photo_bytes ? R"(,"photo":{"extension":"png","data":")" + base64::encode(std::string(photo_bytes, 'x')) + "\"}" : "";
  for (std::size_t i = 0; i < products; ++i)
    text += fmt::format(R"({}{{"key":{},"name":"Nowy {}","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":false{}}})",
                        i ? "," : "", i + 1, i + 1, photo);
  return text + R"(],"yards":[]})";
}

TEST_F(PageNamedFiles, TheWarehouseBackupFileIsATypedBoundedFileTheDialogGave) {
  exec("INSERT INTO warehouse_products (owner_id, name, sku, quantity) VALUES (7, 'Stary', '', 3)");
  const auto write = [&](const std::string& name, const std::string& text) {
    const auto path = app_->data_dir() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  };
  // No size bound: a large file of anything but a backup is refused at its
  // first bytes, without being read through (a sparse file costs no disk).
  const auto oversized = app_->data_dir() / "duzy.vestrmagazyn";
  { std::ofstream(oversized) << "{"; }
  fs::resize_file(oversized, std::uint64_t{4} << 30);
  const std::string not_regular = "Plik kopii magazynu nie jest zwykłym plikiem (to folder, kolejka FIFO albo urządzenie)";
  const std::string oversized_upload = upload("{");
  const auto uploaded_file = app_->shell().transfers().uploaded(oversized_upload.substr(shell::kUploadedFilePrefix.size()));
  ASSERT_TRUE(uploaded_file.has_value());
  fs::resize_file(*uploaded_file, std::uint64_t{4} << 30);
  struct Case {
    std::string path;
    bool chosen;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {write("ok.vestrmagazyn", warehouse_backup(1)), false, std::string(shell::kNotChosenFileText)},
      {fifo_.string(), true, not_regular},
      {"/dev/zero", true, not_regular},
      {app_->data_dir().string(), true, not_regular},
      {oversized.string(), true, "err_warehouse_backup_invalid"},
      {write("zdjecie.vestrmagazyn", warehouse_backup(1, db::warehouse::kBackupPhotoMaxBytes + 3)), true,
       "Zdjęcie produktu „Nowy 1” w pliku kopii magazynu jest większe niż 10 MiB"},
      // Whatever the page calls it, an upload of another kind is no warehouse
      // backup: a ZIP archive (the program's own backup) and a picture are
      // refused as such.
      {upload(std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "manifest.json"), false, "err_warehouse_backup_invalid"},
      {upload(std::string("\x89PNG\r\n\x1A\n", 8) + "obraz"), false, "err_warehouse_backup_invalid"},
      // The import releases what it read: the inspect before it keeps it.
      {oversized_upload, false, "err_warehouse_backup_invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.chosen) choose_in_dialog(*app_, *client_, {c.path});
    for (const char* command : {"warehouse_backup_inspect", "warehouse_backup_import"})
      EXPECT_EQ(refused(command, {{"path", c.path}}), c.answer) << command;
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_products WHERE name = 'Stary'"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_products"), 1);
  EXPECT_EQ(warehouse_photos(), 0u);
  EXPECT_TRUE(client_->invoke("get_current_user", Json::object()).ok);
}

// The export writes only where the program's own save dialog said: a page that
// names any other file (one of the seller's, or one the open dialog gave to
// be read) is refused and nothing is written; without a window the page names
// none and downloads the file instead (transfers_test.cpp).
TEST_F(PageNamedFiles, TheWarehouseBackupIsWrittenOnlyWhereTheSaveDialogSaid) {
  exec("INSERT INTO warehouse_products (owner_id, name, sku, quantity) VALUES (7, 'Kubek', '', 3)");
  const auto contents = [](const fs::path& path) -> std::optional<std::string> {
    if (!fs::exists(path)) return std::nullopt;
    return read_text_file(path);
  };
  const auto seller_file = app_->data_dir() / ".bashrc";
  { std::ofstream(seller_file) << "alias ls='ls --color'\n"; }
  const auto opened = app_->data_dir() / "otwarty.vestrmagazyn";
  { std::ofstream(opened) << "poprzednia kopia"; }
  choose_in_dialog(*app_, *client_, {opened.string()});
  const Json options{{"catalog", true}, {"yardIds", Json::array()}};
  struct Case {
    const char* what;
    fs::path path;
  };
  const std::vector<Case> cases = {
      {"a file of the seller's", seller_file},
      {"a new file", app_->data_dir() / "nowy.vestrmagazyn"},
      {"a file the open dialog gave", opened},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = contents(c.path);
    EXPECT_EQ(refused("warehouse_backup_export", {{"path", c.path.string()}, {"options", options}}),
              std::string(shell::kNotSavedFileText));
    EXPECT_EQ(contents(c.path), before);
  }
  // The database, which the program itself may write meanwhile, stays a database.
  EXPECT_EQ(refused("warehouse_backup_export", {{"path", database().string()}, {"options", options}}),
            std::string(shell::kNotSavedFileText));
  EXPECT_TRUE(read_text_file(database()).starts_with(std::string("SQLite format 3\0", 16)));
  for (const auto& entry : fs::recursive_directory_iterator(app_->data_dir()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

  const auto saved = (app_->data_dir() / "magazyn.vestrmagazyn").string();
  choose_save_in_dialog(*app_, *client_, saved);
  auto written = client_->invoke("warehouse_backup_export", {{"path", saved}, {"options", options}});
  EXPECT_TRUE(written.ok) << written.value.dump();
  EXPECT_NE(contents(saved).value_or("").find("\"name\":\"Kubek\""), std::string::npos);
  EXPECT_EQ(contents(seller_file), "alias ls='ls --color'\n");
  // A place to write is no file to read.
  EXPECT_EQ(refused("warehouse_backup_inspect", {{"path", saved}}), std::string(shell::kNotChosenFileText));
}

// The backup commands have no command limit: an import or export that lasts
// past it (here 1 s) answers when it is done. Another command that waits as
// long meanwhile answers "err_local_timeout", which shows the limit passed.
class SlowWarehouseImport : public PageNamedFiles {
 protected:
  static constexpr unsigned kBlockingThreads = 2;
  static TestApp::Options options() {
    TestApp::Options options;
    options.adjust = [](app::AppOptions& o) {
      o.blocking_threads = kBlockingThreads;
      o.command_wait_limit = 5s;  // far above an import that nothing holds, also on a busy machine
    };
    return options;
  }
  SlowWarehouseImport() : PageNamedFiles(options()) {}
  ~SlowWarehouseImport() override { db::warehouse::set_backup_import_pause_for_testing(nullptr); }

  // Holds the blocking threads still free until `released`; returns once they are held.
  void hold_free_threads(unsigned count, std::shared_future<void> released) {
    auto& pool = app_->shell().state().try_get<db::BlockingRuntime>()->runtime->blocking();
    auto held = std::make_shared<std::latch>(count);
    for (unsigned i = 0; i < count; ++i)
      asio::post(pool, [held, released] {
        held->count_down();
        released.wait();
      });
    held->wait();
  }
  std::string page_answer() {
    auto page = client_->invoke(
        "warehouse_products_page", {{"params", {{"search", ""}, {"stock", "all"}, {"pageIndex", 0}, {"pageSize", 20}}}}, 10s);
    return page.ok ? "ok" : page.value.get<std::string>();
  }
};

TEST_F(SlowWarehouseImport, AnImportPastTheCommandLimitAnswersWhenDone) {
  exec("INSERT INTO warehouse_products (owner_id, name, sku, quantity) VALUES (7, 'Stary', '', 3);"
       "INSERT INTO warehouse_yards (owner_id, name) VALUES (7, 'Hala')");
  const auto file = (app_->data_dir() / "kopia.vestrmagazyn").string();
  std::ofstream(file, std::ios::binary) << warehouse_backup(3, 64);
  choose_in_dialog(*app_, *client_, {file});

  std::promise<void> reached, release;
  std::shared_future<void> released = release.get_future().share();
  db::warehouse::set_backup_import_pause_for_testing([&reached, released] {
    reached.set_value();
    released.wait();
  });
  auto other = app_->client();
  auto import = std::async(std::launch::async, [&] { return other->invoke("warehouse_backup_import", {{"path", file}}, kEventWait); });
  ASSERT_EQ(reached.get_future().wait_for(kEventWait), std::future_status::ready);
  hold_free_threads(kBlockingThreads - 1, released);
  EXPECT_EQ(page_answer(), "err_local_timeout");
  release.set_value();
  auto answer = import.get();
  EXPECT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_products WHERE name = 'Stary'"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_products"), 3);
  EXPECT_EQ(scalar("SELECT count(*) FROM warehouse_yards"), 0);
  EXPECT_EQ(warehouse_photos(), 3u);
}

// An export that waits past the limit for a free thread still writes its
// file in place of the earlier one, and leaves no temporary file.
class SlowWarehouseExport : public SlowWarehouseImport {};

TEST_F(SlowWarehouseExport, AnExportPastTheCommandLimitReplacesTheFileWhenDone) {
  exec("INSERT INTO warehouse_products (owner_id, name, sku, quantity) VALUES (7, 'Kubek', '', 3)");
  const auto file = app_->data_dir() / "kopia.vestrmagazyn";
  { std::ofstream(file) << "poprzednia kopia"; }
  choose_save_in_dialog(*app_, *client_, file.string());
  const Json args{{"path", file.string()}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}};

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  hold_free_threads(kBlockingThreads, released);
  auto other = app_->client();
  auto exported = std::async(std::launch::async, [&] { return other->invoke("warehouse_backup_export", args, kEventWait); });
  EXPECT_EQ(page_answer(), "err_local_timeout");
  release.set_value();
  auto answer = exported.get();
  EXPECT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_NE(read_text_file(file).find("\"name\":\"Kubek\""), std::string::npos);
  std::size_t temporary = 0;
  for (const auto& entry : fs::directory_iterator(app_->data_dir())) temporary += entry.path().extension() == ".tmp";
  EXPECT_EQ(temporary, 0u);
}

// Every descriptor the program holds closes on exec, also those that
// libraries make: libcurl's sockets and the wake-up socket pairs of its
// handles.
TEST(Descriptors, EveryDescriptorOfARunningProgramClosesOnExec) {
  const std::vector<int> inherited = inheritable_descriptors();  // the test runner's
  TestApp app;
  auto client = app.client();
  auto own = http::make_curl_client({});
  auto shared = http::shared_platform_client();
  // A request over each client, so that their connections exist too.
  asio::io_context io;
  for (const auto& http_client : {own, shared}) {
    http::HttpRequest request;
    request.method = "GET";
    request.url = fmt::format("http://127.0.0.1:{}/", app.port());
    auto outcome = block_on(io, http_client->send(std::move(request)));
    EXPECT_TRUE(outcome.has_value());
  }
  EXPECT_TRUE(client->invoke("list_connectable_platforms").ok);
  std::vector<int> leaking;
  for (int fd : inheritable_descriptors())
    if (std::find(inherited.begin(), inherited.end(), fd) == inherited.end()) leaking.push_back(fd);
  EXPECT_TRUE(leaking.empty()) << fmt::format("{}", fmt::join(leaking, ", "));
}

// The program itself, started as a child process on a data folder of its own
// with every outside address on a closed loopback port. Without a display it
// runs with --no-browser; with one, it shows its window there.
class ProgramProcess {
 public:
  explicit ProgramProcess(const fs::path& data_dir, std::optional<std::string> display = std::nullopt,
                          const std::string& log_name = "program.log") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      if (entry.starts_with("VESTRANO_") || entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY="))
        continue;
      if (display && entry.starts_with("XDG_")) continue;
      env.emplace_back(entry);
    }
    env.push_back("VESTRANO_DATA_DIR=" + data_dir.string());
    if (display) {
      // The desktop libraries' own files stay in the test's folder.
      env.push_back("DISPLAY=" + *display);
      for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const fs::path folder = data_dir / "desktop" / name;
        fs::create_directories(folder);
        env.push_back(fmt::format("{}={}", name, folder.string()));
      }
    }
    for (const char* name :
         {"VESTRANO_VENDOR_API_URL", "VESTRANO_VENDOR_WEB_URL", "VESTRANO_ALLEGRO_API_URL", "VESTRANO_ALLEGRO_UPLOAD_URL",
          "VESTRANO_ALLEGRO_DOCUMENTATION_URL", "VESTRANO_ALLEGRO_OFFER_SITE_URL", "VESTRANO_ERLI_API_URL",
          "VESTRANO_ERLI_WEB_URL", "VESTRANO_INPOST_MERCHANT_URL", "VESTRANO_INPOST_POINTS_URL", "VESTRANO_SHIPX_API_URL",
          "VESTRANO_KSEF_API_URL", "VESTRANO_KSEF_QR_URL", "VESTRANO_NBP_URL", "VESTRANO_NOMINATIM_URL",
          "VESTRANO_MAP_TILE_URL", "VESTRANO_ERLI_LABEL_ORIGIN", "VESTRANO_UPDATE_ENDPOINT"})
      env.push_back(fmt::format("{}=http://127.0.0.1:9", name));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VESTRANO_PROGRAM, flag = "--no-browser";
    char* argv[] = {program.data(), display ? nullptr : flag.data(), nullptr};
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string log = (data_dir / log_name).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
    if (rc != 0) throw std::runtime_error("posix_spawn: " + std::string(std::strerror(rc)));
  }
  ~ProgramProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // The start address the program prints ("Vestrano: <url>"); empty when
  // none came within `limit`.
  std::string start_address(std::chrono::seconds limit = kEventWait) {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      const auto at = text.find("Vestrano: ");
      const auto end = at == std::string::npos ? std::string::npos : text.find('\n', at);
      if (end != std::string::npos) return text.substr(at + 10, end - at - 10);
    }
    return {};
  }

  void signal(int number) { ::kill(pid_, number); }

  // The exit status, once the program ended within `limit`.
  std::optional<int> wait_exit(std::chrono::seconds limit = kEventWait) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
};

TEST(Shutdown, SigtermEndsTheProgramAfterARestoreWasGivenAFifo) {
  const fs::path dir = make_temp_dir("vestrano-sigterm");
  {
    ProgramProcess program(dir);
    const std::string url = program.start_address();
    ASSERT_FALSE(url.empty()) << read_text_file(dir / "program.log");
    // The signed-in owner, as the session store keeps it.
    const auto dirs = shell::backup_dirs_of(shell::app_paths_of(dir));
    {
      auto conn = db::Connection::open(dirs.database.string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(conn.has_value());
      sqlite3_busy_timeout((*conn)->handle(), 10000);
      ASSERT_TRUE((*conn)->execute("INSERT OR IGNORE INTO vestrano_accounts (id, email) VALUES (7, NULL)").has_value());
      ASSERT_TRUE(db::write_app_setting(**conn, "srv_owner_id", "7").has_value());
    }
    const fs::path fifo = dir / "backup.zip";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
      auto client = Client::connect(url);
      // Without a window no dialog gave the path, so the FIFO is refused unopened.
      auto answer = client->invoke("restore_app_backup_file", {{"path", fifo.string()}});
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, shell::kNotChosenFileText);
    }
    EXPECT_FALSE(fs::exists(dirs.backup_restore / "pending"));
    program.signal(SIGTERM);
    const auto status = program.wait_exit();
    EXPECT_EQ(status, std::optional<int>(0)) << read_text_file(dir / "program.log");
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  fs::remove_all(dir);
}

// SIGTERM while an import stages its file (the program's own progress event
// says it runs) stops the import: the program ends within its grace, and
// after the next start the catalogue and the photo folder are exactly as
// before, with nothing staged left.
TEST(Shutdown, SigtermDuringAnImportCancelsItAndTheNextStartFindsTheWarehouseAsBefore) {
  const fs::path dir = make_temp_dir("vestrano-import-stop");
  const auto paths = shell::app_paths_of(dir);
  const auto dirs = shell::backup_dirs_of(paths);
  const auto images = shell::storage_dirs_of(paths).warehouse_images;
  const auto old_photo = images / "7" / "stary.png";
  using Tree = std::map<std::string, std::string>;
  const auto tree = [&] {
    Tree files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(images, ec), end; !ec && it != end; it.increment(ec))
      files[fs::relative(it->path(), images).string()] = it->is_regular_file() ? read_text_file(it->path()) : "/";
    return files;
  };
  const auto catalogue = [&] {
    auto conn = db::Connection::open(dirs.database.string(), SQLITE_OPEN_READWRITE);
    EXPECT_TRUE(conn.has_value());
    if (!conn) return std::vector<std::string>{};
    sqlite3_busy_timeout((*conn)->handle(), 10000);
    auto rows = db::query_row_list(**conn,
                                   "SELECT name || '|' || quantity || '|' || ifnull(photo_path, '') FROM"
                                   " warehouse_products ORDER BY id",
                                   {}, [](const db::Row& row) { return row.column_text(0); });
    EXPECT_TRUE(rows.has_value());
    auto staged = db::query_one_row(**conn, "SELECT count(*) FROM warehouse_import_stagings", {},
                                    [](const db::Row& row) { return row.column_i64(0); });
    EXPECT_EQ(staged.value_or(-1), 0) << "a staging stayed recorded";
    return rows ? *rows : std::vector<std::string>{};
  };
  {
    ProgramProcess program(dir);
    const std::string url = program.start_address();
    ASSERT_FALSE(url.empty()) << read_text_file(dir / "program.log");
    {
      auto conn = db::Connection::open(dirs.database.string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(conn.has_value());
      sqlite3_busy_timeout((*conn)->handle(), 10000);
      ASSERT_TRUE((*conn)->execute("INSERT OR IGNORE INTO vestrano_accounts (id, email) VALUES (7, NULL)").has_value());
      ASSERT_TRUE(db::write_app_setting(**conn, "srv_owner_id", "7").has_value());
      fs::create_directories(old_photo.parent_path());
      { std::ofstream(old_photo, std::ios::binary) << "stare zdjecie"; }
      ASSERT_TRUE((*conn)
                      ->execute("INSERT INTO warehouse_products (owner_id, name, sku, quantity, photo_path) VALUES"
                                " (7, 'Stary', '', 3, ?1)",
                                {old_photo.string()})
                      .has_value());
    }
    const auto before = catalogue();
    const Tree photos_before = tree();
    ASSERT_EQ(before.size(), 1u);

    auto client = Client::connect(url);
    // A file many progress steps long: the stop comes at the first of them.
    const std::string backup = warehouse_backup(600, 96 * 1024);
    ASSERT_GT(backup.size(), 8 * db::warehouse::kBackupProgressStep);
    const Headers post = {{"Cookie", client->cookie()},
                          {"Origin", fmt::format("http://127.0.0.1:{}", client->port())},
                          {"Content-Type", "application/octet-stream"}};
    auto uploaded = http_request(client->port(), "POST", "/transfer/upload", post, backup);
    ASSERT_EQ(uploaded.status, 200u) << uploaded.body;
    const std::string file = "upload:" + Json::parse(uploaded.body).at("upload").get<std::string>();
    client->listen(std::string(records::event_names::kWarehouseBackupProgress));
    auto other = Client::connect_with_cookie(client->port(), client->cookie());
    auto import = std::async(std::launch::async, [&]() -> std::optional<Client::Answer> {
      try {
        return other->invoke("warehouse_backup_import", {{"path", file}}, kEventWait);
      } catch (const std::exception&) {
        return std::nullopt;  // the connection went with the program
      }
    });
    // The import checks the file first (its progress as the inspection's), then stages it.
    auto progress = client->next_event(std::string(records::event_names::kWarehouseBackupProgress));
    while (progress && progress->at("data").at("run") != "import")
      progress = client->next_event(std::string(records::event_names::kWarehouseBackupProgress));
    ASSERT_TRUE(progress.has_value()) << read_text_file(dir / "program.log");
    ASSERT_LT(progress->at("data").at("bytes").get<std::uint64_t>(), backup.size()) << "the import had ended";
    program.signal(SIGTERM);
    const auto status = program.wait_exit();
    const std::string log = read_text_file(dir / "program.log");
    EXPECT_EQ(status, std::optional<int>(0)) << log;
    EXPECT_EQ(log.find("zamykanie trwa ponad"), std::string::npos) << "the stop waited for the import:\n" << log;
    const auto answer = import.get();
    if (answer) {
      EXPECT_FALSE(answer->ok);
      EXPECT_EQ(answer->value, "err_warehouse_backup_cancelled");
    }
    // The next start finds the warehouse as it was.
    {
      ProgramProcess again(dir, std::nullopt, "program-2.log");
      ASSERT_FALSE(again.start_address().empty()) << read_text_file(dir / "program-2.log");
      // What the stop left goes after the address answers, and says so.
      EXPECT_TRUE(wait_until_true([&] {
        return read_text_file(dir / "program-2.log").find("usunięto pozostałości przerwanego importu magazynu: 1 import, ") !=
               std::string::npos;
      })) << read_text_file(dir / "program-2.log");
      again.signal(SIGTERM);
      EXPECT_EQ(again.wait_exit(), std::optional<int>(0)) << read_text_file(dir / "program-2.log");
    }
    EXPECT_EQ(catalogue(), before);
    EXPECT_EQ(tree(), photos_before);
  }
  fs::remove_all(dir);
}

#ifdef VESTRANO_WINDOW_TESTS
// With the window up, the program asked to end (by a signal, or by the
// window's close) ends at once and cleanly: a file dialog that waits for the
// seller is answered as cancelled instead of holding the stop for its whole
// grace, and the exit under the sanitizers' leak check stays clean.
// No verdict reads the wall clock against a fixed time: a stop still under
// way when its grace ends writes "zamykanie trwa ponad", then, on a line of
// its own, the jobs it was still doing ("zadania w toku przy zamykaniu: …"),
// and leaves with the status of the stop. A dialog left waiting is such a job
// ("plugin:dialog|open"), so it may not be named there; a machine so slow
// that the orderly stop itself outlasts the grace names no dialog. And the stop
// with the dialog open does the work of the stop by the window's close: on
// the same machine, in the same test, it takes no more than three times as
// long (a held dialog takes the whole grace, five times a stop here on a
// quiet machine). The test's own waits wait for the window, the dialog and
// the exit.
TEST(Shutdown, WithTheWindowUpTheProgramEndsWellWithinItsGrace) {
  struct Case {
    const char* name;
    bool dialog_open;
    bool by_signal;  // otherwise: the window's close
  };
  const Case cases[] = {
      {"a signal while a file dialog waits for the seller", true, true},
      {"the window's close", false, false},
  };
  VirtualDisplay display;
  std::map<bool, double> stop_seconds;  // by the dialog being open
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = make_temp_dir("vestrano-window-stop");
    {
      ProgramProcess program(dir, display.name());
      ASSERT_FALSE(program.start_address().empty())
          << "waited for the start address; the program's log:\n" << read_text_file(dir / "program.log");
      ASSERT_TRUE(wait_until_true([&] { return display.shows("Vestrano"); }, std::chrono::milliseconds(50)))
          << "waited for the window; the program's log:\n" << read_text_file(dir / "program.log");
      std::unique_ptr<Client> client;
      if (c.dialog_open) {
        // The window took the start address; a launch without a window gets
        // one of its own from the running program, for this client.
        std::string url;
        {
          ProgramProcess second(dir, std::nullopt, "second.log");
          url = second.start_address();
          EXPECT_EQ(second.wait_exit(), std::optional<int>(0));
        }
        ASSERT_FALSE(url.empty()) << read_text_file(dir / "second.log");
        client = Client::connect(url);
        const auto answered = client->send_raw(
            R"({"t":"invoke","id":"pick","cmd":"plugin:dialog|open","args":{"options":{"title":"Wybierz plik"}}})",
            Json("pick"), std::chrono::milliseconds(200));
        EXPECT_FALSE(answered.has_value());
        ASSERT_TRUE(wait_until_true([&] { return display.shows("Wybierz plik"); }, std::chrono::milliseconds(50)))
            << "waited for the file dialog; the program's log:\n" << read_text_file(dir / "program.log");
      }
      const auto asked = std::chrono::steady_clock::now();
      if (c.by_signal) program.signal(SIGTERM);
      else ASSERT_TRUE(display.ask_to_close("Vestrano"));
      const auto status = program.wait_exit();
      const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
      const std::string log = read_text_file(dir / "program.log");
      ASSERT_TRUE(status.has_value()) << "waited for the program to end after it was asked to; its log:\n" << log;
      EXPECT_EQ(*status, 0) << log;
      const auto held = log.find("zadania w toku przy zamykaniu");
      EXPECT_TRUE(held == std::string::npos ||
                  log.find("plugin:dialog|open", held) == std::string::npos)
          << "the dialog held the stop until its grace ended:\n" << log;
      stop_seconds[c.dialog_open] = took;
      RecordProperty(c.dialog_open ? "stop_with_dialog_seconds" : "stop_by_close_seconds", fmt::format("{:.2f}", took));
      if (log.find("zamykanie trwa ponad") != std::string::npos)
        RecordProperty(c.dialog_open ? "stop_with_dialog_outlasted_grace" : "stop_by_close_outlasted_grace", "yes");
    }
    fs::remove_all(dir);
  }
  ASSERT_EQ(stop_seconds.size(), 2u);
  EXPECT_LE(stop_seconds[true], 3 * stop_seconds[false] + 1.0)
      << "the stop with a dialog open took " << stop_seconds[true] << " s, the stop by the window's close "
      << stop_seconds[false] << " s";
}

// The window opens at the size the screens are laid out for, and never
// larger than the work area of its monitor: on a small screen with a panel
// the whole page stays on the screen.
TEST(Window, OpensAtItsSizeWithinTheMonitorsWorkArea) {
  struct Case {
    const char* name;
    ScreenSize screen;
    std::optional<std::array<int, 4>> work_area;  // x, y, width, height
    ScreenSize expected;
  };
  const Case cases[] = {
      {"a large monitor", {1920, 1080}, std::nullopt, {1280, 800}},
      {"a laptop with a panel at the top", {1366, 768}, std::array{0, 32, 1366, 736}, {1280, 736}},
      {"a small monitor with a panel at the bottom", {1024, 768}, std::array{0, 0, 1024, 728}, {1024, 728}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDisplay display(c.screen);
    if (c.work_area) display.set_work_area((*c.work_area)[0], (*c.work_area)[1], (*c.work_area)[2], (*c.work_area)[3]);
    const fs::path dir = make_temp_dir("vestrano-window-size");
    {
      ProgramProcess program(dir, display.name());
      ASSERT_FALSE(program.start_address(std::chrono::seconds(60)).empty()) << read_text_file(dir / "program.log");
      ASSERT_TRUE(wait_until_true([&] { return display.shows("Vestrano"); }, std::chrono::milliseconds(50)))
          << "the window never showed; the program's log:\n" << read_text_file(dir / "program.log");
      // The size is the window's from its first showing; the wait covers a slow start only.
      wait_until_true([&] { return display.window_size("Vestrano") == c.expected; }, std::chrono::milliseconds(50));
      const auto size = display.window_size("Vestrano");
      ASSERT_TRUE(size);
      EXPECT_EQ(size->width, c.expected.width);
      EXPECT_EQ(size->height, c.expected.height);
      program.signal(SIGTERM);
      EXPECT_EQ(program.wait_exit(std::chrono::seconds(30)), std::optional<int>(0)) << read_text_file(dir / "program.log");
    }
    fs::remove_all(dir);
  }
}

// The file window ("choose backup" and the others) fits the work area of a
// small screen with its frame, its header on it, whatever size GTK reckons
// for it.
TEST(Window, TheFileWindowFitsASmallScreen) {
  VirtualDisplay display({1024, 768});
  display.set_work_area(0, 0, 1024, 728);
  const fs::path dir = make_temp_dir("vestrano-dialog-size");
  {
    ProgramProcess program(dir, display.name());
    ASSERT_FALSE(program.start_address(std::chrono::seconds(60)).empty()) << read_text_file(dir / "program.log");
    ASSERT_TRUE(wait_until_true([&] { return display.shows("Vestrano"); }, std::chrono::milliseconds(50)))
        << "the window never showed; the program's log:\n" << read_text_file(dir / "program.log");
    std::string url;
    {
      ProgramProcess second(dir, std::nullopt, "second.log");
      url = second.start_address();
      EXPECT_EQ(second.wait_exit(), std::optional<int>(0));
    }
    ASSERT_FALSE(url.empty()) << read_text_file(dir / "second.log");
    auto client = Client::connect(url);
    EXPECT_FALSE(client
                     ->send_raw(R"({"t":"invoke","id":"pick","cmd":"plugin:dialog|open","args":{"options":{"title":"Wybierz plik kopii"}}})",
                                Json("pick"), std::chrono::milliseconds(200))
                     .has_value());
    ASSERT_TRUE(wait_until_true([&] { return display.shows("Wybierz plik kopii"); }, std::chrono::milliseconds(50)))
        << "waited for the file dialog; the program's log:\n" << read_text_file(dir / "program.log");
    // Its size from its first showing on; the wait covers a slow start only.
    const auto fits = [&] {
      const auto size = display.window_size("Wybierz plik kopii");
      return size && size->width > 0 && size->width <= 1024 && size->height <= 728;
    };
    wait_until_true(fits, std::chrono::milliseconds(50));
    const auto size = display.window_size("Wybierz plik kopii");
    ASSERT_TRUE(size);
    EXPECT_LE(size->width, 1024);
    EXPECT_LE(size->height, 728);
    // Room left for a frame, and the whole window on the work area.
    const auto on_screen = [&] {
      const auto place = display.window_place("Wybierz plik kopii");
      return place && place->x >= 0 && place->y >= 0 && place->x + place->width <= 1024 &&
             place->y + place->height <= 728;
    };
    wait_until_true(on_screen, std::chrono::milliseconds(50));
    const auto place = display.window_place("Wybierz plik kopii");
    ASSERT_TRUE(place);
    EXPECT_GE(place->x, 0);
    EXPECT_GE(place->y, 0);
    EXPECT_LE(place->x + place->width, 1024);
    EXPECT_LE(place->y + place->height, 728);
    EXPECT_LE(place->width, 1024 - shell::kFrameAllowance.width);
    EXPECT_LE(place->height, 728 - shell::kFrameAllowance.height);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait_exit(std::chrono::seconds(30)), std::optional<int>(0)) << read_text_file(dir / "program.log");
  }
  fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace vestrano::testing
