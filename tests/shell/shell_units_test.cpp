#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/held_secrets.hpp"
#include "event_wait.hpp"
#include "shell/access.hpp"
#include "shell/asset_route.hpp"
#include "shell/config.hpp"
#include "shell/permissions.hpp"
#include "shell/plugins.hpp"
#include "shell/transfers.hpp"

namespace vestrano::shell {
namespace {

TEST(Permissions, GrantTheMainWindowItsOperationsOnly) {
  EXPECT_EQ(granted_operations().size(), 107u);
  EXPECT_EQ(check_plugin_call("plugin:process|prepare_restart", "main", true), PluginAccess::Allowed);
  EXPECT_EQ(check_plugin_call("plugin:window|set_fullscreen", "main", true), PluginAccess::Allowed);
  EXPECT_EQ(check_plugin_call("plugin:window|set_size", "main", true), PluginAccess::Denied);
  EXPECT_EQ(check_plugin_call("plugin:dialog|message", "main", true), PluginAccess::Denied);
  EXPECT_EQ(check_plugin_call("plugin:opener|open_path", "main", true), PluginAccess::Denied);
  EXPECT_EQ(check_plugin_call("plugin:machine-uid|get_machine_uid", "main", true), PluginAccess::Denied);
  EXPECT_EQ(check_plugin_call("plugin:window|set_fullscreen", "second", true), PluginAccess::Denied);
  EXPECT_EQ(check_plugin_call("plugin:window|set_fullscreen", "main", false), PluginAccess::Denied);
  EXPECT_EQ(not_allowed_text("plugin:window|set_size"), "Command plugin:window|set_size not allowed by ACL");
}

TEST(OpenerScope, AllowsMailTelephoneAndWebAddressesOnly) {
  for (auto url : {"mailto:a@b.pl", "tel:+48123", "http://x.pl", "https://allegro.pl/oferta/1"}) {
    EXPECT_TRUE(url_in_opener_scope(url)) << url;
  }
  for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "HTTPS://x.pl", "ftp://x", "/usr/bin/xterm", "-e"}) {
    EXPECT_FALSE(url_in_opener_scope(url)) << url;
  }
  std::vector<std::vector<std::string>> started;
  Opener opener([&](const std::vector<std::string>& argv) -> Status {
    started.push_back(argv);
    return {};
  });
  EXPECT_FALSE(opener.open_url("file:///etc/passwd"));
  EXPECT_TRUE(opener.open_url("https://x.pl/a b;rm -rf"));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://x.pl/a b;rm -rf"}));
}

// Several files are shown selected through FileManager1.ShowItems; where no
// file manager answers, their folder is opened.
TEST(OpenerShowItems, AsksTheFileManagerAndFallsBackToTheFolder) {
  const auto dir = std::filesystem::temp_directory_path() / ("vestrano-show items-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto a = dir / "101.pdf";
  const auto b = dir / "ała'b\\c.pdf";
  for (const auto& file : {a, b}) std::ofstream(file) << "%PDF-";
  const auto command = show_items_command({a, b});
  ASSERT_EQ(command.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(command.begin(), command.begin() + 9),
            (std::vector<std::string>{"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                                      "--object-path", "/org/freedesktop/FileManager1", "--method",
                                      "org.freedesktop.FileManager1.ShowItems"}));
  const auto encoded_dir = std::string(dir.parent_path().string()) + "/vestrano-show%20items-" + std::to_string(::getpid());
  EXPECT_EQ(command[9], "['file://" + encoded_dir + "/101.pdf', 'file://" + encoded_dir + "/a%C5%82a%27b%5Cc.pdf']");
  EXPECT_EQ(command[10], "''");

  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "a file manager answers" : "none answers");
    std::vector<std::vector<std::string>> started;
    Opener opener([&](const std::vector<std::string>& argv) -> Status {
      started.push_back(argv);
      if (argv[0] == "gdbus" && !answered) return fail(AppError::failure(ErrorKind::Opener, "gdbus exited with status 1"));
      return {};
    });
    ASSERT_TRUE(opener.reveal_items({a, b}));
    ASSERT_EQ(started.size(), answered ? 1u : 2u);
    EXPECT_EQ(started[0], command);
    if (!answered) {
      EXPECT_EQ(started[1], (std::vector<std::string>{"xdg-open", dir.string()}));
    }
    started.clear();
    EXPECT_FALSE(opener.reveal_items({}));
    EXPECT_FALSE(opener.reveal_items({a, dir / "brak.pdf"}));
    EXPECT_TRUE(started.empty());
  }
  std::filesystem::remove_all(dir);
}

