/*
 * Turns an id text and an owner into paths of stored label files. Both lookups parse the text,
 * query the database with the owner, and only then touch the folder, since a file name carries the
 * parcel id but nothing about whose it is. Without an index, the files found are also compared by
 * content, so one document stored under several parcels comes back once.
 */
#include "labels/label_lookup.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/error_codes.hpp"
#include "core/integer.hpp"
#include "db/repository/shipping/label_parcels.hpp"
#include "labels/label_files.hpp"

namespace vestrano::labels {

namespace {
AppError no_label() { return err::code_error(err::parcel_no_label); }

// The file's bytes; none where it cannot be read (it is then taken as it is).
std::optional<std::string> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Whether `file` holds the same bytes as one of `taken`.
bool same_as_taken(const std::filesystem::path& file, const std::vector<std::filesystem::path>& taken) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return false;
  // Filled at the first taken file of equal size, so `file` is read at most once, and not at all
  // when no size matches: with taken files of 100 and 200 bytes, a file of 150 is judged by sizes
  // alone.
  std::optional<std::string> bytes;
  for (const auto& other : taken) {
    const auto other_size = std::filesystem::file_size(other, error);
    // A taken file whose size cannot be read is passed over, and the next call sets `error`
    // afresh.
    if (error || other_size != size) continue;
    if (!bytes && !(bytes = file_bytes(file))) return false;
    // `bytes` holds a value here, so a taken file that cannot be read compares as different.
    if (file_bytes(other) == bytes) return true;
  }
  return false;
}
}  // namespace

Result<std::filesystem::path> resolve_parcel_label_file(db::Connection& conn, std::int64_t owner,
                                                        const std::filesystem::path& folder,
                                                        std::string_view parcel_id) {
  auto id = parse_integer<std::int64_t>(parcel_id);
  if (!id) return fail(no_label());
  auto exists = db::shipping::parcel_of_owner_exists(conn, owner, *id);
  if (!exists) return fail(std::move(exists.error()));
  if (!*exists) return fail(no_label());
  auto file = existing_label_file(folder, *id);
  if (!file) return fail(no_label());
  return std::move(*file);
}

Result<std::vector<std::filesystem::path>> resolve_separate_shipment_label_files(
    db::Connection& conn, std::int64_t owner, const std::filesystem::path& folder, std::string_view shipment_id,
    std::optional<std::uint64_t> parcel_index) {
  auto id = parse_integer<std::int64_t>(shipment_id);
  if (!id) return fail(no_label());
  auto parcels = db::shipping::list_shipment_parcel_ids(conn, owner, *id);
  if (!parcels) return fail(std::move(parcels.error()));
  std::vector<std::filesystem::path> files;
  if (parcel_index) {
    // The index is zero-based and counts parcels, not files: with three parcels 2 is the last, and
    // a parcel without a file still keeps its place.
    if (*parcel_index >= parcels->size()) return fail(no_label());
    auto file = existing_label_file(folder, (*parcels)[*parcel_index]);
    if (!file) return fail(no_label());
    files.push_back(std::move(*file));
    return files;
  }
  for (std::int64_t parcel : *parcels)
    if (auto file = existing_label_file(folder, parcel); file && !same_as_taken(*file, files))
      files.push_back(std::move(*file));
  if (files.empty()) return fail(no_label());
  return files;
}

}  // namespace vestrano::labels
