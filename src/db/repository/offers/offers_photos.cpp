/*
 * Records which local photo files have been uploaded and works out which stored images may be
 * deleted. The ways into the release queue all end in queue_photo_releases, which itself checks
 * the kept flag and photo_refs, so callers may hand it more addresses than will be queued.
 * refresh_offer_photo_refs and queue_photo_releases open no transaction and rely on the caller's,
 * while register_photo_upload, the release functions and the sweep open their own. Queue rows are
 * read with list_photo_releases, and leave through dequeue_photo_release or stay with a recorded
 * refusal.
 */
#include "db/repository/offers/offers_photos.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

#include "db/columns.hpp"
#include "db/hooks.hpp"

namespace vestrano::db::offers {

namespace {

AppError step_error(AppError error, std::string text) { return std::move(error).context(std::move(text)); }

Result<std::vector<std::string>> read_texts(Connection& conn, std::string_view sql, const Params& params) {
  return query_row_list(conn, sql, params, [](const Row& r) { return r.column_text(0); }, Caching::Cached);
}

}  // namespace

// The error_code overloads turn a missing or unreadable file into an empty result instead of an
// exception. Size and time together let an edited file under the same path be told from the one
// uploaded earlier.
std::optional<PhotoUploadKey> photo_upload_key(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  const auto time = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  // The file clock may count from another epoch, so the time is converted to the system clock
  // before it is cut to whole seconds: 1000.9 s becomes 1000.
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(time).time_since_epoch());
  PhotoUploadKey key;
  key.local_path = file.string();
  // The size is capped before the cast, since a value above the signed maximum would not fit: 2^63
  // is stored as 2^63 - 1.
  key.file_size = static_cast<std::int64_t>(
      std::min<std::uintmax_t>(size, static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())));
  key.modified_at = std::max<std::int64_t>(0, since_epoch.count());
  return key;
}

// The query's first column must be text, as it is the one column read. Only values go through
// `params`; the SQL text is passed on as given.
Result<std::vector<std::string>> read_photo_registry_list(Connection& conn, std::string_view sql,
                                                          const std::vector<Param>& params) {
  auto list = read_texts(conn, sql, params);
  if (!list) return fail(step_error(std::move(list.error()), "Nie udało się odczytać zdjęć z rejestru"));
  return std::move(*list);
}

// All four values must match, so a file whose size or time has changed is not found even though
// its path still has a row. The kept flag is not tested, so the address of a kept upload is
// returned as well.
Result<std::optional<std::string>> find_uploaded_photo_url(Connection& conn, std::int64_t owner,
                                                           const PhotoUploadKey& key) {
  auto url = query_optional_row(
      conn,
      "SELECT url FROM photo_uploads WHERE owner_id = ?1 AND local_path = ?2 AND file_size = ?3 AND modified_at = ?4",
      {owner, key.local_path, key.file_size, key.modified_at}, [](const Row& r) { return r.column_text(0); },
      Caching::Cached);
  if (!url) return fail(step_error(std::move(url.error()), "Nie udało się odczytać adresu wysłanego zdjęcia"));
  return std::move(*url);
}

