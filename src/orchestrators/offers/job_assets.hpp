#pragma once
// The gallery files of multi-listing jobs: one picture of a base offer
// downloaded from the address its marketplace gave, into the offer's gallery
// folder (the offer images folder joined with the offer id in decimal), named
// by its position ("0", "1" …) or "thumb" and the address's extension.
//
// The addresses come from marketplace data, so a download takes only http and
// https addresses (redirects included) and never more than the upload limit of
// a picture: anything else would let outside data read a local file or fill
// the memory and the disk.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/thread_pool.hpp>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "net/http_client.hpp"

namespace vestrano::offers {

// The largest picture a gallery takes: the marketplaces' upload limit.
inline constexpr std::size_t kOfferPhotoMaxBytes = 10 * 1024 * 1024;

// The text after the address's last "/" and, in it, after the last "."
// when that is 1 to 5 letters or digits (case kept); otherwise "jpg".
std::string offer_photo_extension(std::string_view url);

// Downloads `url` (redirects followed, http and https only, at most
// kOfferPhotoMaxBytes) into `<images_dir>/<offer_id>/<base_name>.<extension>`,
// replacing an older file of that name; folder and file are written on
// `blocking`. Gives the file's path.
Task<Result<std::filesystem::path>> download_offer_photo(std::shared_ptr<http::HttpClient> http,
                                                         boost::asio::thread_pool& blocking,
                                                         std::filesystem::path images_dir, std::int64_t offer_id,
                                                         std::string base_name, std::string url);

}  // namespace vestrano::offers
