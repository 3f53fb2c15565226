/*
 * Carries offer content between marketplaces through one neutral form, JobCopyContent.
 * build_job_draft_details drives the copy: it reads the source details into that form, clears what
 * was not asked for, and writes the rest in the target's shape. Reading and writing are separate
 * switches over the platform, so a new marketplace needs a case in both. add_imported_images is a
 * step of its own that puts picture addresses into existing details. The functions keep no state
 * between calls.
 */
#include "orchestrators/offers/job_copy.hpp"

#include <algorithm>

#include "core/error_codes.hpp"
#include "core/platform_names.hpp"
#include "core/unicode_text.hpp"
#include "orchestrators/offers/offer_editor/description_html.hpp"
#include "orchestrators/offers/offer_editor/platforms/editor_values.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_fields.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_json.hpp"
#include "orchestrators/offers/offer_image_urls.hpp"
#include "orchestrators/offers/platform_helpers/mod.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;
using platforms::MarketplacePlatform;

AppError not_available() { return err::code_error(err::not_available); }

// The trimmed, non-empty text values of every parameter whose id is the
// text of the EAN parameter.
void collect_allegro_eans(const Json* parameters, std::vector<std::string>& eans) {
  if (parameters == nullptr || !parameters->is_array()) return;
  for (const auto& parameter : *parameters) {
    const Json* id = json_member(&parameter, "id");
    // The id is compared as text, so a parameter whose id is stored as a JSON number does not
    // match.
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>() != kAllegroEanParameterId) continue;
    const Json* values = json_member(&parameter, "values");
    if (values == nullptr || !values->is_array()) continue;
    for (const auto& value : *values) {
      if (!value.is_string()) continue;
      auto code = platforms::trim_unicode(value.get_ref<const std::string&>());
      // Codes are added to what eans already holds, and repeated ones are kept. The caller relies
      // on this to gather the codes of several products in one list.
      if (!code.empty()) eans.push_back(std::move(code));
    }
  }
}

void push_trimmed_text(const Json* value, std::vector<std::string>& eans) {
  if (value == nullptr || !value->is_string()) return;
  auto code = platforms::trim_unicode(value->get_ref<const std::string&>());
  if (!code.empty()) eans.push_back(std::move(code));
}

}  // namespace

Result<JobCopyContent> read_job_copy_content(MarketplacePlatform platform, const nlohmann::json* details) {
  JobCopyContent content;
  switch (platform) {
    case MarketplacePlatform::Allegro: {
      content.description = parse_description_blocks_json(json_member(details, "description"));
      // Codes are looked for in the products of the set first, and those of all its elements are
      // joined.
      const Json* set = json_member(details, "productSet");
      if (set != nullptr && set->is_array())
        for (const auto& element : *set) collect_allegro_eans(json_member(json_member(&element, "product"), "parameters"), content.eans);
      // The offer's own parameters are a fallback, used only when no product gave a code, so the
      // two sources are never mixed.
      if (content.eans.empty()) collect_allegro_eans(json_member(details, "parameters"), content.eans);
      return content;
    }
    case MarketplacePlatform::Erli:
      content.description = parse_description_blocks_json(json_member(details, "description"));
      push_trimmed_text(json_member(details, "ean"), content.eans);
      return content;
    case MarketplacePlatform::InpostMerchant: {
      // Here the description and the code sit under offer.product, and the description is plain
      // text that has to be turned into sections, unlike the block JSON of the two platforms
      // above.
      const Json* product = json_member(json_member(details, "offer"), "product");
      const Json* text = json_member(product, "description");
      if (text != nullptr && text->is_string()) content.description = description_from_text(text->get_ref<const std::string&>());
      push_trimmed_text(json_member(product, "ean"), content.eans);
      return content;
    }
    default:
      return fail(not_available());
  }
}

// Members are written only when there is something in them, so an empty object means nothing to
// carry; build_job_draft_details depends on that.
Result<nlohmann::json> build_job_copy_details_patch(MarketplacePlatform platform, const JobCopyContent& content) {
  Json out = Json::object();
  switch (platform) {
    case MarketplacePlatform::Allegro:
      if (!content.description.empty()) out["description"] = build_description_sections_json(content.description);
      // Allegro takes the whole list of codes, while the other two hold a single one and get the
      // first. With codes [A, B], Allegro receives both and Erli only A. They go into the
      // top-level parameters, which read_job_copy_content finds again through its fallback.
      if (!content.eans.empty())
        out["parameters"] = Json::array({Json{{"id", kAllegroEanParameterId}, {"values", content.eans}}});
      return out;
    case MarketplacePlatform::Erli:
      if (!content.description.empty()) out["description"] = build_description_sections_json(content.description);
      if (!content.eans.empty()) out["ean"] = content.eans.front();
      return out;
    case MarketplacePlatform::InpostMerchant: {
      Json product = Json::object();
      auto text = description_to_plain_text(content.description);
      // Trimming serves only the test for blank text; what is stored keeps its spaces and line
      // breaks.
      if (!platforms::trim_unicode(text).empty()) product["description"] = std::move(text);
      if (!content.eans.empty()) product["ean"] = content.eans.front();
      // An empty product is left out altogether, as an offer member around it would make the patch
      // look non-empty.
      if (!product.empty()) out["offer"] = Json{{"product", std::move(product)}};
      return out;
    }
    default:
      return fail(not_available());
  }
}

