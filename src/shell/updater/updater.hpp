#pragma once
// The shell's updater plug-in: asks the update endpoint for a newer version,
// downloads its package with progress events, checks the package's signature
// against the configured public key and installs it over the program's files.
// Nothing is installed from a package whose signature does not verify.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/runtime.hpp"
#include "net/http_client.hpp"
#include "records/event_names.hpp"
#include "shell/invoke.hpp"
#include "shell/updater/manifest.hpp"

namespace vestrano::shell {

// The event that carries download progress: {"event":"Started","data":
// {"contentLength":N or null}}, then {"event":"Progress","data":{"chunkLength":N}}
// any number of times, then {"event":"Finished"}.
inline constexpr std::string_view updater_progress_event = records::event_names::kUpdaterDownloadProgress;

struct UpdaterSettings {
  std::string endpoint;         // the update manifest's address
  std::string pubkey;           // Base64 of the public-key file
  std::string current_version;  // the running program's version
  std::string target = std::string(update_target());
  std::filesystem::path download_dir;  // where packages wait for installation
  // The running program's file: its folder receives the update. Unset, the
  // updater checks and downloads but refuses to install.
  std::optional<std::filesystem::path> program_file;
};

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  using Emit = std::function<void(std::string_view event, std::string payload_json)>;

  // `client` unset: the process-wide platform client, taken on first use.
  Updater(UpdaterSettings settings, Runtime& runtime, std::shared_ptr<http::HttpClient> client, Emit emit);

  // One plug-in call: "check", "download", "install" or "download_and_install"
  // (the last three take {"rid": the number that "check" answered}).
  void call(std::string_view operation, const nlohmann::json& args, Reply reply);

  // null when there is no newer version; otherwise {rid, currentVersion,
  // version, date, body, rawJson}.
  Task<Result<nlohmann::json>> check();
  // Downloads the package of the update `rid` and checks its signature.
  // The package is written only above the disk's reserve (disk::claim, of
  // the length the server announces, and a check of the room before every
  // chunk): a disk without room stops it as a full disk (ENOSPC, "No space
  // left on device"), its part removed.
  Task<Status> download(std::uint64_t rid);
  // Installs the downloaded package of the update `rid`.
  Task<Status> install(std::uint64_t rid);

 private:
  struct Pending {
    std::uint64_t rid = 0;
    UpdateRelease release;
    std::optional<std::filesystem::path> package;  // downloaded and verified
  };
  class Busy;

  http::HttpClient& client();
  Result<Pending> find(std::uint64_t rid, bool downloaded);

  UpdaterSettings settings_;
  Runtime& runtime_;
  std::shared_ptr<http::HttpClient> client_;
  Emit emit_;
  std::mutex mutex_;
  std::optional<Pending> pending_;
  std::uint64_t next_rid_ = 1;
  bool busy_ = false;
};

}  // namespace vestrano::shell