// Reads the path's current row, moves it out of the way if its image would otherwise be forgotten,
// writes the new row, then offers the old address to the queue. An error at any step returns
// before the commit.
Status register_photo_upload(Connection& conn, std::int64_t owner, const PhotoUploadKey& key, std::string_view url,
                             std::string_view image_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(step_error(std::move(tx.error()), "Nie udało się otworzyć transakcji zapisu wysłanego zdjęcia"));
  struct Previous {
    std::string url;
    bool kept = false;
  };
  auto previous = query_optional_row(
      conn, "SELECT url, kept FROM photo_uploads WHERE owner_id = ?1 AND local_path = ?2", {owner, key.local_path},
      [](const Row& r) -> Result<Previous> {
        Previous p;
        if (auto read = read_columns(r, p.url, p.kept); !read) return fail(std::move(read.error()));
        return p;
      });
  if (!previous)
    return fail(step_error(std::move(previous.error()), "Nie udało się odczytać poprzedniego wpisu wysłanego zdjęcia"));
  // False when the path has no row, when the old image is kept, or when the address is unchanged.
  // In the last two cases the upsert below overwrites the row in place, and no release is queued
  // for a kept image.
  const bool set_aside = *previous && !(*previous)->kept && (*previous)->url != url;
  // The rename frees the (owner_id, local_path) key, so the upsert inserts a second row and does
  // not overwrite the old image id. With image id x7, "/p/a.jpg" becomes "/p/a.jpg#x7", which
  // still lies inside the folder "/p".
  if (set_aside) {
    auto moved = conn.execute(
        "UPDATE photo_uploads SET local_path = local_path || '#' || image_id WHERE owner_id = ?1 AND local_path = ?2",
        {owner, key.local_path});
    if (!moved)
      return fail(step_error(std::move(moved.error()), "Nie udało się odłożyć poprzedniego wpisu wysłanego zdjęcia"));
  }
  auto written = conn.execute(
      "INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id, kept) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0) "
      "ON CONFLICT (owner_id, local_path) DO UPDATE SET file_size = excluded.file_size, "
      "modified_at = excluded.modified_at, url = excluded.url, image_id = excluded.image_id, kept = 0, "
      "uploaded_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')",
      {owner, key.local_path, key.file_size, key.modified_at, url, image_id});
  if (!written) return fail(step_error(std::move(written.error()), "Nie udało się zapisać adresu wysłanego zdjęcia"));
  // An old address that a saved offer still carries is not queued here. Its row stays under the
  // renamed path until a later refresh or sweep finds it unreferenced.
  if (set_aside) {
    auto queued = queue_photo_releases(conn, owner, {(*previous)->url});
    if (!queued) return fail(std::move(queued.error()));
  }
  if (auto done = tx->commit(); !done)
    return fail(step_error(std::move(done.error()), "Nie udało się zatwierdzić zapisu wysłanego zdjęcia"));
  return {};
}

// Searches the text for each registered address instead of parsing it, so any format will do as
// long as the address appears exactly as it was stored.
Status mark_photo_uploads_kept(Connection& conn, std::int64_t owner, std::string_view handed_over) {
  auto marked = conn.execute("UPDATE photo_uploads SET kept = 1 WHERE owner_id = ?1 AND kept = 0 AND instr(?2, url) > 0",
                             {owner, handed_over}, Caching::Cached);
  if (!marked) return fail(step_error(std::move(marked.error()), "Nie udało się oznaczyć zdjęć oddanych platformie"));
  return {};
}

// Replaces the offer's references and queues what fell out. With old addresses {A, B} and new ones
// {B, C}, the table ends with B and C, and A is offered to the queue. Without `content` there are
// no new addresses, so every old one is dropped.
Status refresh_offer_photo_refs(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                std::optional<std::string_view> content) {
  // Has to be read before the DELETE below, because the dropped addresses are worked out from this
  // list.
  auto old_refs = read_photo_registry_list(conn, "SELECT url FROM photo_refs WHERE owner_id = ?1 AND offer_id = ?2",
                                           {owner, offer_id});
  if (!old_refs) return fail(std::move(old_refs.error()));
  std::vector<std::string> new_refs;
  if (content) {
    auto found = read_photo_registry_list(
        conn, "SELECT url FROM photo_uploads WHERE owner_id = ?1 AND kept = 0 AND instr(?2, url) > 0",
        {owner, *content});
    if (!found) return fail(std::move(found.error()));
    new_refs = std::move(*found);
  }
  // An offer that had no registered photos and gains none costs no writes.
  if (old_refs->empty() && new_refs.empty()) return {};
  auto cleared = conn.execute("DELETE FROM photo_refs WHERE owner_id = ?1 AND offer_id = ?2", {owner, offer_id},
                              Caching::Cached);
  if (!cleared) return fail(step_error(std::move(cleared.error()), "Nie udało się odświeżyć zdjęć oferty"));
  // Two local files can be registered with the same address, which then occurs twice in the list;
  // OR IGNORE lets the second insert pass.
  for (const auto& url : new_refs) {
    auto inserted = conn.execute("INSERT OR IGNORE INTO photo_refs (owner_id, offer_id, url) VALUES (?1, ?2, ?3)",
                                 {owner, offer_id, url}, Caching::Cached);
    if (!inserted) return fail(step_error(std::move(inserted.error()), "Nie udało się zapisać zdjęć oferty"));
  }
  // An address that became kept since the last refresh also lands here, because new_refs holds
  // unkept ones only. The queue's own kept test then passes over it.
  std::vector<std::string> dropped;
  for (auto& url : *old_refs)
    if (std::find(new_refs.begin(), new_refs.end(), url) == new_refs.end()) dropped.push_back(std::move(url));
  // Must follow the DELETE and the inserts: this offer's old reference would otherwise still
  // protect the address, while a reference from another offer rightly does.
  auto queued = queue_photo_releases(conn, owner, dropped);
  if (!queued) return fail(std::move(queued.error()));
  return {};
}

