/*
 * Maps taxpayer status codes to Polish display texts.
 */
#include "invoice_xml/preview/preview_support.hpp"

#include <array>

namespace vestrano::invoice_xml::preview_support {

std::string_view taxpayer_status_text(fa3::TaxpayerStatusCode status) {
  static constexpr std::array<std::string_view, 4> kTexts = {
      "w stanie likwidacji",
      "w trakcie postępowania restrukturyzacyjnego",
      "w stanie upadłości",
      "przedsiębiorstwo w spadku",
  };
  // The status value is the index, so 2 gives "w stanie upadłości"; it must be 0 to 3.
  return kTexts[static_cast<std::size_t>(status)];
}

}  // namespace vestrano::invoice_xml::preview_support
