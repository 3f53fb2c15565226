// The one compiled copy of the codec for the Allegro records that several
// sources read or write.
#include <nlohmann/json.hpp>

#include "platforms/allegro/records/common.hpp"
#include "platforms/allegro/records/offers.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "platforms/allegro/records/returns.hpp"
#include "platforms/allegro/records/orders.hpp"
#include "platforms/allegro/records/shipments.hpp"

// Each line here is the counterpart of a JSON_EXTERN line in one of the included headers: the
// header tells its includers that the codec is compiled elsewhere, and this source supplies it. A
// type that gains a JSON_EXTERN needs a line here too, or its users have nothing to link against.
// A second line for the same type, here or in another source, would break the rule of one compiled
// copy.
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutForm);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutForms);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormDeliveryReference);
// The list is not sorted by dependency. AllegroDeliveryProposalDto and
// AllegroShipmentCreateCommandDto both contain AllegroShipmentCreateRequestDto, whose own line
// comes much later, among the types the tests also use. Look for a type by its name rather than by
// its place in the header.
JSON_INSTANTIATE(vestrano::platforms::AllegroDeliveryProposalDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentCreateCommandDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroOrderEventsList);
JSON_INSTANTIATE(vestrano::platforms::AllegroOrderEventStats);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentCancelCommandDto);
// No `struct` with this name or the next can be found by searching shipments.hpp: a macro there
// stamps out both from one body. They have the same members but are distinct types, so each needs
// its own line.
JSON_INSTANTIATE(vestrano::platforms::AllegroCreateShipmentCommandStatusDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroCancelShipmentCommandStatusDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroCarrierParcelTrackingResponse);
// This line and the three after it match the first group of JSON_EXTERN lines in returns.hpp.
// Records that are mere parts of a return, such as AllegroCustomerReturnBuyer, have no JSON_EXTERN
// there and therefore no line here.
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturn);
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnResponse);
JSON_INSTANTIATE(vestrano::platforms::AllegroRefundDetails);
JSON_INSTANTIATE(vestrano::platforms::AllegroGetRefundedPayments200Response);
JSON_INSTANTIATE(vestrano::platforms::AllegroAuthError);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormMarketplace);
JSON_INSTANTIATE(vestrano::platforms::AllegroDimensionValue);
JSON_INSTANTIATE(vestrano::platforms::AllegroError);
JSON_INSTANTIATE(vestrano::platforms::AllegroError400);
JSON_INSTANTIATE(vestrano::platforms::AllegroErrorsHolder);
JSON_INSTANTIATE(vestrano::platforms::AllegroPrice);
JSON_INSTANTIATE(vestrano::platforms::AllegroValidationWarning);
JSON_INSTANTIATE(vestrano::platforms::AllegroWeightValue);
JSON_INSTANTIATE(vestrano::platforms::AllegroMarketplacePublicationState);
JSON_INSTANTIATE(vestrano::platforms::AllegroCompatibilityListItem);
JSON_INSTANTIATE(vestrano::platforms::AllegroComponent);
JSON_INSTANTIATE(vestrano::platforms::AllegroDescriptionSectionItem);
JSON_INSTANTIATE(vestrano::platforms::AllegroIngredient);
JSON_INSTANTIATE(vestrano::platforms::AllegroOfferImageUploadRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductSetElementResponsibleProducerRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductSetElementSafetyInformationRequestSafetyInformation);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductSetElementSafetyInformationResponseSafetyInformation);
JSON_INSTANTIATE(vestrano::platforms::AllegroResponsiblePersonAddressCountryCode);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferResponseV1AllOfProductSet);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferStatusResponseOperationStatus);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductSafetyDtoSafetyInformation);
JSON_INSTANTIATE(vestrano::platforms::AllegroStockUnit);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormAddWaybillRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormBuyerReference);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormInvoiceAddress);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormInvoiceAddressCompany);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormInvoiceAddressCompanyId);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormLineItem);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormLineItemTax);
JSON_INSTANTIATE(vestrano::platforms::AllegroLineItemReconciliation);
JSON_INSTANTIATE(vestrano::platforms::AllegroLineItemVoucher);
JSON_INSTANTIATE(vestrano::platforms::AllegroLineItemVoucherStatus);
JSON_INSTANTIATE(vestrano::platforms::AllegroOrderEvent);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductDeposit);
// This and the next three lines match the second JSON_EXTERN group in returns.hpp. Together with
// the four from AllegroCustomerReturn to AllegroGetRefundedPayments200Response they make eight,
// the number declared in that header.
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnItem);
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnRefundRejectionRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnRejection);
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnReturnParcel);
// From here to AllegroShipmentCreateRequestDto the ten lines match the second JSON_EXTERN group in
// shipments.hpp. The first group there has seven, listed near the top, so that header needs
// seventeen lines in all.
JSON_INSTANTIATE(vestrano::platforms::AllegroAdditionalPropertyDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroDeliveryOptionDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroLabelRequestDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroPackageRequestDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroParcelTrackingStatus);
JSON_INSTANTIATE(vestrano::platforms::AllegroPickupAddressDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroPickupCreateCommandDto);
// AllegroPickupProposalsRequest is an alias of this type, not a type of its own, so this one line
// serves both names. Adding the alias as well would instantiate the same codec twice.
JSON_INSTANTIATE(vestrano::platforms::AllegroPickupProposalsRequestDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroPickupTimeDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentCreateRequestDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroSellingMode);
JSON_INSTANTIATE(vestrano::platforms::AllegroStock);
JSON_INSTANTIATE(vestrano::platforms::AllegroStandardizedDescription);
JSON_INSTANTIATE(vestrano::platforms::AllegroTrustedContent);
JSON_INSTANTIATE(vestrano::platforms::AllegroAiCoCreatedContent);
JSON_INSTANTIATE(vestrano::platforms::AllegroCategoryDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroLocation);
JSON_INSTANTIATE(vestrano::platforms::AllegroPayments);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductOffer);
JSON_INSTANTIATE(vestrano::platforms::AllegroOfferAdditionalServices);
JSON_INSTANTIATE(vestrano::platforms::AllegroSeller);
JSON_INSTANTIATE(vestrano::platforms::AllegroContact);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferPublicationResponse);
JSON_INSTANTIATE(vestrano::platforms::AllegroAdditionalMarketplacesResponseValue);
JSON_INSTANTIATE(vestrano::platforms::AllegroBaseSaleProductResponseDtoPublication);
JSON_INSTANTIATE(vestrano::platforms::AllegroValidation);
JSON_INSTANTIATE(vestrano::platforms::AllegroValidationError);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferStatusResponse);
JSON_INSTANTIATE(vestrano::platforms::AllegroOfferImageUploadResponse);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductImageProposal);
JSON_INSTANTIATE(vestrano::platforms::AllegroReturnPoliciesListReturnPolicyV1);
JSON_INSTANTIATE(vestrano::platforms::AllegroReturnPolicyAvailability);
JSON_INSTANTIATE(vestrano::platforms::AllegroWarrantiesListWarrantyBasic);
JSON_INSTANTIATE(vestrano::platforms::AllegroImpliedWarrantiesListImpliedWarrantyBasic);
JSON_INSTANTIATE(vestrano::platforms::AllegroAfterSalesServices);
JSON_INSTANTIATE(vestrano::platforms::AllegroCategoryTaxSettings);
JSON_INSTANTIATE(vestrano::platforms::AllegroOfferTaxSettings);
JSON_INSTANTIATE(vestrano::platforms::AllegroGetListOfShippingRatestUsingGet200Response);
JSON_INSTANTIATE(vestrano::platforms::AllegroDeliveryProductOfferResponse);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferPatchRequestV1AllOfDelivery);
JSON_INSTANTIATE(vestrano::platforms::AllegroDiscountsProductOfferRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroCompatibilityListManualRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductCategoryWithPath);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductAiCoCreatedContent);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferPatchRequestV1AllOfProductSet);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferRequestV1AllOfProductSet);
// allegro_request_composition below reads into this type. The reply-side composition that it
// writes out first has no line in this list.
JSON_INSTANTIATE(vestrano::platforms::AllegroProductSetElementCompositionRequestComposition);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferResponseV1);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferPatchRequestV1);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductOfferRequestV1);
JSON_INSTANTIATE(vestrano::platforms::AllegroOfferListingDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroOffersSearchResultDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroListingResponseFilters);
JSON_INSTANTIATE(vestrano::platforms::AllegroParameterProductOfferRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroParameterProductOfferResponse);
JSON_INSTANTIATE(vestrano::platforms::AllegroSaleProductDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroGetSaleProductsResponse);
JSON_INSTANTIATE(vestrano::platforms::AllegroCategoriesDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroResponsibleProducersGet200Response);
JSON_INSTANTIATE(vestrano::platforms::AllegroResponsiblePersonsGet200Response);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductChangeProposalDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductChangeProposalRequest);

