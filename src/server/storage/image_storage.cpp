/*
 * Uploads an offer image as a multipart POST and deletes one by id, both through the vendor
 * client's authorized senders with the owner attached. An upload passes the status check before
 * its body is read as an image; a delete sorts its answer into released, refused or failed, with
 * is_image_release_refusal drawing the line between the last two.
 */
#include "server/storage/image_storage.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/error_mapping.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::server {
boost::asio::awaitable<Result<StoredImage>> upload_offer_image(VendorContext& ctx, ImageUpload upload) {
  // A builder rather than a finished form, so that a repeated attempt can get a fresh one; the
  // bytes are therefore copied, never moved out of `upload`.
  auto make_form = [&upload] {
    http::Multipart form;
    form.parts.push_back(http::MultipartPart{.name = "path", .data = upload.path});
    if (upload.bytes) {
      form.parts.push_back(http::MultipartPart{.name = "file", .data = *upload.bytes, .filename = upload.filename,
                                               .content_type = upload.content_type});
    } else {
      form.parts.push_back(http::MultipartPart{.name = "file", .file = upload.file, .filename = upload.filename,
                                               .content_type = upload.content_type});
    }
    return form;
  };
  auto reply = co_await send_authorized_server_multipart(ctx, "/images", make_form, std::nullopt, upload.owner);
  if (!reply) co_return fail(std::move(reply.error()));
  auto body = read_server_json_or(*reply, nullptr);
  if (reply->status < 200 || reply->status > 299) {
    report_error_line("storage", fmt::format("POST /images: HTTP {} {}", reply->status, body.dump()));
    co_return fail(code(map_server_error_response(body, reply->status)));
  }
  auto image = read_stored_image_reply(body);
  if (!image) co_return fail(code(err::server_generic));
  co_return std::move(*image);
}

bool is_image_release_refusal(std::uint16_t status) {
  // 403 or 422 gives true; 404, 429 or 503 gives false.
  return status >= 400 && status <= 499 && status != 401 && status != 404 && status != 408 && status != 429;
}

boost::asio::awaitable<ImageReleaseResult> release_offer_image(VendorContext& ctx, std::string id,
                                                               std::int32_t owner) {
  // Checked before the id becomes part of the request path.
  if (!is_acceptable_image_id(id)) {
    report_error_line("storage", "DELETE /images: pominięto niepoprawny identyfikator");
    co_return ImageRelease::SkippedInvalidId;
  }
  ServerRequest request{"DELETE", "/images/" + id, std::nullopt, owner};
  auto reply = co_await send_authorized_server_request(ctx, std::move(request));
  if (!reply) co_return std::move(reply.error());
  auto checked = check_image_delete_status(reply->status, reply->body);
  if (checked) co_return ImageRelease::Released;
  // A 422 that fails the check ends here, a 503 falls through to the AppError.
  if (is_image_release_refusal(reply->status)) co_return ImageReleaseRefused{checked.error().text()};
  co_return std::move(checked.error());
}

}  // namespace vestrano::server