// Handles one address at a time and looks each one up afresh, so a row removed earlier in the loop
// is not found again. The result counts register rows removed, including those whose image was
// already in the queue.
Result<std::int64_t> queue_photo_releases(Connection& conn, std::int64_t owner, const std::vector<std::string>& urls) {
  std::int64_t queued = 0;
  struct Upload {
    std::string local_path;
    std::string image_id;
  };
  for (const auto& url : urls) {
    auto upload = query_optional_row(
        conn,
        "SELECT p.local_path, p.image_id FROM photo_uploads p WHERE p.owner_id = ?1 AND p.url = ?2 AND p.kept = 0 "
        "AND NOT EXISTS (SELECT 1 FROM photo_refs r WHERE r.owner_id = p.owner_id AND r.url = p.url)",
        {owner, url},
        [](const Row& r) -> Result<Upload> {
          Upload u;
          if (auto read = read_columns(r, u.local_path, u.image_id); !read) return fail(std::move(read.error()));
          return u;
        },
        Caching::Cached);
    if (!upload)
      return fail(step_error(std::move(upload.error()), "Nie udało się sprawdzić, czy zdjęcie jest używane"));
    // No row means the address is unknown to this owner, kept, or still carried by a saved offer;
    // none of these is an error.
    if (!*upload) continue;
    // The image id is copied to the queue before its register row goes. Both statements need the
    // caller's transaction, since a deletion without the insert would lose the only record of the
    // id.
    auto inserted = conn.execute("INSERT OR IGNORE INTO photo_releases (owner_id, image_id) VALUES (?1, ?2)",
                                 {owner, (*upload)->image_id}, Caching::Cached);
    if (!inserted)
      return fail(step_error(std::move(inserted.error()), "Nie udało się zakolejkować zwolnienia zdjęcia"));
    auto removed = conn.execute("DELETE FROM photo_uploads WHERE owner_id = ?1 AND local_path = ?2",
                                {owner, (*upload)->local_path}, Caching::Cached);
    if (!removed) return fail(step_error(std::move(removed.error()), "Nie udało się wyjąć zdjęcia z rejestru"));
    ++queued;
  }
  return queued;
}

namespace {

constexpr std::string_view kOpenRelease = "Nie udało się otworzyć transakcji zwolnienia zdjęć";
constexpr std::string_view kCommitRelease = "Nie udało się zatwierdzić zwolnienia zdjęć";

// `collect` runs after the transaction has begun, so the addresses are chosen and queued against
// the same state of the tables. If it fails, the function returns before the commit.
Result<std::int64_t> queue_in_own_transaction(Connection& conn, std::int64_t owner,
                                              auto&& collect) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(step_error(std::move(tx.error()), std::string(kOpenRelease)));
  auto urls = collect();
  if (!urls) return fail(std::move(urls.error()));
  auto queued = queue_photo_releases(conn, owner, *urls);
  if (!queued) return fail(std::move(queued.error()));
  if (auto done = tx->commit(); !done) return fail(step_error(std::move(done.error()), std::string(kCommitRelease)));
  return *queued;
}

}  // namespace

