// The streaming reader of the warehouse backup file.
#include "db/repository/warehouse/warehouse_backup_reader.hpp"

#include <malloc.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <cerrno>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/json/value_text.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_maps.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::warehouse {

namespace {

AppError record_too_large(std::string_view what, std::uint64_t position, std::uint64_t limit) {
  return AppError::message(fmt::format("{} nr {} w pliku kopii magazynu jest większy niż {} (zdjęcie produktu "
                                       "może mieć najwyżej {})",
                                       what, position, backup_size_text(limit), backup_size_text(kBackupPhotoMaxBytes)));
}

// The values the rules compare across the whole file (product keys, EANs,
// map object ids, the product keys of placements read before the
// catalogue), kept in a private temporary database: its pages go to a file
// the system removes with it, so they stay out of memory whatever the
// file's size or the values' length.
class SeenValues {
 public:
  enum Kind : int { ProductKey = 0, Ean = 1, ObjectId = 2, PendingKey = 3, OuterKey = 4 };

  Status open() {
    // An empty name: a private database in a temporary file, deleted when closed.
    auto conn = Connection::open("", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!conn) return fail(conn.error());
    conn_ = std::move(*conn);
    for (std::string_view sql : {"PRAGMA journal_mode = OFF", "PRAGMA synchronous = OFF", "PRAGMA cache_size = -2048",
                                 // No affinity: an EAN of digits stays text ("05901" is not 5901).
                                 "CREATE TABLE seen (kind INTEGER NOT NULL, value BLOB NOT NULL,"
                                 " PRIMARY KEY (kind, value)) WITHOUT ROWID"}) {
      auto done = conn_->execute(sql, {});
      if (!done) return fail(done.error());
    }
    return {};
  }
  // True when the value is new.
  Result<bool> add(Kind kind, const Param& value) {
    auto added = conn_->execute("INSERT OR IGNORE INTO seen (kind, value) VALUES (?1, ?2)", {static_cast<int>(kind), value},
                                Caching::Cached);
    if (!added) return fail(added.error());
    return conn_->changes() == 1;
  }
  Result<bool> has(Kind kind, const Param& value) {
    auto found = query_optional_row(*conn_, "SELECT 1 FROM seen WHERE kind = ?1 AND value = ?2",
                                    {static_cast<int>(kind), value}, [](const Row& row) { return row.column_i64(0); },
                                    Caching::Cached);
    if (!found) return fail(found.error());
    return found->has_value();
  }
  // Whether some pending key is none of the catalogue's.
  Result<bool> pending_unknown() {
    auto found = query_optional_row(*conn_,
                                    "SELECT 1 FROM seen p WHERE p.kind = 3 AND NOT EXISTS (SELECT 1 FROM seen k"
                                    " WHERE k.kind = 0 AND k.value = p.value) LIMIT 1",
                                    {}, [](const Row& row) { return row.column_i64(0); });
    if (!found) return fail(found.error());
    return found->has_value();
  }
  Result<bool> any(Kind kind) {
    auto found = query_optional_row(*conn_, "SELECT 1 FROM seen WHERE kind = ?1 LIMIT 1", {static_cast<int>(kind)},
                                    [](const Row& row) { return row.column_i64(0); });
    if (!found) return fail(found.error());
    return found->has_value();
  }

