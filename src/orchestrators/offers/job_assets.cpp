// Downloads of the pictures of multi-listing job galleries.
#include "orchestrators/offers/job_assets.hpp"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/runtime.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::offers {
namespace {

bool is_web_address(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const auto scheme = platforms::lower_ascii(url.substr(0, colon));
  return (scheme == "http" || scheme == "https") && url.substr(colon).starts_with("://");
}

bool is_alnum_ascii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

AppError fetch_failed(const std::string& url, std::string cause) {
  return AppError::message("Nie udało się pobrać zdjęcia " + url).caused_by(ErrorKind::Http, std::move(cause));
}

}  // namespace

std::string offer_photo_extension(std::string_view url) {
  const auto slash = url.rfind('/');
  if (slash == std::string_view::npos) return "jpg";
  const auto name = url.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "jpg";
  const auto ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 5) return "jpg";
  for (char c : ext)
    if (!is_alnum_ascii(c)) return "jpg";
  return std::string(ext);
}

Task<Result<std::filesystem::path>> download_offer_photo(std::shared_ptr<http::HttpClient> http,
                                                         boost::asio::thread_pool& blocking,
                                                         std::filesystem::path images_dir, std::int64_t offer_id,
                                                         std::string base_name, std::string url) {
  if (!is_web_address(url)) co_return fail(fetch_failed(url, "dozwolone są tylko adresy http i https"));

  auto body = std::make_shared<std::string>();
  auto too_large = std::make_shared<bool>(false);
  http::HttpRequest request;
  request.url = url;
  request.follow_redirects = true;  // the client follows http and https redirects only
  request.body_sink = [body, too_large](std::string_view chunk) {
    if (body->size() + chunk.size() > kOfferPhotoMaxBytes) {
      *too_large = true;
      return false;
    }
    body->append(chunk);
    return true;
  };
  auto sent = co_await http->send(std::move(request));
  if (*too_large)
    co_return fail(AppError::message("Nie udało się odczytać zdjęcia " + url)
                       .caused_by(ErrorKind::Io, fmt::format("zdjęcie większe niż {} bajtów", kOfferPhotoMaxBytes)));
  if (!sent) {
    if (sent.error().kind == http::HttpError::Kind::Body)
      co_return fail(AppError::message("Nie udało się odczytać zdjęcia " + url)
                         .caused_by(ErrorKind::Http, sent.error().message));
    co_return fail(fetch_failed(url, sent.error().message));
  }
  if (sent->status >= 400)
    co_return fail(AppError::message("Serwer odrzucił pobranie zdjęcia " + url)
                       .caused_by(ErrorKind::Http, fmt::format("HTTP {}", sent->status), sent->status));

  const auto folder = images_dir / std::to_string(offer_id);
  const auto file = folder / (base_name + "." + offer_photo_extension(url));
  auto write = [folder, file, body, offer_id]() -> Result<std::filesystem::path> {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
      return fail(AppError::message("Nie udało się założyć katalogu zdjęć oferty " + std::to_string(offer_id))
                      .caused_by(ErrorKind::Io, ec.message()));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(body->data(), static_cast<std::streamsize>(body->size()));
    out.close();
    if (!out)
      return fail(AppError::message("Nie udało się zapisać zdjęcia oferty " + std::to_string(offer_id))
                      .caused_by(ErrorKind::Io, file.string()));
    return file;
  };
  co_return co_await run_blocking(blocking, std::move(write));
}

}  // namespace vestrano::offers
