// Downloads of the pictures of multi-listing job galleries.
#include "orchestrators/offers/job_assets.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/finished_queue.hpp"
#include "core/json/json.hpp"
#include "core/platform_names.hpp"
#include "core/runtime.hpp"
#include "core/unicode_text.hpp"
#include "db/hooks.hpp"
#include "db/repository/offers/offers_job_photos.hpp"
#include "db/repository/offers/offers_jobs.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "net/outside_fetch.hpp"
#include "orchestrators/offers/offer_image_urls.hpp"
#include "records/event_names.hpp"
#include "shell/owner_events.hpp"

namespace vestrano::offers {
namespace {

bool is_web_address(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const auto scheme = platforms::lower_ascii(url.substr(0, colon));
  return (scheme == "http" || scheme == "https") && url.substr(colon).starts_with("://");
}

// Compares plain ASCII ranges, so the answer does not depend on the locale and bytes of multi-byte
// UTF-8 letters are refused.
bool is_alnum_ascii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

AppError fetch_failed(const std::string& url, std::string cause) {
  return AppError::message("Nie udało się pobrać zdjęcia " + url).caused_by(ErrorKind::Http, std::move(cause));
}

constexpr std::string_view kJobAssetsTag = "offers/job-assets";

// A function-local static is built on first use, and by one thread only, so registration does not
// depend on the order in which global objects are set up.
std::mutex& registry_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The set has no lock of its own: hold registry_mutex() for as long as the returned reference is
// used, as the three registry functions below do.
std::set<std::int64_t>& running_jobs() {
  static std::set<std::int64_t> jobs;
  return jobs;
}

// Keeps a job in the registry until the run ends or is dropped.
class RunningJob {
 public:
  // Does not register the job itself. Build it only after register_running_job_assets returned
  // true for the same id, or its destructor would remove the entry of another run.
  explicit RunningJob(std::int64_t job_id) : job_id_(job_id) {}
  // With a copy, the id would be unregistered twice, and the second time could hit the entry of a
  // newer run of the same job.
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;
  ~RunningJob() { release(); }
  // Clearing held_ makes a second call do nothing. That matters after an early release: another
  // run may already have registered the same id by the time the destructor comes here.
  void release() {
    if (held_) unregister_running_job_assets(job_id_);
    held_ = false;
  }