TEST(Launcher, AnOpenersFailingExitStatusIsTheFailureAndNoChildIsLeftBehind) {
  struct Case {
    const char* script;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"exit 0", true, ""},
      // What xdg-open answers where no handler can run (no display).
      {"exit 3", false, "sh exited with status 3"},
      {"kill -TERM $$", false, "sh ended by signal 15"},
      // Still running when the patience ends: a handler in the foreground.
      {"sleep 1", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto started = launch_and_check_within({"sh", "-c", c.script}, std::chrono::milliseconds(300));
    EXPECT_EQ(started.has_value(), c.ok);
    if (!started) {
      EXPECT_EQ(started.error().text(), c.text);
    }
  }
  // The lingering child is reaped by its own waiter: none is left to this process.
  // Looked at without reaping (WNOWAIT): a zombie nobody waits for would stay.
  const auto limit = std::chrono::steady_clock::now() + vestrano::testing::kEventWait;
  siginfo_t info{};
  int looked = 0;
  while ((looked = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT)) == 0 &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(looked, -1);
  EXPECT_EQ(errno, ECHILD);
  // A program that is not there fails at once.
  EXPECT_FALSE(launch_and_check({"vestrano-no-such-opener", "https://x.pl"}));
}

TEST(Restart, StartsTheFileFoundAtStartNotTheRunningImage) {
  // After an update replaced the program's file, /proc/self/exe still names
  // the old image: the restart must start the file by its path.
  auto program = running_program_file();
  ASSERT_TRUE(program);
  EXPECT_TRUE(program->is_absolute());
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)reexec_self("/bin/sh", {"sh", "-c", "exit 7"});
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(Config, HoldsTheIdentityAndChecksTheVersion) {
  auto config = create_app_config();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->product_name, "Vestrano");
  EXPECT_EQ(config->version, "1.2.21");
  EXPECT_EQ(config->identifier, "vestrano");
  EXPECT_EQ(config->window.label, "main");
  EXPECT_EQ(config->window.width, 1280);
  EXPECT_EQ(config->window.height, 800);
  EXPECT_EQ(release_name(), "Vestrano@1.2.21");
  for (auto v : {"1.2.21", "0.0.0", "10.20.30"}) EXPECT_TRUE(is_semantic_version(v)) << v;
  for (auto v : {"1.2", "1.2.3.4", "1.02.3", "a.b.c", "", "1..3"}) EXPECT_FALSE(is_semantic_version(v)) << v;
}

TEST(Access, LaunchCodesAreSingleUseAndExpire) {
  AccessControl access;
  auto code = access.issue_launch_code();
  EXPECT_EQ(code.size(), 64u);
  auto token = access.redeem_launch_code(code);
  ASSERT_TRUE(token);
  EXPECT_FALSE(access.redeem_launch_code(code));
  EXPECT_TRUE(access.has_session("a=b; vestrano_session_5000=" + *token, 5000));
  EXPECT_FALSE(access.has_session("vestrano_session_5000=" + code, 5000));
  EXPECT_FALSE(access.has_session("", 5000));

  AccessControl expired(std::chrono::seconds(0));
  EXPECT_FALSE(expired.redeem_launch_code(expired.issue_launch_code()));
}

TEST(Access, LaunchCodesAndSessionsAreHeldForTheMaskingWhileTheyOpenAnything) {
  AccessControl access;
  const auto code = access.issue_launch_code();
  EXPECT_TRUE(is_held_secret(code));
  EXPECT_EQ(mask_held_secrets("GET /?launch=" + code + " HTTP/1.1", "[x]"), "GET /?launch=[x] HTTP/1.1");
  const auto token = access.redeem_launch_code(code);
  ASSERT_TRUE(token);
  EXPECT_FALSE(is_held_secret(code));  // used: it opens nothing any more
  EXPECT_TRUE(is_held_secret(*token));
  // An expired code leaves with the next one's issue.
  AccessControl expired(std::chrono::seconds(0));
  const auto stale = expired.issue_launch_code();
  EXPECT_TRUE(is_held_secret(stale));
  (void)expired.issue_launch_code();
  EXPECT_FALSE(is_held_secret(stale));
}

TEST(Access, AHandedOverLaunchCodeOpensOneSessionInTheNextRun) {
  ProcessControl before_restart;
  const auto code = before_restart.prepare_handover();
  EXPECT_EQ(before_restart.take_handover(), code);
  EXPECT_FALSE(before_restart.take_handover());  // taken once

  AccessControl next_run;
  next_run.adopt_launch_code(code);
  auto token = next_run.redeem_launch_code(code);
  ASSERT_TRUE(token);
  EXPECT_TRUE(next_run.has_session("vestrano_session_5000=" + *token, 5000));
  EXPECT_FALSE(next_run.redeem_launch_code(code));

  // Only a launch code's own form is taken; a handed code also expires.
  for (std::string odd : {std::string("abc"), std::string(64, 'G'), std::string(64, 'A'), code + "0"}) {
    next_run.adopt_launch_code(odd);
    EXPECT_FALSE(next_run.redeem_launch_code(odd)) << odd;
  }
  AccessControl expired(std::chrono::seconds(0));
  expired.adopt_launch_code(code);
  EXPECT_FALSE(expired.redeem_launch_code(code));
}

