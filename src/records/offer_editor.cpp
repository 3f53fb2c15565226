// The offer editor records, compiled once.
#include "records/offer_editor.hpp"

#include <nlohmann/json.hpp>

// Emits the JSON code of six editor records; this list mirrors the JSON_EXTERN list that closes
// the header, so change both together.
JSON_INSTANTIATE(vestrano::offer_editor::OfferEditorSchema);
JSON_INSTANTIATE(vestrano::offer_editor::OfferEditorRefresh);
JSON_INSTANTIATE(vestrano::offer_editor::OfferEditorImportResult);
JSON_INSTANTIATE(vestrano::offer_editor::CatalogSearchQuery);
JSON_INSTANTIATE(vestrano::offer_editor::CatalogSearchResult);
JSON_INSTANTIATE(vestrano::offer_editor::CatalogProposalStatus);