Result<bool> editor_load_syncs_listed_offer(MarketplacePlatform platform) {
  switch (platform) {
    case MarketplacePlatform::Allegro: return false;
    case MarketplacePlatform::Erli:
    case MarketplacePlatform::InpostMerchant: return true;
    // Other platforms give an error and not false, so a caller cannot take an unsupported one for
    // one that needs no synchronising.
    default: return fail(not_available());
  }
}

Result<std::optional<nlohmann::json>> build_job_draft_details(std::string_view source_platform,
                                                              const nlohmann::json* source_details,
                                                              std::string_view target_platform, bool description,
                                                              bool eans) {
  // The source is parsed and read before the target is looked at, so when both are unsupported the
  // source's error is returned. An unknown source keeps the parser's own error, while an unknown
  // target is replaced by the general code.
  auto source = platforms::parse_marketplace_platform(source_platform);
  if (!source) return fail(std::move(source.error()));
  auto content = read_job_copy_content(*source, source_details);
  if (!content) return fail(std::move(content.error()));
  // Clearing the neutral form is enough to leave a part out, since the builder skips empty
  // members.
  if (!description) content->description.clear();
  if (!eans) content->eans.clear();
  auto target = platforms::parse_marketplace_platform(target_platform);
  if (!target) return fail(not_available());
  auto patch = build_job_copy_details_patch(*target, *content);
  if (!patch) return fail(std::move(patch.error()));
  if (!patch->is_object() || patch->empty()) return std::optional<nlohmann::json>{};
  return std::optional<nlohmann::json>{std::move(*patch)};
}

Result<nlohmann::json> add_imported_images(MarketplacePlatform platform, std::optional<nlohmann::json> details,
                                           const std::vector<std::string>& addresses) {
  // Details that are missing or not an object are replaced by an empty object, so the addresses
  // are not lost.
  Json out = details && details->is_object() ? std::move(*details) : Json::object();
  // The addresses of `list` (strings, or objects with `key`) and the new ones.
  auto merged = [&](const Json& list, const char* key) {
    std::vector<std::string> held;
    if (list.is_array())
      for (const auto& element : list) {
        // Plain strings and objects are both understood, so a picture is recognised in either
        // form.
        const Json* url = element.is_object() ? json_member(&element, key) : &element;
        if (url != nullptr && url->is_string()) held.push_back(url->get<std::string>());
      }
    std::vector<std::string> added;
    for (const auto& address : addresses)
      if (std::find(held.begin(), held.end(), address) == held.end() &&
          std::find(added.begin(), added.end(), address) == added.end())
        added.push_back(address);
    return added;
  };
  switch (platform) {
    case MarketplacePlatform::Allegro: {
      // Indexing creates a null member when there is none; the next line turns that, or any other
      // value that is not an array, into an empty array before it is appended to.
      Json& images = out["images"];
      if (!images.is_array()) images = Json::array();
      for (auto& address : merged(images, "url")) images.push_back(std::move(address));
      return out;
    }
    case MarketplacePlatform::Erli: {
      Json& images = out["images"];
      if (!images.is_array()) images = Json::array();
      // Erli's pictures are added as objects with a url, where Allegro's are added as bare
      // strings.
      for (auto& address : merged(images, "url")) images.push_back(Json{{"url", std::move(address)}});
      return out;
    }
    case MarketplacePlatform::InpostMerchant: {
      Json& offer = inpost_merchant_offer_object(out);
      const auto stored = read_inpost_merchant_images(offer);
      std::vector<std::string> all;
      // The stored addresses go in first and the new ones after them, because the list is rebuilt
      // as a whole below and not appended to.
      for (const auto& [name, url] : stored) all.push_back(url);
      auto it = offer.find("images");
      // Duplicates are checked against the raw images member, under its own key "fileUrl". A
      // missing member is passed as null, and then all distinct imported addresses are added.
      for (auto& address : merged(it == offer.end() ? Json() : *it, "fileUrl")) all.push_back(std::move(address));
      offer["images"] = build_inpost_merchant_editor_images_json(all, stored);
      return out;
    }
    default:
      return fail(not_available());
  }
}

}  // namespace vestrano::offers