TEST(Access, EachPortHasItsOwnSessionCookieSoTwoInstancesKeepTheirTabs) {
  // A browser sends the cookies of every port of 127.0.0.1 to each of them.
  AccessControl first;
  AccessControl second;
  auto first_token = first.redeem_launch_code(first.issue_launch_code());
  auto second_token = second.redeem_launch_code(second.issue_launch_code());
  ASSERT_TRUE(first_token && second_token);
  const auto first_cookie = AccessControl::session_cookie(*first_token, 5000);
  const auto second_cookie = AccessControl::session_cookie(*second_token, 5001);
  EXPECT_TRUE(first_cookie.starts_with("vestrano_session_5000=" + *first_token + ";")) << first_cookie;
  EXPECT_TRUE(second_cookie.starts_with("vestrano_session_5001=" + *second_token + ";")) << second_cookie;

  const std::string jar = "vestrano_session_5001=" + *second_token + "; vestrano_session_5000=" + *first_token;
  EXPECT_TRUE(first.has_session(jar, 5000));
  EXPECT_TRUE(second.has_session(jar, 5001));
  // A token is good only under its own port's name.
  EXPECT_FALSE(first.has_session("vestrano_session_5001=" + *first_token, 5000));
  EXPECT_FALSE(first.has_session("vestrano_session=" + *first_token, 5000));
}

TEST(RangeHeader, ParsesSingleSuffixAndSeveralRanges) {
  using R = std::vector<ByteRange>;
  auto eq = [](const std::optional<R>& got, const R& want) {
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ((*got)[i].first, want[i].first);
      EXPECT_EQ((*got)[i].last, want[i].last);
    }
  };
  eq(parse_range_header("bytes=0-9", 100), {{0, 9}});
  eq(parse_range_header("bytes=50-", 100), {{50, 99}});
  eq(parse_range_header("bytes=-10", 100), {{90, 99}});
  eq(parse_range_header("bytes=90-200", 100), {{90, 99}});
  eq(parse_range_header("bytes=0-1, 5-6", 100), {{0, 1}, {5, 6}});
  eq(parse_range_header("bytes=100-", 100), {});
  EXPECT_FALSE(parse_range_header("items=0-1", 100));
  EXPECT_FALSE(parse_range_header("bytes=5-1", 100));
  EXPECT_FALSE(parse_range_header("bytes=x-1", 100));
  // Merged in file order: overlapping, touching, repeated and suffix ranges.
  eq(parse_range_header("bytes=50-59,0-9,5-19,20-20", 100), {{0, 20}, {50, 59}});
  eq(parse_range_header("bytes=-10,0-,95-", 100), {{0, 99}});
  std::string repeated = "bytes=0-";
  for (int i = 0; i < 5000; ++i) repeated += ",0-";
  eq(parse_range_header(repeated, 100), {{0, 99}});
  // More than 16 separate ranges: the whole file instead.
  std::string sixteen = "bytes=0-0", seventeen;
  for (int i = 1; i < 16; ++i) sixteen += "," + std::to_string(2 * i) + "-" + std::to_string(2 * i);
  seventeen = sixteen + ",40-40";
  EXPECT_EQ(parse_range_header(sixteen, 100)->size(), max_byte_ranges);
  EXPECT_FALSE(parse_range_header(seventeen, 100));
}

// What the page uploaded (a private key) and a file offered for download go
// at their token's expiry, with no further transfer to trigger it; a token
// still alive keeps its file.
TEST(TransfersExpiry, FilesGoWhenTheirTokensExpireWithoutAnyOtherTransfer) {
  using namespace std::chrono_literals;
  const auto dir = std::filesystem::temp_directory_path() / ("vestrano-transfers-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto gone = [](const std::filesystem::path& path) {
    return vestrano::testing::wait_until_true([&] { return !std::filesystem::exists(path); }, 50ms);
  };
  {
    Transfers transfers(dir / "uploads", 300ms);
    auto upload = transfers.begin_upload("klucz.pem");
    ASSERT_TRUE(upload) << upload.error().full_text();
    std::ofstream(upload->second) << "-----BEGIN PRIVATE KEY-----";
    transfers.finish_upload(upload->first);
    ASSERT_TRUE(transfers.uploaded(upload->first));
    const auto offered = dir / "kopia.json";
    std::ofstream(offered) << "{}";
    ASSERT_TRUE(transfers.offer(OfferedFile{offered, "kopia.json", "application/json", true, true}));
    EXPECT_TRUE(gone(upload->second));
    EXPECT_TRUE(gone(offered));
    EXPECT_FALSE(transfers.uploaded(upload->first));
  }
  {
    // A long-lived table keeps what it holds until it goes.
    auto transfers = std::make_unique<Transfers>(dir / "uploads");
    auto upload = transfers->begin_upload("klucz.pem");
    ASSERT_TRUE(upload);
    transfers->finish_upload(upload->first);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(std::filesystem::exists(upload->second));
    transfers.reset();
    EXPECT_FALSE(std::filesystem::exists(upload->second));
  }
  std::filesystem::remove_all(dir);
}

