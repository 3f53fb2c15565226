/*
 * Asks the update endpoint for a newer version, downloads the offered package into a temporary
 * file, verifies its signature and installs it over the program. A check stores the offer in
 * pending_ under a fresh rid, and download and install work on that offer by naming the rid, so
 * they must follow a check. While the package arrives, the HTTP client's callbacks feed a shared
 * Download state that writes the file and sends progress events. File opening, verification and
 * installation run on the blocking pool, between suspensions of the coroutines. The mutex guards
 * pending_, the rid counter and the busy flag for short moments, while a Busy token keeps
 * downloads and installations from overlapping.
 */
#include "shell/updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>

#include "core/disk_room.hpp"
#include "core/integer.hpp"
#include "core/json/json.hpp"
#include "shell/config.hpp"
#include "shell/permissions.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/package.hpp"
#include "core/error_report.hpp"

namespace vestrano::shell {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::chrono::seconds check_timeout{30};
constexpr std::chrono::hours download_timeout{1};
// Progress events are sent at most this often; chunk lengths in between add up.
constexpr std::chrono::milliseconds progress_interval{100};

bool success_status(std::uint16_t status) { return status >= 200 && status <= 299; }

// A null `data` leaves the key out altogether, which is how "Finished" goes out as
// {"event":"Finished"}.
void emit_progress(const Updater::Emit& emit, std::string_view kind, Json data) {
  Json payload = {{"event", kind}};
  if (!data.is_null()) payload["data"] = std::move(data);
  emit(updater_progress_event, payload.dump());
}

// The package file being written while it downloads, and the progress that
// goes out as events. The HTTP client's thread feeds it. The package is
// written only above the disk's reserve: the download holds a claim on the
// disk's room (disk::claim), of the length the server announces once its
// head comes, and each chunk is written only where the room still holds it;
// past it the download stops as a full disk (ENOSPC).
struct Download {
  // No lock guards these fields: the coroutine fills them before the request is sent and reads
  // them again only once the send has completed.
  Updater::Emit emit;
  // -1 means no open file. The destructor closes whatever is still open, which covers each early
  // return of the download.
  int fd = -1;
  int write_errno = 0;
  fs::path folder;   // the download folder, whose disk the claim is on
  disk::Claim room;
  // Kept apart from the request's outcome, because a transfer stopped by the head callback may
  // come back as a plain error without the status.
  std::uint16_t refused_status = 0;
  bool started = false;
  std::uint64_t unsent = 0;
  std::chrono::steady_clock::time_point last_sent{};

  ~Download() {
    if (fd >= 0) ::close(fd);
  }
  // The room of the announced length, in place of the claim held so far;
  // false (a full disk) when the disk cannot take it.
  bool claim_announced(std::uint64_t length) {
    auto announced = disk::claim(folder, length);
    if (!announced) {
      write_errno = ENOSPC;
      return false;
    }
    // The claim held so far is given up only here, once the new one is granted; a refusal leaves
    // it in place.
    room = std::move(*announced);
    return true;
  }
  void start(std::optional<std::uint64_t> length) {
    started = true;
    last_sent = std::chrono::steady_clock::now();
    emit_progress(emit, "Started", {{"contentLength", length ? Json(*length) : Json(nullptr)}});
  }
  void flush() {
    if (unsent == 0) return;
    emit_progress(emit, "Progress", {{"chunkLength", unsent}});
    unsent = 0;
    last_sent = std::chrono::steady_clock::now();
  }
  // Returns false to stop the transfer, with the reason left in write_errno. A short write goes
  // round the loop again: if 10000 bytes of a 16384-byte chunk are taken, the room is charged
  // 10000 and the remaining 6384 are checked against it before the next write.
  bool write(std::string_view chunk) {
    while (!chunk.empty()) {
      if (!room.room_for(chunk.size())) {
        write_errno = ENOSPC;
        return false;
      }
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      // An interrupted call wrote nothing, so the same bytes are tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        write_errno = errno;
        return false;
      }
      room.wrote(static_cast<std::uint64_t>(n));
      unsent += static_cast<std::uint64_t>(n);
      chunk.remove_prefix(static_cast<std::size_t>(n));
    }
    // Time is looked at only when a chunk arrives. With chunks at 40, 80 and 120 ms after the last
    // event, the third sends one event with the sum of all three; bytes left over at the end need
    // the final flush in download().
    if (std::chrono::steady_clock::now() - last_sent >= progress_interval) flush();
    return true;
  }
};

