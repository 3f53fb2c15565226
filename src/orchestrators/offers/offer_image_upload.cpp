#include "orchestrators/offers/offer_image_upload.hpp"

#include <cctype>
#include <ctime>
#include <cstring>
#include <utility>

#include <boost/url/parse.hpp>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/ids.hpp"
#include "core/regular_file.hpp"
#include "core/unicode_text.hpp"
#include "db/helpers/product_photo.hpp"
#include "db/jobs.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "orchestrators/offers/pooled_step.hpp"
#include "platforms/allegro/api/calls.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "server/storage/image_storage.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::offers {
namespace {

using offer_editor::OfferEditorImage;
using platforms::MarketplacePlatform;

constexpr std::string_view kDefaultSlug = "zdjecie";
constexpr std::size_t kSlugLimit = 60;
constexpr std::size_t kKeyPrefixAndSlugLimit = 40;

bool valid_utf8(std::string_view text) { return platforms::utf8_lossy(text) == text; }

// The length in bytes of the UTF-8 sequence led by `lead` (valid text only).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

// The plain letter of a Polish letter with a mark; none for anything else.
std::optional<char> polish_plain_letter(std::string_view sequence) {
  struct Letter {
    std::string_view marked;
    char plain;
  };
  static constexpr Letter kLetters[] = {
      {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'}, {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'},
      {"Ą", 'a'}, {"Ć", 'c'}, {"Ę", 'e'}, {"Ł", 'l'}, {"Ń", 'n'}, {"Ó", 'o'}, {"Ś", 's'}, {"Ź", 'z'}, {"Ż", 'z'},
  };
  for (const auto& letter : kLetters) {
    if (letter.marked == sequence) return letter.plain;
  }
  return std::nullopt;
}

std::string trim_dashes(std::string text) {
  const auto first = text.find_first_not_of('-');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of('-');
  return text.substr(first, last - first + 1);
}

std::string file_name_text(const std::filesystem::path& path) {
  const auto name = path.filename();
  return platforms::utf8_lossy(name.empty() ? path.string() : name.string());
}

// The number of characters of UTF-8 text.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

struct ParsedImageUrl {
  bool parsed = false;
  bool web_with_host = false;
  bool ip_literal = false;
};

ParsedImageUrl parse_image_url(std::string_view url) {
  ParsedImageUrl out;
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return out;
  out.parsed = true;
  const auto scheme = parsed->scheme();
  const bool web = scheme == "http" || scheme == "https";
  out.web_with_host = web && parsed->has_authority() && !parsed->encoded_host().empty();
  const auto type = parsed->host_type();
  out.ip_literal = type == boost::urls::host_type::ipv4 || type == boost::urls::host_type::ipv6 ||
                   type == boost::urls::host_type::ipvfuture;
  return out;
}

OfferEditorImage image_of(std::string_view url) { return OfferEditorImage{.id = std::string(url), .url = std::string(url)}; }

AppError unreadable_picture(const std::filesystem::path& path, const FileRefusal& refusal) {
  const std::string shown = platforms::utf8_lossy(path.string());
  if (refusal.kind == FileRefusal::Kind::NotRegular)
    return AppError::message(fmt::format("Zdjęcie {} nie jest zwykłym plikiem (to folder, kolejka FIFO albo urządzenie)", shown));
  return AppError::message("Nie udało się odczytać zdjęcia " + shown)
      .caused_by(ErrorKind::Io, std::strerror(refusal.error), refusal.error);
}

// Phase 1 for one file: its stored address, uploaded when this very file
// (same path, size and modification time) was not uploaded before.
Task<Result<std::string>> store_offer_image(const OfferImageUploadContext& ctx, std::int64_t owner,
                                            const std::filesystem::path& path) {
  // Its type from the name only (nothing is opened): a folder, a FIFO or a
  // device says so rather than that it is missing.
  std::error_code type_error;
  const auto type = std::filesystem::status(path, type_error).type();
  if (!type_error && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
    co_return fail(unreadable_picture(path, FileRefusal{FileRefusal::Kind::NotRegular, 0}));
  const auto key = db::offers::photo_upload_key(path);
  if (!key) {
    co_return fail(AppError::message("Nie ma pliku zdjęcia " + platforms::utf8_lossy(path.string()))
                       .caused_by(ErrorKind::Io, "metadata unreadable"));
  }
  auto lookup = [db = ctx.db, owner, key = *key] {
    return on_connection(db, [&](db::Connection& conn) { return db::offers::find_uploaded_photo_url(conn, owner, key); });
  };
  auto found = co_await run_blocking(ctx.runtime->blocking(), std::move(lookup));
  if (!found) co_return fail(std::move(found.error()));
  if (*found) co_return std::move(**found);

  // Stored for `owner` only: an id that is no seller's goes nowhere.
  const auto seller = db::narrow_owner_id(owner);
  if (!seller) co_return fail(err::code_error(err::server_unauthorized));
  auto read = [path] { return read_offer_picture(path); };
  auto picture = co_await run_blocking(ctx.runtime->blocking(), std::move(read));
  if (!picture) co_return fail(std::move(picture.error()));

  server::ImageUpload upload{
      .path = build_offer_image_storage_key(owner, path, std::chrono::system_clock::now(), new_uuid_v4()),
      .file = path,
      .filename = offer_image_slug(path) + "." + std::string(picture->kind.extension),
      .content_type = std::string(picture->kind.media_type),
      .bytes = std::move(picture->bytes),
      .owner = *seller,
  };
  auto sending = server::upload_offer_image(*ctx.vendor, std::move(upload));
  auto stored = co_await std::move(sending);
  if (!stored) co_return fail(std::move(stored.error()));

  auto record = [db = ctx.db, owner, key = *key, image = *stored] {
    return on_connection(db, [&](db::Connection& conn) {
      return db::offers::register_photo_upload(conn, owner, key, image.url, image.id);
    });
  };
  auto recorded = co_await run_blocking(ctx.runtime->blocking(), std::move(record));
  if (!recorded) co_return fail(std::move(recorded.error()));
  co_return stored->url;
}

// Allegro copies each stored address; its own address is the result.
Task<Result<std::vector<OfferEditorImage>>> register_with_allegro(const OfferImageUploadContext& ctx,
                                                                   const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    if (auto checked = check_allegro_image_url(url); !checked) co_return fail(std::move(checked.error()));
  }
  if (!ctx.allegro) co_return fail(err::code_error(err::not_available));
  auto client = ctx.allegro(ctx.account_id);
  if (!client) co_return fail(std::move(client.error()));
  std::vector<OfferEditorImage> images;
  for (const auto& url : urls) {
    platforms::AllegroOfferImageUploadRequest body;
    body.url = url;
    const std::string target = client->upload_base_url + "/sale/images";
    auto sending = platforms::calls::send<platforms::AllegroOfferImageUploadResponse>(*client, "POST", target, body);
    auto reply = co_await std::move(sending);
    if (!reply) co_return fail(platforms::allegro_error_into_failure(reply.error()));
    auto image = take_allegro_image_location(*reply);
    if (!image) co_return fail(std::move(image.error()));
    images.push_back(std::move(*image));
  }
  co_return images;
}

}  // namespace