// What the table's end leaves to the next start: a file from the bound on,
// in the upload folder under an upload's name or directly in a folder the
// start empties; anything smaller or elsewhere goes with the table. Once the
// program ends, an upload released or dropped is left to that same rule.
// The start's sweep then takes the uploads that were left.
TEST(TransfersAtEnd, ALargeFileTheNextStartEmptiesIsLeftToItAndTheRestGoes) {
  const auto dir = std::filesystem::temp_directory_path() / ("vestrano-transfers-end-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const auto uploads = dir / "uploads";
  const auto work = dir / "work";
  const auto elsewhere = dir / "downloads";
  for (const auto& folder : {uploads, work, elsewhere, work / "inner"}) std::filesystem::create_directories(folder);
  constexpr std::uintmax_t bound = 16;
  struct Case {
    const char* what;
    bool upload;              // through begin_upload, else offered
    std::filesystem::path path;  // of an offered file
    std::uintmax_t bytes;
    bool left;
    enum { Kept, Released, Dropped } once_ending = Kept;  // what a command does once the program ends
  };
  const Case cases[] = {
      {"an upload below the bound", true, {}, bound - 1, false},
      {"an upload at the bound", true, {}, bound, true},
      {"an upload past the bound", true, {}, bound * 4, true},
      {"an offered file of the emptied folder below the bound", false, work / "kopia-1.zip", bound - 1, false},
      {"an offered file of the emptied folder at the bound", false, work / "kopia-2.zip", bound, true},
      {"an offered file in a folder inside the emptied one", false, work / "inner" / "kopia.zip", bound, false},
      {"an offered file in a folder no start empties", false, elsewhere / "faktura.xml", bound * 4, false},
      {"an offered file in the upload folder, not named as an upload", false, uploads / "kopia.json", bound * 4, false},
      {"an upload released once the program ends, at the bound", true, {}, bound, true, Case::Released},
      {"an upload released once the program ends, below the bound", true, {}, bound - 1, false, Case::Released},
      {"an upload dropped once the program ends, at the bound", true, {}, bound, true, Case::Dropped},
  };
  std::vector<std::filesystem::path> files;
  {
    Transfers transfers(uploads, Transfers::kLifetime, TransfersLeftAtEnd{{work}, bound});
    std::vector<std::string> tokens;
    for (const auto& c : cases) {
      std::filesystem::path path = c.path;
      std::string token;
      if (c.upload) {
        auto upload = transfers.begin_upload("kopia.vestrmagazyn");
        ASSERT_TRUE(upload) << upload.error().full_text();
        path = upload->second;
        token = upload->first;
        if (c.once_ending != Case::Dropped) {
          ASSERT_TRUE(transfers.finish_upload(token));
        }
      } else {
        ASSERT_TRUE(transfers.offer(OfferedFile{path, path.filename().string(), "application/octet-stream", true, true}));
      }
      std::ofstream(path, std::ios::binary) << std::string(c.bytes, 'x');
      files.push_back(path);
      tokens.push_back(token);
    }
    transfers.program_ends();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (cases[i].once_ending == Case::Released) transfers.release(std::string(kUploadedFilePrefix) + tokens[i]);
      if (cases[i].once_ending == Case::Dropped) transfers.drop_upload(tokens[i]);
      if (cases[i].once_ending != Case::Kept) {
        EXPECT_TRUE(std::filesystem::exists(files[i])) << cases[i].what;
      }
    }
  }
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(std::filesystem::exists(files[i]), cases[i].left) << cases[i].what;
  auto swept = sweep_upload_folder(uploads);
  ASSERT_TRUE(swept) << swept.error().full_text();
  EXPECT_EQ(*swept, 4u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].upload) {
      EXPECT_FALSE(std::filesystem::exists(files[i])) << cases[i].what << ", after the start's sweep";
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::shell