 private:
  std::unique_ptr<Connection> conn_;
};

bool is_json_space(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The bytes of the source, one block at a time, with the JSON structure the
// reader needs: white space, single characters and whole values as text.
class BackupScanner {
 public:
  enum class Capture { Ok, Invalid, TooLarge };

  BackupScanner(const BackupSource& source, const BackupReadSettings& settings) : source_(source), settings_(settings) {
    if (source_.fd >= 0) block_.resize(std::max<std::size_t>(settings_.read_block, 1));
  }

  // A read failure, kept; the scanner then sees the end.
  int read_error() const { return read_error_; }
  // Asked before each block of a file with the bytes read so far: a failure
  // (a cancel) ends the reading there, as the end of the file would, and is
  // kept. So a file that holds no record for long (white space) still
  // reports and stops.
  std::function<Status(std::uint64_t)> before_block;
  const std::optional<AppError>& stopped() const { return stopped_; }
  std::uint64_t consumed() const { return consumed_before_ + pos_; }

  int peek() {
    if (pos_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(data_[pos_]);
  }
  int get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  void skip_ws() {
    while (true) {
      while (pos_ < end_ && is_json_space(data_[pos_])) ++pos_;
      if (pos_ < end_ || !fill()) return;
    }
  }
  bool at_end() { return peek() < 0; }

  // One whole JSON value from here (white space before it skipped), its text
  // appended to `out`; only the structure is checked (the codec reads the
  // text), and no more than `limit` bytes are taken. `around` is the number
  // of arrays and objects of the file open around the value: the file is
  // read to the nesting bound of the whole-file reader this one replaced
  // (json::kMaxNesting, counted from the outer record), so a value that
  // opens more than the rest of it is refused as soon as it does.
  Capture capture(std::string& out, std::uint64_t limit, std::size_t around = 0) {
    const auto captured = capture_value(out, limit, around);
    return captured == Capture::Ok && out.size() > limit ? Capture::TooLarge : captured;
  }

 private:
  Capture capture_value(std::string& out, std::uint64_t limit, std::size_t around) {
    skip_ws();
    const int c = peek();
    if (c < 0) return Capture::Invalid;
    if (c == '"') return capture_string(out, limit);
    if (c == '{' || c == '[') {
      std::size_t depth = 0;
      while (true) {
        // The run up to the next character that matters, in one append.
        const char* p = data_ + pos_;
        const char* e = data_ + end_;
        const char* q = p;
        while (q < e && *q != '"' && *q != '{' && *q != '[' && *q != '}' && *q != ']') ++q;
        out.append(p, q);
        pos_ += static_cast<std::size_t>(q - p);
        if (out.size() > limit) return Capture::TooLarge;
        if (q == e) {
          if (!fill()) return Capture::Invalid;
          continue;
        }
        const char ch = *q;
        if (ch == '"') {
          auto s = capture_string(out, limit);
          if (s != Capture::Ok) return s;
          continue;
        }
        out.push_back(ch);
        ++pos_;
        if (ch == '{' || ch == '[') {
          if (around + ++depth > json::kMaxNesting) return Capture::Invalid;
        } else if (--depth == 0) {
          return Capture::Ok;
        }
      }
    }
    // A number or a literal: up to the next delimiter.
    while (true) {
      const int d = peek();
      if (d < 0 || is_json_space(d) || d == ',' || d == ']' || d == '}' || d == ':') break;
      out.push_back(static_cast<char>(d));
      ++pos_;
      if (out.size() > limit) return Capture::TooLarge;
    }
    return out.empty() ? Capture::Invalid : Capture::Ok;
  }

  Capture capture_string(std::string& out, std::uint64_t limit) {
    out.push_back(static_cast<char>(get()));  // the opening quote
    while (true) {
      if (pos_ == end_ && !fill()) return Capture::Invalid;
      const char* p = data_ + pos_;
      const char* e = data_ + end_;
      const char* q = p;
      while (q < e && *q != '"' && *q != '\\') ++q;
      out.append(p, q);
      pos_ += static_cast<std::size_t>(q - p);
      if (out.size() > limit) return Capture::TooLarge;
      if (q == e) continue;
      out.push_back(*q);
      ++pos_;
      if (*q == '"') return Capture::Ok;
      // An escape: the next character is taken as it is.
      const int escaped = get();
      if (escaped < 0) return Capture::Invalid;
      out.push_back(static_cast<char>(escaped));
    }
  }

  bool fill() {
    consumed_before_ += end_;
    pos_ = end_ = 0;
    if (source_.fd < 0) {
      if (text_given_) return false;
      text_given_ = true;
      data_ = source_.text.data();
      end_ = source_.text.size();
      return end_ > 0;
    }
    if (read_error_ || stopped_) return false;
    if (before_block) {
      if (auto go_on = before_block(consumed_before_); !go_on) {
        stopped_ = std::move(go_on.error());
        return false;
      }
    }
    while (true) {
      const ssize_t n = ::read(source_.fd, block_.data(), block_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        read_error_ = errno;
        return false;
      }
      data_ = block_.data();
      end_ = static_cast<std::size_t>(n);
      return n > 0;
    }
  }

  const BackupSource& source_;
  const BackupReadSettings& settings_;
  std::string block_;
  const char* data_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t consumed_before_ = 0;
  bool text_given_ = false;
  int read_error_ = 0;
  std::optional<AppError> stopped_;
};

template <class T>
bool place_levels(const records::MapObject& object, std::int64_t& levels) {
  if (const auto* p = std::get_if<T>(&object)) {
    levels = p->levels;
    return true;
  }
  return false;
}

// The levels open around a member of the outer record (the record itself);
// an element of its catalogue or yards has its list around it too.
constexpr std::size_t kOuterLevels = 1;

class BackupFileReader {
 public:
  BackupFileReader(const BackupSource& source, BackupReadSink& sink, const BackupReadSettings& settings)
      : scan_(source, settings), sink_(sink), settings_(settings) {
    scan_.before_block = [this](std::uint64_t bytes) { return sink_.bytes_read(bytes); };
  }

  Result<BackupOutline> run() {
    if (auto opened = seen_.open(); !opened)
      return fail(labelled(opened.error(), "odczyt pliku kopii magazynu"));
    auto read = read_outer();
    if (scan_.stopped()) return fail(*scan_.stopped());
    if (scan_.read_error())
      return fail(labelled(AppError::io_failure("plik kopii magazynu", scan_.read_error()), "odczyt pliku kopii magazynu"));
    if (!read) return fail(read.error());
    return finish();
  }

 private:
  // The bit of a key the outer record knows; 0 for any other key.
  static unsigned known_key_bit(std::string_view key) {
    static constexpr std::string_view kKnown[] = {"format", "version", "exportedAt", "catalog", "yards"};
    for (unsigned i = 0; i < std::size(kKnown); ++i)
      if (key == kKnown[i]) return 1u << i;
    return 0;
  }

  // The outer record, as an object or as the array of its values; what it
  // holds besides the catalogue and the yards goes into a small text of the
  // same form, read by the codec at the end (missing keys, types, length).
  Status read_outer() {
    scan_.skip_ws();
    const int open = scan_.get();
    if (open != '{' && open != '[') return fail(backup_file_invalid());
    const bool object = open == '{';
    outline_text_.push_back(static_cast<char>(open));
    // The known keys seen, one bit each; the unknown ones counted (refused
    // past their bound) and checked for a repeat against those kept aside.
    unsigned known_seen = 0;
    std::uint64_t unknown = 0;
    for (std::size_t index = 0;; ++index) {
      scan_.skip_ws();
      if (index == 0 && scan_.peek() == (object ? '}' : ']')) {
        scan_.get();
        break;
      }
      std::string key;
      if (object) {
        std::string token;
        if (scan_.peek() != '"' || scan_.capture(token, settings_.record_max) != BackupScanner::Capture::Ok)
          return fail(backup_file_invalid());
        auto decoded = json::read<std::string>(token);
        if (!decoded) return fail(backup_file_invalid());
        token = std::string();  // the key's text is held once, not twice
        key = std::move(*decoded);
        if (const auto known = known_key_bit(key)) {
          if (known_seen & known) return fail(backup_file_invalid());
          known_seen |= known;
        } else {
          if (++unknown > settings_.unknown_keys_max) return fail(backup_unknown_keys_past(settings_.unknown_keys_max));
          // The key's digest stands for it: a key of megabytes is compared
          // without a second copy of it in the reader's database.
          Bytes digest(SHA256_DIGEST_LENGTH);
          ::SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data());
          key = std::string();  // nothing reads an unknown key's text again
          auto fresh = seen(SeenValues::OuterKey, digest);
          if (!fresh) return fail(fresh.error());
          if (!*fresh) return fail(backup_file_invalid());
        }
        scan_.skip_ws();
        if (scan_.get() != ':') return fail(backup_file_invalid());
      } else {
        // The array form has the record's values and no more: an element
        // past them is refused before it is read (nothing of it is held).
        static constexpr std::string_view kOrder[] = {"format", "version", "exportedAt", "catalog", "yards"};
        if (index >= std::size(kOrder)) return fail(backup_file_invalid());
        key = std::string(kOrder[index]);
      }
      auto member = read_member(key, object);
      if (!member) return fail(member.error());
      scan_.skip_ws();
      const int next = scan_.get();
      if (next == ',') continue;
      if (next == (object ? '}' : ']')) break;
      return fail(backup_file_invalid());
    }
    outline_text_.push_back(object ? '}' : ']');
    scan_.skip_ws();
    if (!scan_.at_end()) return fail(backup_file_invalid());
    return {};
  }

  // One member of the outer record; `key` is empty for an array element
  // past the record's values (the codec refuses the length).
  Status read_member(const std::string& key, bool object) {
    auto add = [&](std::string_view text) {
      if (outline_text_.size() > 1) outline_text_.push_back(',');
      if (object) {
        outline_text_ += json::write_text(key);
        outline_text_.push_back(':');
      }
      outline_text_ += text;
    };
    scan_.skip_ws();
    if ((key == "catalog" || key == "yards") && scan_.peek() == '[') {
      scan_.get();
      auto listed = key == "catalog" ? read_catalog() : read_yards();
      if (!listed) return fail(listed.error());
      add("[]");
      return {};
    }
    std::string text;
    auto captured = scan_.capture(text, settings_.record_max, kOuterLevels);
    if (captured == BackupScanner::Capture::TooLarge) return fail(record_too_large("Element", 1, settings_.record_max));
    if (captured != BackupScanner::Capture::Ok) return fail(backup_file_invalid());
    const bool known = !object || key == "format" || key == "version" || key == "exportedAt" || key == "catalog" ||
                       key == "yards";
    if (!known) {
      // Ignored, but it must be JSON (checked without building its value),
      // as the record reader would read it: a NUL byte refuses it too.
      if (!json::is_json_text(text)) return fail(backup_file_invalid());
      return {};
    }
    // A file of another kind stops here, before its catalogue is read.
    if (key == "format") {
      auto format = json::read<std::string>(text);
      if (!format || *format != "vestrano-magazyn") return fail(backup_file_invalid());
    } else if (key == "version") {
      auto version = json::read<std::uint32_t>(text);
      if (!version || *version != 1) return fail(backup_file_invalid());
    }
    add(text);
    if (key == "catalog" && text == "null") return sink_.no_catalog();
    return {};
  }

  // The elements of an array whose "[" was read, each captured and given to `one`.
  template <class One>
  Status read_elements(std::string_view what, One one) {
    std::string text;
    for (std::uint64_t index = 0;; ++index) {
      scan_.skip_ws();
      if (index == 0 && scan_.peek() == ']') {
        scan_.get();
        return {};
      }
      text.clear();
      auto captured = scan_.capture(text, settings_.record_max, kOuterLevels + 1);
      if (captured == BackupScanner::Capture::TooLarge) return fail(record_too_large(what, index + 1, settings_.record_max));
      if (captured != BackupScanner::Capture::Ok) return fail(backup_file_invalid());
      auto done = one(text);
      if (!done) return fail(done.error());
      auto reported = sink_.bytes_read(scan_.consumed());
      if (!reported) return fail(reported.error());
      scan_.skip_ws();
      const int next = scan_.get();
      if (next == ']') return {};
      if (next != ',') return fail(backup_file_invalid());
    }
  }

  Status read_catalog() {
    has_catalog_ = true;
    auto begun = sink_.begin_catalog();
    if (!begun) return fail(begun.error());
    auto read = read_elements("Produkt", [&](const std::string& text) -> Status {
      auto product = json::read<records::BackupProduct>(text);
      if (!product) return fail(backup_file_invalid());
      auto checked = check_product(*product);
      if (!checked) return fail(checked.error());
      ++products_;
      return sink_.product(std::move(*product));
    });
    if (!read) return fail(read.error());
    catalog_done_ = true;
    return {};
  }

  // The rules of one product and the products before it. The photo's text
  // is checked as the import decodes it (its Base64 and the decoded bound),
  // so that a file the inspection passes is one the import reads.
  Status check_product(const records::BackupProduct& p) {
    if (p.photo) {
      if (p.photo->data.size() > kBackupEncodedPhotoMaxBytes) return fail(backup_photo_too_large(p.name));
      const auto bytes = base64::decoded_size(p.photo->data);
      if (!bytes) return fail(backup_file_invalid());
      if (*bytes > kBackupPhotoMaxBytes) return fail(backup_photo_too_large(p.name));
    }
    auto key = seen(SeenValues::ProductKey, p.key);
    if (!key) return fail(key.error());
    if (!*key) return fail(backup_file_invalid());
    if (platforms::trim_unicode(p.name).empty() || p.lowStockThreshold < 0) return fail(backup_file_invalid());
    if (p.ean) {
      auto ean = platforms::trim_unicode(*p.ean);
      if (ean.empty()) return fail(backup_file_invalid());
      auto fresh = seen(SeenValues::Ean, ean);
      if (!fresh) return fail(fresh.error());
      if (!*fresh) return fail(backup_file_invalid());
    }
    if (p.photo && !is_backup_photo_extension(platforms::lower_ascii(p.photo->extension))) return fail(backup_file_invalid());
    return {};
  }

  Result<bool> seen(SeenValues::Kind kind, const Param& value) {
    auto added = seen_.add(kind, value);
    if (!added) return fail(labelled(added.error(), "odczyt pliku kopii magazynu"));
    return *added;
  }

  // The rules of one yard, as it comes: its name and objects, its object ids
  // against every yard before it, its placements against its own places and
  // the catalogue (a catalogue still to come is checked at the end).
  Status check_yard(const records::BackupYard& yard) {
    if (!check_warehouse_yard_name(yard.name)) return fail(backup_file_invalid());
    if (!validate_warehouse_map_objects(yard.objects)) return fail(backup_file_invalid());
    std::map<std::string, std::int64_t> places;
    for (const auto& object : yard.objects) {
      const auto& id = map_object_id(object);
      auto fresh = seen(SeenValues::ObjectId, id);
      if (!fresh) return fail(fresh.error());
      if (!*fresh) return fail(backup_file_invalid());
      std::int64_t levels = 0;
      if (place_levels<records::MapPallet>(object, levels) || place_levels<records::MapRack>(object, levels))
        places[id] = levels;
    }
    std::set<std::pair<std::string, std::int64_t>> placed;
    for (const auto& placement : *yard.placements) {
      if (catalog_done_) {
        if (products_ == 0) return fail(backup_file_invalid());
        auto known = seen_.has(SeenValues::ProductKey, placement.productKey);
        if (!known) return fail(labelled(known.error(), "odczyt pliku kopii magazynu"));
        if (!*known) return fail(backup_file_invalid());
      } else {
        auto pending = seen(SeenValues::PendingKey, placement.productKey);
        if (!pending) return fail(pending.error());
      }
      if (!placed.insert({placement.placeId, placement.productKey}).second) return fail(backup_file_invalid());
      auto place = places.find(placement.placeId);
      if (place == places.end()) return fail(backup_file_invalid());
      if (placement.level && (*placement.level < 0 || *placement.level >= place->second)) return fail(backup_file_invalid());
    }
    return {};
  }

  Status read_yards() {
    return read_elements("Podwórko", [&](const std::string& text) -> Status {
      auto yard = json::read<records::BackupYard>(text);
      if (!yard) return fail(backup_file_invalid());
      auto checked = check_yard(*yard);
      if (!checked) return fail(checked.error());
      ++yards_;
      if (yard_names_.size() < settings_.summary_yards_max) yard_names_.push_back(yard->name);
      return sink_.yard(std::move(*yard));
    });
  }

  Result<BackupOutline> finish() {
    auto outer = json::read<records::WarehouseBackup>(outline_text_);
    if (!outer) return fail(backup_file_invalid());
    if (outer->format != "vestrano-magazyn" || outer->version != 1) return fail(backup_file_invalid());
    // A catalogue other than an array (null or missing) is none.
    if (!has_catalog_ && outer->catalog) return fail(backup_file_invalid());
    if (!has_catalog_ && yards_ == 0) return fail(backup_file_invalid());
    // Placements read before the catalogue name its products.
    auto pending = seen_.any(SeenValues::PendingKey);
    if (!pending) return fail(labelled(pending.error(), "odczyt pliku kopii magazynu"));
    if (*pending) {
      if (!has_catalog_ || products_ == 0) return fail(backup_file_invalid());
      auto unknown = seen_.pending_unknown();
      if (!unknown) return fail(labelled(unknown.error(), "odczyt pliku kopii magazynu"));
      if (*unknown) return fail(backup_file_invalid());
    }
    BackupOutline out;
    out.format = std::move(outer->format);
    out.version = outer->version;
    out.exportedAt = std::move(outer->exportedAt);
    if (has_catalog_) out.products = products_;
    out.yards = yards_;
    out.yard_names = std::move(yard_names_);
    return out;
  }

  BackupScanner scan_;
  BackupReadSink& sink_;
  const BackupReadSettings& settings_;
  std::string outline_text_;
  bool has_catalog_ = false;
  std::uint64_t products_ = 0;
  bool catalog_done_ = false;
  SeenValues seen_;
  std::uint64_t yards_ = 0;
  std::vector<std::string> yard_names_;
};

}  // namespace

AppError backup_file_invalid() { return err::code_error(err::warehouse_backup_invalid); }

AppError backup_photo_too_large(std::string_view product) {
  return AppError::message(fmt::format("Zdjęcie produktu „{}” w pliku kopii magazynu jest większe niż {}", product,
                                       backup_size_text(kBackupPhotoMaxBytes)));
}

AppError backup_unknown_keys_past(std::uint64_t limit) {
  return AppError::message(fmt::format("Plik kopii magazynu ma więcej niż {} nieznanych pól na najwyższym poziomie; "
                                       "to nie jest kopia magazynu, którą ten program potrafi odczytać",
                                       limit));
}

std::string backup_size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes < kMiB) return fmt::format("{} B", bytes);
  if (bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
  // Hundredths, rounded down: the bound is never told larger than it is.
  const std::uint64_t hundredths = bytes * 100 / kMiB;
  return fmt::format("{},{:02} MiB", hundredths / 100, hundredths % 100);
}

bool is_backup_photo_extension(std::string_view lowered) {
  for (std::string_view e : {"jpg", "jpeg", "png", "webp", "gif", "avif"})
    if (lowered == e) return true;
  return false;
}

Result<BackupOutline> read_warehouse_backup(const BackupSource& source, BackupReadSink& sink,
                                            const BackupReadSettings& settings) {
  auto outline = [&] {
    BackupFileReader reader(source, sink, settings);
    return reader.run();
  }();
  // The blocks and records of a large file were freed; the allocator gives
  // their pages back rather than keeping them for a next run.
  ::malloc_trim(0);
  return outline;
}

}  // namespace vestrano::db::warehouse