// Paths are compared as text with the stored ones, so they must be spelled as photo_upload_key
// wrote them. Rows set aside under a "#" name do not match the plain path.
Result<std::int64_t> release_photo_uploads_by_paths(Connection& conn, std::int64_t owner,
                                                    const std::vector<std::string>& paths) {
  return queue_in_own_transaction(conn, owner, [&]() -> Result<std::vector<std::string>> {
    std::vector<std::string> urls;
    for (const auto& path : paths) {
      auto found = read_photo_registry_list(
          conn, "SELECT url FROM photo_uploads WHERE owner_id = ?1 AND local_path = ?2 AND kept = 0", {owner, path});
      if (!found) return fail(std::move(found.error()));
      urls.insert(urls.end(), found->begin(), found->end());
    }
    return urls;
  });
}

// Touches the disk only; the register rows of these files are handled by
// queue_job_directory_releases.
void remove_offer_photo_directories(const std::filesystem::path& offer_images_dir,
                                    const std::vector<std::int64_t>& offer_ids) {
  for (auto id : offer_ids) {
    const auto folder = offer_images_dir / std::to_string(id);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      print_line("[db] offers/photos-remove " + folder.string() + ": " + ec.message());
  }
}

// Matches the paths stored in the register, not the disk, so the folders themselves need not
// exist.
void queue_job_directory_releases(Connection& conn, std::int64_t owner, const std::filesystem::path& offer_images_dir,
                                  const std::vector<std::int64_t>& offer_ids) {
  std::vector<std::filesystem::path> dirs;
  for (auto id : offer_ids) dirs.push_back(offer_images_dir / std::to_string(id));
  auto queued = release_photo_uploads_in_dirs(conn, owner, dirs);
  if (!queued) print_line("[storage] kolejkowanie zwolnień (katalogi joba): " + queued.error().full_text());
}

// Compares whole components, not characters: "/img/12/a.jpg" is not inside "/img/1", because "12"
// differs from "1". The folder itself counts as inside. Nothing is resolved on disk, so both paths
// must be written in the same form.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

Result<std::int64_t> release_photo_uploads_in_dirs(Connection& conn, std::int64_t owner,
                                                   const std::vector<std::filesystem::path>& dirs) {
  // Nothing can match an empty list, so no write lock is taken for it.
  if (dirs.empty()) return 0;
  return queue_in_own_transaction(conn, owner, [&]() -> Result<std::vector<std::string>> {
    struct Upload {
      std::string local_path;
      std::string url;
    };
    // Loads all of the owner's unkept uploads and filters them here, so that the component rule of
    // path_is_inside decides. Uploads still referenced are included and left for
    // queue_photo_releases to pass over.
    auto uploads = query_row_list(conn, "SELECT local_path, url FROM photo_uploads WHERE owner_id = ?1 AND kept = 0",
                                  {owner}, [](const Row& r) -> Result<Upload> {
                                    Upload u;
                                    if (auto read = read_columns(r, u.local_path, u.url); !read)
                                      return fail(std::move(read.error()));
                                    return u;
                                  });
    if (!uploads) return fail(step_error(std::move(uploads.error()), "Nie udało się odczytać zdjęć z rejestru"));
    std::vector<std::string> urls;
    for (auto& u : *uploads)
      if (std::any_of(dirs.begin(), dirs.end(), [&](const auto& d) { return path_is_inside(u.local_path, d); }))
        urls.push_back(std::move(u.url));
    return urls;
  });
}