 private:
  std::int64_t job_id_;
  bool held_ = true;
};

// A finished gallery task: its result, or what broke it.
struct GalleryOutcome {
  std::int64_t offer_id = 0;
  // Has three states: empty when the task threw (the text is then in broken), an error when a
  // download failed in the ordinary way, and a path when the gallery is complete. run_job_assets
  // treats the first as the end of the run and the second as the loss of one gallery.
  std::optional<Result<std::filesystem::path>> result;
  std::string broken;
};

// After a gallery ended: whether the job is still open, and its status.
struct GalleryStep {
  bool open = false;
  records::JobAssetsProgress status;
};

// Without an app nothing is sent. Both run and name are held by reference or view until the send
// is over, so await the task at once and pass a name that outlives it, such as an event constant.
Task<void> emit_job_event(const JobAssetsRun& run, std::uint64_t operation, std::string_view name, std::string data) {
  if (!run.app) co_return;
  auto send = [app = run.app, owner = run.owner, operation, name, data = std::move(data)] {
    shell::emit_for_owner(*app, owner, operation, name, std::string_view(data));
  };
  // Waiting for the send keeps the events of one run in order, as the next is not started before
  // this one is through.
  co_await run_blocking(run.runtime->blocking(), std::move(send));
}

}  // namespace

// The test and the insertion are one step under the lock, so of two runs started together for a
// job exactly one gets true.
bool register_running_job_assets(std::int64_t job_id) {
  std::lock_guard lock(registry_mutex());
  return running_jobs().insert(job_id).second;
}

// Erasing an id that is not in the set does nothing.
void unregister_running_job_assets(std::int64_t job_id) {
  std::lock_guard lock(registry_mutex());
  running_jobs().erase(job_id);
}

// Tells the state at the moment of the call; a run may start or end as soon as the lock is
// dropped.
bool is_job_assets_running(std::int64_t job_id) {
  std::lock_guard lock(registry_mutex());
  return running_jobs().contains(job_id);
}

// Turns each stored offer into a download item, or notes it as having no pictures. It also writes
// to the database, so it is more than a query. The first error ends the listing with no items
// returned.
Result<std::vector<JobAssetsItem>> list_job_offers_needing_assets(db::Connection& conn, std::int64_t owner,
                                                                  std::int64_t job_id) {
  auto sources = db::offers::list_job_offers_awaiting_photos(conn, owner, job_id);
  if (!sources) return fail(std::move(sources.error()));
  std::vector<JobAssetsItem> items;
  std::vector<std::int64_t> without_photos;
  for (auto& source : *sources) {
    std::optional<nlohmann::json> details;
    if (source.data) {
      auto parsed = json::parse_value_text(*source.data);
      // One offer with unparsable details fails the whole listing, before any offer has been
      // marked.
      if (parsed.is_discarded()) return fail(AppError::fixed("Nieprawidłowa treść oferty w bazie"));
      details = std::move(parsed);
    }
    auto platform = platforms::parse_marketplace_platform(source.platform);
    if (!platform) return fail(std::move(platform.error()));
    auto urls = offer_image_urls_from_details(*platform, details ? &*details : nullptr);
    if (!urls) return fail(std::move(urls.error()));
    // The thumbnail stands in as the only picture. With no images and thumbnail T the list becomes
    // [T], the check below then finds T in it, and the item gets no separate thumbnail.
    if (urls->empty() && source.thumbnail_url) urls->push_back(*source.thumbnail_url);
    if (urls->empty()) {
      without_photos.push_back(source.offer_id);
      continue;
    }
    JobAssetsItem item{source.offer_id, std::move(*urls), std::nullopt};
    // For images [A, B] and thumbnail T, T is kept as an extra download. For thumbnail B nothing
    // is kept, so B is not fetched twice and the first image, A, later serves as the local
    // thumbnail.
    if (source.thumbnail_url &&
        std::find(item.urls.begin(), item.urls.end(), *source.thumbnail_url) == item.urls.end())
      item.thumbnail_url = std::move(source.thumbnail_url);
    items.push_back(std::move(item));
  }
  // Marking waits until the loop is through, so an offer that fails to parse leaves the others
  // unmarked.
  if (auto marked = db::offers::mark_offers_without_photos(conn, owner, without_photos); !marked)
    return fail(std::move(marked.error()));
  return items;
}

Result<records::JobAssetsProgress> read_job_assets_status(db::Connection& conn, std::int64_t owner,
                                                          std::int64_t job_id) {
  auto counts = db::offers::count_job_photo_assets(conn, owner, job_id);
  if (!counts) return fail(std::move(counts.error()));
  // The pair holds the finished offers first and all offers second. The running flag comes from
  // this process's registry and not from the database, so it is read separately from the counts.
  return records::JobAssetsProgress{job_id, counts->first, counts->second, is_job_assets_running(job_id)};
}

Task<Result<std::filesystem::path>> download_offer_gallery(std::shared_ptr<AsyncSemaphore> permits,
                                                           std::shared_ptr<http::HttpClient> http,
                                                           boost::asio::thread_pool& blocking,
                                                           std::filesystem::path images_dir, JobAssetsItem item,
                                                           std::shared_ptr<std::atomic<bool>> stop, bool loopback_allowed) {
  // The permit lives in the coroutine frame and goes back on every way out, errors included. A
  // gallery still queued here when the run stops gets its turn, sees the flag in the loop and
  // leaves without fetching.
  auto permit = co_await permits->acquire();
  std::optional<std::filesystem::path> first;
  for (std::size_t i = 0; i < item.urls.size(); ++i) {
    // The flag is read between files, so a download already under way is finished first.
    if (stop->load()) co_return fail(AppError::fixed("pobieranie przerwane"));
    auto photo = download_offer_photo(http, blocking, images_dir, item.offer_id, std::to_string(i), item.urls[i],
                                      loopback_allowed);
    auto written = co_await std::move(photo);
    // Pictures written before the failure stay in the folder; a later download under the same name
    // overwrites them.
    if (!written) co_return fail(std::move(written.error()));
    if (!first) first = std::move(*written);
  }
  // Relies on item.urls not being empty, since otherwise first would hold nothing.
  // list_job_offers_needing_assets makes no item without an address.
  if (!item.thumbnail_url) co_return std::move(*first);
  if (stop->load()) co_return fail(AppError::fixed("pobieranie przerwane"));
  auto thumb = download_offer_photo(http, blocking, images_dir, item.offer_id, "thumb", *item.thumbnail_url,
                                    loopback_allowed);
  co_return co_await std::move(thumb);
}

Task<std::expected<void, std::string>> run_job_assets(JobAssetsRun run) {
  // One operation id is shared by all events of the run, which ties its progress events to their
  // end or error.
  const std::uint64_t operation = shell::next_operation_id();
  if (!register_running_job_assets(run.job_id)) co_return std::expected<void, std::string>{};
  // Must follow the successful registration directly: from here on, each exit, an exception or a
  // dropped coroutine also takes the job out of the registry.
  RunningJob registration(run.job_id);
  if (!run.http) run.http = http::shared_platform_client();
  auto& blocking = run.runtime->blocking();
  const db::Db db = run.db;
  const std::int64_t owner = run.owner;
  const std::int64_t job_id = run.job_id;

  // Whichever of failure and stopped is set first decides how the run ends; after that the
  // remaining outcomes are only drained.
  std::optional<AppError> failure;
  bool stopped = false;
  std::vector<std::int64_t> offer_ids;

  // Runs on the blocking pool with its own connection. The result tells three cases apart: an
  // error for database trouble, an empty optional for a job that is not open, and a list, possibly
  // empty, of galleries to fetch.
  auto prepare = [db, owner, job_id]() -> Result<std::optional<std::vector<JobAssetsItem>>> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    auto open = db::offers::is_multi_listing_job_open(**conn, owner, job_id);
    if (!open) return fail(std::move(open.error()));
    // A job closed before the start skips the downloads and goes straight to the end event. As
    // stopped stays false, no folders are removed.
    if (!*open) return std::optional<std::vector<JobAssetsItem>>{};
    auto items = list_job_offers_needing_assets(**conn, owner, job_id);
    if (!items) return fail(std::move(items.error()));
    return std::optional<std::vector<JobAssetsItem>>{std::move(*items)};
  };
  auto prepared = co_await run_blocking(blocking, std::move(prepare));
  if (!prepared) failure = std::move(prepared.error());