// Without the header there is no length: "Started" then carries null and the claim stays at zero,
// so the check before each write is what protects the reserve.
std::optional<std::uint64_t> content_length(const http::Headers& headers) {
  auto value = http::find_header(headers, "Content-Length");
  if (!value) return std::nullopt;
  return parse_integer<std::uint64_t>(*value);
}

// Makes the download folder (owner only) and removes packages of earlier runs.
Status prepare_download_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::io(fmt::format("cannot create {}: {}", dir.string(), ec.message())));
  // Set separately because create_directories leaves the mode of an existing folder as it was.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // The prefix matches both the .part and the .zip names that download() makes; other files in
    // the folder stay.
    if (entry.path().filename().string().starts_with("update-")) fs::remove(entry.path(), ec);
  }
  return {};
}

AppError updater_error(std::string text) { return AppError::message(std::move(text)); }

}  // namespace

// Marks the updater busy for one download or installation.
class Updater::Busy {
 public:
  // The mutex is held only to test and set the flag. The token then stands for the flag across
  // co_await, where holding a mutex would be wrong, and clears it on whichever path the coroutine
  // ends.
  static Result<Busy> take(Updater& updater) {
    std::lock_guard lock(updater.mutex_);
    if (updater.busy_) return fail(updater_error("an update is already being downloaded or installed"));
    updater.busy_ = true;
    return Busy(updater);
  }
  // The source must be emptied: the temporary in take() is destroyed while the mutex is still
  // held, and a destructor that locked it again would deadlock.
  Busy(Busy&& other) noexcept : updater_(std::exchange(other.updater_, nullptr)) {}
  Busy& operator=(Busy&&) = delete;
  ~Busy() {
    if (!updater_) return;
    std::lock_guard lock(updater_->mutex_);
    updater_->busy_ = false;
  }

 private:
  explicit Busy(Updater& updater) : updater_(&updater) {}
  Updater* updater_;
};

Updater::Updater(UpdaterSettings settings, Runtime& runtime, std::shared_ptr<http::HttpClient> client, Emit emit)
    : settings_(std::move(settings)), runtime_(runtime), client_(std::move(client)), emit_(std::move(emit)) {}

// client_ is set at most once and not replaced afterwards, so the reference outlasts the lock.
http::HttpClient& Updater::client() {
  std::lock_guard lock(mutex_);
  if (!client_) client_ = http::shared_platform_client();
  return *client_;
}

// Returns a copy, so the caller can go on using the offer after a later check has replaced
// pending_. A replaced rid is refused: if two checks answered 1 and then 2, download(1) fails
// here.
Result<Updater::Pending> Updater::find(std::uint64_t rid, bool downloaded) {
  std::lock_guard lock(mutex_);
  if (!pending_ || pending_->rid != rid) return fail(updater_error(fmt::format("unknown update {}: check for updates again", rid)));
  if (downloaded && !pending_->package) return fail(updater_error(fmt::format("update {} is not downloaded yet", rid)));
  return *pending_;
}