std::string offer_image_slug(const std::filesystem::path& path) {
  if (path.filename().empty()) return std::string(kDefaultSlug);
  const std::string stem = path.stem().string();
  if (!valid_utf8(stem)) return std::string(kDefaultSlug);
  std::string slug;
  for (std::size_t i = 0; i < stem.size();) {
    const auto lead = static_cast<unsigned char>(stem[i]);
    const std::size_t length = std::min(sequence_length(lead), stem.size() - i);
    const std::string_view sequence(stem.data() + i, length);
    i += length;
    if (length == 1 && std::isalpha(lead)) {
      slug.push_back(static_cast<char>(std::tolower(lead)));
    } else if (length == 1 && (std::isdigit(lead) || lead == '_')) {
      slug.push_back(static_cast<char>(lead));
    } else if (auto plain = polish_plain_letter(sequence)) {
      slug.push_back(*plain);
    } else if (!slug.ends_with('-')) {
      slug.push_back('-');
    }
  }
  slug = trim_dashes(std::move(slug));
  if (slug.size() > kSlugLimit) slug.resize(kSlugLimit);
  return slug.empty() ? std::string(kDefaultSlug) : slug;
}

std::string offer_image_extension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (extension.starts_with('.')) extension.erase(0, 1);
  if (extension.empty() || extension.size() > 5) return "jpg";
  for (char& c : extension) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !std::isalnum(byte)) return "jpg";
    c = static_cast<char>(std::tolower(byte));
  }
  return extension;
}

std::optional<std::string> offer_image_media_type(const std::filesystem::path& path) {
  const auto extension = offer_image_extension(path);
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "png") return "image/png";
  if (extension == "webp") return "image/webp";
  return std::nullopt;
}

std::string build_offer_image_storage_key(std::int64_t owner, const std::filesystem::path& path,
                                          std::chrono::system_clock::time_point now, std::string_view uuid) {
  const std::string prefix = fmt::format("{}__", owner);
  std::string slug = offer_image_slug(path);
  const std::size_t room = prefix.size() >= kKeyPrefixAndSlugLimit ? 0 : kKeyPrefixAndSlugLimit - prefix.size();
  if (slug.size() > room) slug.resize(room);
  while (slug.ends_with('-')) slug.pop_back();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
  const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
  std::tm utc{};
  gmtime_r(&whole, &utc);
  return fmt::format("offers/{}{}/{}/{:%Y%m%d_%H%M%S}_{:03}", prefix, slug, uuid, utc, millis);
}

std::optional<OfferPictureKind> offer_picture_kind(std::string_view head) {
  static constexpr OfferPictureKind kKinds[] = {{"jpg", "image/jpeg"}, {"png", "image/png"}, {"webp", "image/webp"}};
  const auto sniffed = db::sniff_photo_kind(head);
  if (!sniffed) return std::nullopt;
  for (const auto& kind : kKinds)
    if (kind.extension == *sniffed) return kind;
  return std::nullopt;  // GIF and AVIF: pictures, but not ones the offers take
}