namespace vestrano::platforms {

// Turns the composition read from an offer into the form a request carries, keeping the three
// states of json::Tri. Missing stays missing and null stays null; a value is converted by writing
// it as JSON and reading that JSON as the request type. For example, a composition whose JSON the
// request reader accepts comes back as a request value, while one it refuses comes back as null,
// not as missing.
json::Tri<AllegroProductSetElementCompositionRequestComposition> allegro_request_composition(
    const json::Tri<AllegroProductSetElementCompositionResponseComposition>& read) {
  using Request = AllegroProductSetElementCompositionRequestComposition;
  // Both states without a value are settled first, because read.value() further down needs a value
  // to be there. They get separate returns since they say different things: a missing composition
  // leaves the key out of consideration, while a null one is an explicit statement that there is
  // none. Merging the two tests would lose that difference for the caller.
  if (read.is_missing()) return {};
  // The null has to be rebuilt for the request type: json::Tri of the reply composition and
  // json::Tri of the request composition are unrelated types, so `read` itself cannot be returned.
  if (read.is_null()) return json::Tri<Request>::null();
  // Through a JSON value, as the request reader sees it: `mode` is not one of
  // its keys; a composition that does not read becomes an explicit null.
  auto request = json::read<Request>(json::to_value(read.value()));
  // The result of json::read has to be tested before it is dereferenced. A failed conversion does
  // not reach the caller as an error, so a null result can mean either that the input was null or
  // that its content did not fit the request type.
  if (!request) return json::Tri<Request>::null();
  return *request;
}

}  // namespace vestrano::platforms