// Takes no Busy token, so it may run during a download and replace the offer being downloaded;
// download() compares the rid at its end for that reason.
Task<Result<Json>> Updater::check() {
  if (settings_.pubkey.empty()) {
    co_return fail(updater_error("the updater has no public key, so no update package could be verified"));
  }
  // Parsed only to fail before any request is made; download and install parse the key again for
  // their own use.
  if (auto key = minisign::parse_public_key_base64(settings_.pubkey); !key) {
    co_return fail(std::move(key.error()).context("the updater's public key cannot be read"));
  }
  http::HttpRequest request;
  request.url = settings_.endpoint;
  request.set_header("Accept", "application/json");
  request.timeout = check_timeout;
  auto outcome = co_await client().send(std::move(request));
  if (!outcome) co_return fail(updater_error(fmt::format("update check failed: {}", outcome.error().message)));
  // Has to come before the general status test, since 204 also counts as a success and would go on
  // to have its empty body read as a manifest.
  if (outcome->status == 204) co_return Json(nullptr);
  if (!success_status(outcome->status)) {
    co_return fail(updater_error(fmt::format("update check failed: the server answered {}", outcome->status)));
  }
  auto release = read_update_manifest(outcome->body, settings_.target);
  if (!release) co_return fail(std::move(release.error()));
  auto current = parse_semver(settings_.current_version);
  auto offered = parse_semver(release->version);
  // Equal versions are no update: 1.4.0 offered to 1.4.0 compares as 0 and answers null, while
  // 1.5.0 goes on. A current version that cannot be parsed also answers null.
  if (!current || compare_semver(*offered, *current) <= 0) {
    std::lock_guard lock(mutex_);
    // An earlier offer is forgotten too, so its rid is unknown from now on.
    pending_.reset();
    co_return Json(nullptr);
  }
  // download() uses the stored address without testing it again, so this check must stay ahead of
  // the assignment to pending_.
  if (!is_allowed_update_url(release->package.url)) {
    co_return fail(updater_error(fmt::format("update manifest: the package address is not HTTPS: {}", release->package.url)));
  }
  if (auto signature = minisign::parse_signature_base64(release->package.signature); !signature) {
    co_return fail(std::move(signature.error()).context("update manifest"));
  }
  std::uint64_t rid = 0;
  {
    std::lock_guard lock(mutex_);
    // Numbers are not reused, so an old rid cannot come to mean a newer offer.
    rid = next_rid_++;
    pending_ = Pending{rid, *release, std::nullopt};
  }
  Json raw = json::parse_value_text(outcome->body);
  co_return Json{{"rid", rid},
                 {"currentVersion", settings_.current_version},
                 {"version", release->version},
                 {"date", release->pub_date ? Json(*release->pub_date) : Json(nullptr)},
                 {"body", release->notes ? Json(*release->notes) : Json(nullptr)},
                 {"rawJson", std::move(raw)}};
}