Result<OfferPicture> read_offer_picture(const std::filesystem::path& path) {
  const nlohmann::json detail = {{"photo", file_name_text(path)}};
  auto file = RegularFile::open(path);
  if (!file) return fail(unreadable_picture(path, file.error()));
  auto head = file->head(db::kPhotoHeadBytes);
  if (!head) return fail(unreadable_picture(path, head.error()));
  const auto kind = offer_picture_kind(*head);
  if (!kind) return fail(err::code_with_detail_error(err::offer_photo_format, detail));
  auto bytes = file->read_all(kOfferImageMaxBytes);
  if (!bytes && bytes.error().kind == FileRefusal::Kind::TooLarge)
    return fail(err::code_with_detail_error(err::offer_photo_too_large, detail));
  if (!bytes) return fail(unreadable_picture(path, bytes.error()));
  return OfferPicture{*kind, std::move(*bytes)};
}

Status check_allegro_image_url(std::string_view url) {
  const auto parsed = parse_image_url(url);
  if (!parsed.parsed) return fail(AppError::fixed("Niepoprawny adres zdjęcia dla Allegro"));
  if (!parsed.web_with_host || parsed.ip_literal)
    return fail(AppError::fixed("Allegro wymaga adresu zdjęcia HTTP lub HTTPS z nazwą domeny"));
  return {};
}

Result<OfferEditorImage> check_erli_image_url(std::string_view url) {
  const auto parsed = parse_image_url(url);
  if (!parsed.parsed) return fail(AppError::fixed("Niepoprawny adres zdjęcia dla ERLI"));
  if (!parsed.web_with_host) return fail(AppError::fixed("Zdjęcie dla ERLI musi mieć publiczny adres HTTP lub HTTPS"));
  return image_of(url);
}

Result<OfferEditorImage> check_inpost_merchant_image_url(std::string_view url) {
  const auto parsed = parse_image_url(url);
  if (!parsed.parsed) return fail(AppError::fixed("Niepoprawny adres zdjęcia dla InPost Merchant"));
  if (!parsed.web_with_host)
    return fail(AppError::fixed("Zdjęcie dla InPost Merchant musi mieć publiczny adres HTTP lub HTTPS"));
  if (character_count(url) > kInpostMerchantImageUrlLimit) {
    return fail(AppError::fixed(
        fmt::format("Adres zdjęcia dla InPost Merchant jest dłuższy niż {} znaków", kInpostMerchantImageUrlLimit)));
  }
  return image_of(url);
}

Result<OfferEditorImage> take_allegro_image_location(const platforms::AllegroOfferImageUploadResponse& reply) {
  if (!reply.location) return fail(AppError::fixed("Allegro nie oddało adresu wgranego zdjęcia"));
  return image_of(*reply.location);
}

Task<Result<std::vector<OfferEditorImage>>> upload_offer_images(OfferImageUploadContext ctx, std::int64_t owner,
                                                                MarketplacePlatform platform,
                                                                std::vector<std::filesystem::path> paths) {
  std::vector<OfferEditorImage> images;
  if (paths.empty()) co_return images;

  std::vector<std::string> urls;
  for (const auto& path : paths) {
    auto stored = co_await store_offer_image(ctx, owner, path);
    if (!stored) co_return fail(std::move(stored.error()));
    urls.push_back(std::move(*stored));
  }

  switch (platform) {
    case MarketplacePlatform::Allegro:
      co_return co_await register_with_allegro(ctx, urls);
    case MarketplacePlatform::Erli:
    case MarketplacePlatform::InpostMerchant:
      for (const auto& url : urls) {
        auto image = platform == MarketplacePlatform::Erli ? check_erli_image_url(url)
                                                           : check_inpost_merchant_image_url(url);
        if (!image) co_return fail(std::move(image.error()));
        images.push_back(std::move(*image));
      }
      co_return images;
    case MarketplacePlatform::Empikplace:
    case MarketplacePlatform::Shoper:
    case MarketplacePlatform::Amazon:
    case MarketplacePlatform::Kaufland:
    case MarketplacePlatform::Skyshop: {
      // These platforms hold the stored address itself, so it must never be released.
      std::string handed_over;
      for (const auto& url : urls) handed_over += (handed_over.empty() ? "" : "\n") + url;
      auto mark = [db = ctx.db, owner, handed_over] {
        return on_connection(db, [&](db::Connection& conn) {
          return db::offers::mark_photo_uploads_kept(conn, owner, handed_over);
        });
      };
      auto marked = co_await run_blocking(ctx.runtime->blocking(), std::move(mark));
      if (!marked) co_return fail(std::move(marked.error()));
      break;
    }
    default:
      break;
  }
  co_return fail(err::code_error(err::not_available));
}

}  // namespace vestrano::offers