  if (prepared && *prepared && !(*prepared)->empty()) {
    auto items = std::move(**prepared);
    auto permits = std::make_shared<AsyncSemaphore>(kJobAssetsParallel);
    // The flag, permits and collector are shared pointers because each detached task keeps its own
    // hold on them.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto collector = std::make_shared<FinishedQueue<GalleryOutcome>>();
    auto executor = co_await boost::asio::this_coro::executor;
    for (auto& item : items) {
      // The number of ids is also the number of outcomes awaited below, so add one id for each
      // task started and no more.
      offer_ids.push_back(item.offer_id);
      auto task = [permits, http = run.http, &blocking, images = run.images_dir, item = std::move(item), stop,
                   collector, loopback = run.loopback_downloads]() mutable -> Task<void> {
        GalleryOutcome outcome;
        outcome.offer_id = item.offer_id;
        // Nothing may escape this task: the collecting loop counts on one outcome from each, and a
        // missing one would leave it waiting forever.
        try {
          auto gallery = download_offer_gallery(permits, http, blocking, images, std::move(item), stop, loopback);
          outcome.result = co_await std::move(gallery);
        } catch (const std::exception& e) {
          outcome.broken = e.what();
        } catch (...) {
          outcome.broken = "nieznany wyjątek";
        }
        collector->push(std::move(outcome));
      };
      // The captures live in the lambda object and not in the coroutine frame, so the lambda
      // itself is handed over; co_spawn keeps it until the coroutine ends.
      boost::asio::co_spawn(executor, std::move(task), boost::asio::detached);
    }

    // Every task is awaited, also once the run stops, so none outlives it.
    for (std::size_t pending = offer_ids.size(); pending > 0; --pending) {
      // Outcomes arrive in the order in which galleries finish, not in the order of the offers,
      // hence the offer id inside each.
      auto outcome = co_await next_finished(collector);
      if (failure || stopped) continue;
      // An exception is treated as a broken run and not as a bad picture: it gets the Join kind,
      // which picks the way it is reported at the end, and the other tasks are told to stop.
      if (!outcome.result) {
        failure = AppError::failure(ErrorKind::Join, outcome.broken);
        stop->store(true);
        continue;
      }
      // An ordinary download error is printed and costs only this gallery. The offer is not marked
      // ready and the run goes on with the rest.
      const bool downloaded = outcome.result->has_value();
      if (!downloaded)
        db::print_line(fmt::format("[db] offers/photo {}: {}", outcome.offer_id, outcome.result->error().full_text()));
      std::string thumbnail = downloaded ? platforms::utf8_lossy((*outcome.result)->string()) : std::string();
      auto step = [db, owner, job_id, offer = outcome.offer_id, downloaded, thumbnail]() -> Result<GalleryStep> {
        auto conn = db::get_pooled_connection(db);
        if (!conn) return fail(std::move(conn.error()));
        GalleryStep out;
        // The job may have been finished or deleted while the pictures were coming, so this is
        // asked again for each gallery, before anything is marked.
        auto open = db::offers::is_multi_listing_job_open(**conn, owner, job_id);
        if (!open) return fail(std::move(open.error()));
        out.open = *open;
        if (out.open && downloaded)
          if (auto marked = db::offers::mark_offer_photos_ready(**conn, owner, offer, thumbnail); !marked)
            return fail(std::move(marked.error()));
        auto status = read_job_assets_status(**conn, owner, job_id);
        if (!status) return fail(std::move(status.error()));
        out.status = *status;
        return out;
      };
      auto stepped = co_await run_blocking(blocking, std::move(step));
      if (!stepped) {
        failure = std::move(stepped.error());
        stop->store(true);
        continue;
      }
      // An open job with a total of 0 counts as gone too. Progress is sent for successes only:
      // with 5 galleries of which 1 fails, an undisturbed run sends 4 progress events.
      if (stepped->open && stepped->status.total > 0) {
        if (downloaded) {
          std::string data = json::write_text(stepped->status);
          co_await emit_job_event(run, operation, records::event_names::kOffersJobAssetsProgress, std::move(data));
        }
        continue;
      }
      stopped = true;
      stop->store(true);
    }
  }