// Opens its own transaction instead of using queue_in_own_transaction, which serves a single
// owner, while this query spans all of them and each row brings its own.
Result<std::int64_t> queue_unreferenced_photo_releases(Connection& conn, const std::filesystem::path& offer_images_dir) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(step_error(std::move(tx.error()), std::string(kOpenRelease)));
  struct Upload {
    std::int64_t owner = 0;
    std::string local_path;
    std::string url;
  };
  auto uploads = query_row_list(
      conn,
      "SELECT p.owner_id, p.local_path, p.url FROM photo_uploads p WHERE p.kept = 0 "
      "AND NOT EXISTS (SELECT 1 FROM photo_refs r WHERE r.owner_id = p.owner_id AND r.url = p.url)",
      {}, [](const Row& r) -> Result<Upload> {
        Upload u;
        if (auto read = read_columns(r, u.owner, u.local_path, u.url); !read) return fail(std::move(read.error()));
        return u;
      });
  if (!uploads) return fail(step_error(std::move(uploads.error()), "Nie udało się wczytać nieużywanych zdjęć"));
  std::int64_t total = 0;
  // With "/img" as the images folder, "/img/5/a.jpg" is left alone while it exists, but
  // "/home/b.jpg" is queued whether it exists or not. symlink_status does not follow links, so a
  // link counts as existing even when its target is gone.
  for (const auto& u : *uploads) {
    std::error_code ec;
    const std::filesystem::path file(u.local_path);
    // A job gallery file still on disk may yet be needed.
    if (path_is_inside(file, offer_images_dir) && std::filesystem::exists(std::filesystem::symlink_status(file, ec)) &&
        !ec)
      continue;
    auto queued = queue_photo_releases(conn, u.owner, {u.url});
    if (!queued) return fail(std::move(queued.error()));
    total += *queued;
  }
  if (auto done = tx->commit(); !done) return fail(step_error(std::move(done.error()), std::string(kCommitRelease)));
  return total;
}

// An image queued at 10:00 and refused at 12:00 comes after one queued at 11:00. The times are
// compared as text, so both columns must use the same format.
Result<std::vector<std::string>> list_photo_releases(Connection& conn, std::int64_t owner, std::int64_t limit) {
  return read_photo_registry_list(
      conn,
      "SELECT image_id FROM photo_releases WHERE owner_id = ?1 ORDER BY coalesce(refused_at, queued_at), image_id "
      "LIMIT ?2",
      {owner, limit});
}

// Each refusal overwrites the previous one and its time, which moves the image back in the order
// of list_photo_releases. An image that is no longer queued matches no row and none is created.
Status record_photo_release_refusal(Connection& conn, std::int64_t owner, std::string_view image_id,
                                    std::string_view refusal) {
  auto recorded = conn.execute(
      "UPDATE photo_releases SET refusal = ?3, refused_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "WHERE owner_id = ?1 AND image_id = ?2",
      {owner, image_id, refusal}, Caching::Cached);
  if (!recorded)
    return fail(step_error(std::move(recorded.error()), "Nie udało się zapisać odmowy zwolnienia zdjęcia"));
  return {};
}

// Deleting an image that is not in the queue changes nothing and still succeeds.
Status dequeue_photo_release(Connection& conn, std::int64_t owner, std::string_view image_id) {
  auto removed = conn.execute("DELETE FROM photo_releases WHERE owner_id = ?1 AND image_id = ?2", {owner, image_id},
                              Caching::Cached);
  if (!removed)
    return fail(step_error(std::move(removed.error()), "Nie udało się usunąć zwolnionego zdjęcia z kolejki"));
  return {};
}

// Sets error_message alone; the statement leaves the offer's status and updated_at as they were.
Status save_offer_error_message(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                std::string_view message) {
  auto saved = conn.execute("UPDATE offers SET error_message = ?3 WHERE owner_id = ?1 AND id = ?2",
                            {owner, offer_id, message}, Caching::Cached);
  if (!saved)
    return fail(step_error(std::move(saved.error()), "Nie udało się zapisać błędu oferty " + std::to_string(offer_id)));
  return {};
}

}  // namespace vestrano::db::offers