// The package is written as update-N.part and gets its .zip name only after its signature
// verifies; only then is its path stored for install(). Failures after the file is opened go
// through `discard`, which removes the part.
Task<Status> Updater::download(std::uint64_t rid) {
  auto pending = find(rid, false);
  if (!pending) co_return fail(std::move(pending.error()));
  auto busy = Busy::take(*this);
  if (!busy) co_return fail(std::move(busy.error()));
  auto key = minisign::parse_public_key_base64(settings_.pubkey);
  if (!key) co_return fail(std::move(key.error()).context("the updater's public key cannot be read"));
  auto signature = minisign::parse_signature_base64(pending->release.package.signature);
  if (!signature) co_return fail(std::move(signature.error()).context("update manifest"));

  const fs::path dir = settings_.download_dir;
  const fs::path part = dir / fmt::format("update-{}.part", rid);
  const fs::path package = dir / fmt::format("update-{}.zip", rid);
  // Shared because both callbacks hold it too: it lives for as long as the HTTP client keeps them.
  auto state = std::make_shared<Download>();
  state->emit = emit_;
  state->folder = dir;
  // Captures by reference are sound here because the locals live in the coroutine's frame, which
  // stays while the job is awaited.
  auto open_part = [&]() -> Status {
    if (auto ready = prepare_download_dir(dir); !ready) return ready;
    // The length is not known before the server's head: until then the
    // claim holds nothing, and a disk already at its reserve refuses the
    // download before the file is made.
    auto room = disk::claim(dir, 0);
    if (!room)
      return fail(AppError::failure(ErrorKind::Io, fmt::format("cannot create {}: {}", part.string(), std::strerror(ENOSPC)),
                                    ENOSPC));
    state->room = std::move(*room);
    state->fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (state->fd < 0) return fail(AppError::io(fmt::format("cannot create {}: {}", part.string(), std::strerror(errno))));
    return {};
  };
  // Named: g++ 12 destroys lambda temporaries of co_await operands twice.
  auto opened = co_await run_blocking(runtime_.blocking(), std::move(open_part));
  if (!opened) co_return fail(std::move(opened.error()).context("update download failed"));

  http::HttpRequest request;
  request.url = pending->release.package.url;
  request.timeout = download_timeout;
  request.head_sink = [state](std::uint16_t status, const http::Headers& headers) {
    if (!success_status(status)) {
      state->refused_status = status;
      return false;
    }
    const auto length = content_length(headers);
    // Claimed before start(), so a disk without room ends the download before any "Started" event.
    if (length && !state->claim_announced(*length)) return false;
    state->start(length);
    return true;
  };
  request.body_sink = [state](std::string_view chunk) { return state->write(chunk); };
  auto outcome = co_await client().send(std::move(request));

  // The transfer is over: what the download still claims goes now.
  state->room = disk::Claim();
  // An error from the removal is ignored, so that the caller hears the reason the download failed.
  auto discard = [&](std::string text, int error_number = 0) -> Status {
    std::error_code ec;
    fs::remove(part, ec);
    // A failed write keeps its system error number, so that a full disk is
    // told as such (err::is_disk_full).
    if (error_number != 0) return fail(AppError::failure(ErrorKind::Io, std::move(text), error_number));
    return fail(updater_error(std::move(text)));
  };
  // The causes are asked in order: refused status, write error, then transport error. A callback
  // that returns false can itself make the outcome an error, so testing the outcome first would
  // hide a 404 or a full disk behind a general message.
  std::uint16_t status = state->refused_status ? state->refused_status : outcome ? outcome->status : 0;
  if (status != 0 && !success_status(status)) {
    co_return discard(fmt::format("update download failed: the server answered {}", status));
  }
  if (state->write_errno != 0) {
    co_return discard(fmt::format("update download failed: cannot write {}: {}", part.string(), std::strerror(state->write_errno)),
                      state->write_errno);
  }
  if (!outcome) co_return discard(fmt::format("update download failed: {}", outcome.error().message));
  // The data reaches the disk before the file can be verified and renamed. The exchange sets fd to
  // -1 before the result of close is known, so the destructor does not close the same descriptor
  // twice.
  if (::fsync(state->fd) != 0 || ::close(std::exchange(state->fd, -1)) != 0) {
    co_return discard(fmt::format("update download failed: cannot write {}: {}", part.string(), std::strerror(errno)));
  }
  if (!state->started) state->start(content_length(outcome->headers));  // an empty body
  // Sends the bytes held back by the interval, so the chunk lengths add up to the whole package
  // before "Finished".
  state->flush();
  // Tells that the transfer is over, not that the package is accepted: verification comes next and
  // may still refuse it.
  emit_progress(emit_, "Finished", nullptr);

  auto verify_part = [&]() -> Status {
    if (auto ok = minisign::verify_file(*key, *signature, part); !ok) return ok;
    std::error_code ec;
    fs::rename(part, package, ec);
    if (ec) return fail(AppError::io(fmt::format("cannot rename {}: {}", part.string(), ec.message())));
    return {};
  };
  auto verified = co_await run_blocking(runtime_.blocking(), std::move(verify_part));
  if (!verified) {
    auto why = verified.error().full_text();
    print_error_line("[updater] pakiet aktualizacji odrzucony: " + why);
    co_return discard(fmt::format("the update package was refused: {}", why));
  }
  // Declared after `busy`, so it is released first on return; the Busy destructor locks the same
  // mutex.
  std::lock_guard lock(mutex_);
  // If a check replaced the offer meanwhile, the file is not recorded, and the clean-up of the
  // next download removes it.
  if (pending_ && pending_->rid == rid) pending_->package = package;
  co_return Status{};
}

