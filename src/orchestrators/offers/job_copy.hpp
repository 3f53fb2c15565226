#pragma once
// What travels from a job's base offer to its drafts on other accounts: the
// description and the EAN codes, read out of the base offer's stored details
// in its marketplace's shape and written back as a draft's first details in
// the shape of the target marketplace.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/platform_codes.hpp"
#include "records/offer_editor.hpp"

namespace vestrano::offers {

// Allegro's EAN parameter.
inline constexpr std::string_view kAllegroEanParameterId = "225693";

struct JobCopyContent {
  std::vector<offer_editor::DescriptionSection> description;
  std::vector<std::string> eans;  // trimmed, non-empty, in document order
};

// Only Allegro, Erli and InPost Merchant; "err_not_available" otherwise.
// Malformed members contribute nothing.
Result<JobCopyContent> read_job_copy_content(platforms::MarketplacePlatform platform, const nlohmann::json* details);
// An object holding only what there is to carry (empty when nothing).
Result<nlohmann::json> build_job_copy_details_patch(platforms::MarketplacePlatform platform,
                                                    const JobCopyContent& content);
// Whether the editor first synchronises a listed offer of the platform.
Result<bool> editor_load_syncs_listed_offer(platforms::MarketplacePlatform platform);

// A draft's details for a job: the base offer (platform text as stored,
// details or none) copied to the target platform text, keeping the
// description and the EAN codes only as asked. None when there is nothing to
// carry; an unknown target platform is "err_not_available".
Result<std::optional<nlohmann::json>> build_job_draft_details(std::string_view source_platform,
                                                              const nlohmann::json* source_details,
                                                              std::string_view target_platform, bool description,
                                                              bool eans);

// A job draft's details after its base offer's gallery was imported: the
// imported addresses follow the pictures the details already hold (one the
// details hold is not added again), in the platform's shape. Only Allegro,
// Erli and InPost Merchant; "err_not_available" otherwise.
Result<nlohmann::json> add_imported_images(platforms::MarketplacePlatform platform,
                                           std::optional<nlohmann::json> details,
                                           const std::vector<std::string>& addresses);

}  // namespace vestrano::offers