  // Comes after the loop has drained all tasks, as one still writing could create its folder
  // again. It covers each offer this run set out to fetch, also those already marked ready during
  // it.
  if (stopped && !failure) {
    auto remove = [images = run.images_dir, offer_ids] { db::offers::remove_offer_photo_directories(images, offer_ids); };
    co_await run_blocking(blocking, std::move(remove));
  }
  // Has to precede the closing events: whoever reacts to one by reading the status sees the job as
  // not running, and can start it again at once.
  registration.release();
  if (failure) {
    std::string code = failure->find(ErrorKind::Join) != nullptr ? db::report_db_error_join(kJobAssetsTag, failure->full_text())
                                                         : db::report_db_error(kJobAssetsTag, *failure);
    std::string data = json::write_text(records::JobAssetsError{job_id, code});
    co_await emit_job_event(run, operation, records::event_names::kOffersJobAssetsError, std::move(data));
    co_return std::unexpected(std::move(code));
  }
  // The end event does not promise that all galleries arrived. It is also sent when there was
  // nothing to fetch, when the job closed, and when single galleries failed.
  std::string data = json::write_text(records::JobAssetsEnd{job_id});
  co_await emit_job_event(run, operation, records::event_names::kOffersJobAssetsEnd, std::move(data));
  co_return std::expected<void, std::string>{};
}

void run_job_assets_in_background(JobAssetsRun run) {
  // Read the executor before the next line moves run away. The runtime is a raw pointer, so it
  // must outlive the background run.
  auto executor = run.app ? run.app->executor() : run.runtime->io().get_executor();
  auto body = [run = std::move(run)]() mutable -> Task<void> { (void)co_await run_job_assets(std::move(run)); };
  boost::asio::co_spawn(executor, std::move(body), boost::asio::detached);
}

std::string offer_photo_extension(std::string_view url) {
  const auto slash = url.rfind('/');
  if (slash == std::string_view::npos) return "jpg";
  // Cutting at the last slash first keeps a dot in the host name or in a folder from being taken
  // for the start of the extension.
  const auto name = url.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "jpg";
  const auto ext = name.substr(dot + 1);
  // A query string usually ends here or in the loop: "a.jpg?w=200" leaves "jpg?w=200", 9
  // characters, and "a.png?x" leaves "png?x", which has 5 but contains "?". Both give "jpg". As
  // only letters and digits pass, the result cannot add a path separator to the file name.
  if (ext.empty() || ext.size() > 5) return "jpg";
  for (char c : ext)
    if (!is_alnum_ascii(c)) return "jpg";
  return std::string(ext);
}