// A failed installation leaves pending_ as it is, so the same rid can be tried again without a new
// download.
Task<Status> Updater::install(std::uint64_t rid) {
  auto pending = find(rid, true);
  if (!pending) co_return fail(std::move(pending.error()));
  if (!settings_.program_file) {
    co_return fail(updater_error("the program's location is unknown, so the update cannot be installed"));
  }
  auto busy = Busy::take(*this);
  if (!busy) co_return fail(std::move(busy.error()));
  auto key = minisign::parse_public_key_base64(settings_.pubkey);
  auto signature = minisign::parse_signature_base64(pending->release.package.signature);
  if (!key || !signature) co_return fail(updater_error("the update's signature cannot be read"));
  // find(rid, true) refuses an offer without a package, so the optional holds a value here.
  const fs::path package = *pending->package;
  const fs::path program = *settings_.program_file;
  auto install_package = [&]() -> Status {
    // The package is checked again right before it replaces the program.
    if (auto ok = minisign::verify_file(*key, *signature, package); !ok) {
      return fail(std::move(ok.error()).context("the update package was refused"));
    }
    if (auto done = install_update_package(package, program); !done) return done;
    std::error_code ec;
    // The program is already replaced, so a failed removal does not fail the installation.
    fs::remove(package, ec);
    return {};
  };
  auto installed = co_await run_blocking(runtime_.blocking(), std::move(install_package));
  if (!installed) {
    auto why = installed.error().full_text();
    print_error_line("[updater] instalacja aktualizacji: " + why);
    co_return fail(updater_error(fmt::format("update installation failed: {}", why)));
  }
  std::lock_guard lock(mutex_);
  // The rid is used up: installing it a second time answers "unknown update".
  if (pending_ && pending_->rid == rid) pending_.reset();
  co_return Status{};
}

namespace {

// The shared pointer and the reply are taken by value, because the coroutine goes on after call()
// has returned.
Task<void> answer_check(std::shared_ptr<Updater> updater, Reply reply) {
  auto found = co_await updater->check();
  if (!found) co_return reply.reject(found.error().full_text());
  reply.resolve(*found);
}

// Answers the reply once, after the last requested step. For "download_and_install" a failed
// download rejects at once and the installation is not tried.
Task<void> answer_download(std::shared_ptr<Updater> updater, std::uint64_t rid, bool download, bool install,
                           Reply reply) {
  if (download) {
    auto done = co_await updater->download(rid);
    if (!done) co_return reply.reject(done.error().full_text());
  }
  if (install) {
    auto done = co_await updater->install(rid);
    if (!done) co_return reply.reject(done.error().full_text());
  }
  reply.resolve(Json(nullptr));
}

}  // namespace

// Starts the work and returns without waiting for it. `operation` and `args` are read only before
// the return; the coroutines get copies of what they need. The Updater must be owned by a
// shared_ptr, or shared_from_this throws.
void Updater::call(std::string_view operation, const Json& args, Reply reply) {
  auto executor = runtime_.executor();
  if (operation == "check") {
    asio::co_spawn(executor, answer_check(shared_from_this(), std::move(reply)), asio::detached);
    return;
  }
  const bool download = operation == "download" || operation == "download_and_install";
  const bool install = operation == "install" || operation == "download_and_install";
  if (!download && !install) return reply.reject(not_found_text(fmt::format("plugin:updater|{}", operation)));
  auto rid = args.is_object() ? args.find("rid") : args.end();
  // {"rid": 2} from parsed JSON passes; {"rid": -1}, {"rid": "2"} and a missing rid are rejected
  // before any coroutine starts.
  if (!args.is_object() || rid == args.end() || !rid->is_number_unsigned()) {
    return reply.reject(fmt::format("invalid args `rid` for command `{}`: expected an unsigned integer", operation));
  }
  asio::co_spawn(executor, answer_download(shared_from_this(), rid->get<std::uint64_t>(), download, install, std::move(reply)),
                 asio::detached);
}

}  // namespace vestrano::shell