Task<Result<std::filesystem::path>> download_offer_photo(std::shared_ptr<http::HttpClient> http,
                                                         boost::asio::thread_pool& blocking,
                                                         std::filesystem::path images_dir, std::int64_t offer_id,
                                                         std::string base_name, std::string url, bool loopback_allowed) {
  if (!is_web_address(url)) co_return fail(fetch_failed(url, "dozwolone są tylko adresy http i https"));

  http::OutsideFetch fetch{
      .url = url,
      .rule = [loopback_allowed](const http::FetchHop& hop) { return http::web_address_rule(hop, loopback_allowed); },
      .body_limit = kOfferPhotoMaxBytes,
      .timeout = std::chrono::seconds(30),
      .max_redirects = kOfferPhotoRedirectLimit,
  };
  auto sent = co_await http::fetch_outside(*http, std::move(fetch));
  if (!sent) {
    using Kind = http::OutsideFetchError::Kind;
    const auto& failure = sent.error();
    // Each case but Transport returns its own message. Transport goes on below, where a failure
    // while reading the body is told apart from one before it.
    switch (failure.kind) {
      case Kind::TooLarge:
        co_return fail(AppError::message("Nie udało się odczytać zdjęcia " + url)
                           .caused_by(ErrorKind::Io, fmt::format("zdjęcie większe niż {} bajtów", kOfferPhotoMaxBytes)));
      case Kind::Refused:
        co_return fail(fetch_failed(url, "adres " + failure.url +
                                             " jest niedozwolony (tylko http i https, bez adresów lokalnych)"));
      case Kind::BadRedirect:
        co_return fail(fetch_failed(url, "przekierowanie bez poprawnego adresu z " + failure.url));
      case Kind::TooManyRedirects:
        co_return fail(fetch_failed(url, fmt::format("więcej niż {} przekierowań", kOfferPhotoRedirectLimit)));
      case Kind::Transport:
        break;
    }
    if (failure.http.kind == http::HttpError::Kind::Body)
      co_return fail(AppError::message("Nie udało się odczytać zdjęcia " + url)
                         .caused_by(ErrorKind::Http, failure.http.message));
    co_return fail(fetch_failed(url, failure.http.message));
  }
  // Any final status from 300 up is refused, so an error page such as a 404 is not saved as a
  // picture. The status is also stored as a number in the cause.
  if (sent->response.status >= 300)
    co_return fail(AppError::message("Serwer odrzucił pobranie zdjęcia " + url)
                       .caused_by(ErrorKind::Http, fmt::format("HTTP {}", sent->response.status), sent->response.status));
  // Shared so that copying the write task does not copy the picture, which can be up to
  // kOfferPhotoMaxBytes long.
  auto body = std::make_shared<std::string>(std::move(sent->response.body));

  const auto folder = images_dir / std::to_string(offer_id);
  // The extension comes from the address asked for, not from the one a redirect led to. Offer 17,
  // name "0" and an address ending in "a.webp" give "17/0.webp" under images_dir. base_name goes
  // into the path as it is, so pass a plain file name.
  const auto file = folder / (base_name + "." + offer_photo_extension(url));
  auto write = [folder, file, body, offer_id]() -> Result<std::filesystem::path> {
    std::error_code ec;
    // This overload reports through ec instead of throwing, and a folder that already exists is no
    // error.
    std::filesystem::create_directories(folder, ec);
    if (ec)
      return fail(AppError::message("Nie udało się założyć katalogu zdjęć oferty " + std::to_string(offer_id))
                      .caused_by(ErrorKind::Io, ec.message()));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(body->data(), static_cast<std::streamsize>(body->size()));
    // Closing flushes the buffer, so the stream has to be closed before it is tested or a full
    // disk could go unnoticed. The single test covers opening, writing and closing, because a
    // failed stream stays failed.
    out.close();
    if (!out)
      return fail(AppError::message("Nie udało się zapisać zdjęcia oferty " + std::to_string(offer_id))
                      .caused_by(ErrorKind::Io, file.string()));
    return file;
  };
  co_return co_await run_blocking(blocking, std::move(write));
}

}  // namespace vestrano::offers
