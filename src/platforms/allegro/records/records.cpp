// The one compiled copy of the codec for the Allegro records that several
// sources read or write.
#include <nlohmann/json.hpp>

#include "platforms/allegro/records/common.hpp"
#include "platforms/allegro/records/offers.hpp"
#include "platforms/allegro/records/returns.hpp"
#include "platforms/allegro/records/orders.hpp"
#include "platforms/allegro/records/shipments.hpp"

JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutForm);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutForms);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormDeliveryReference);
JSON_INSTANTIATE(vestrano::platforms::AllegroDeliveryProposalDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentCreateCommandDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroOrderEventsList);
JSON_INSTANTIATE(vestrano::platforms::AllegroOrderEventStats);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentCancelCommandDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroCreateShipmentCommandStatusDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroCancelShipmentCommandStatusDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroCarrierParcelTrackingResponse);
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
JSON_INSTANTIATE(vestrano::platforms::AllegroAdditionalMarketplacesResponseValuePublicationState);
JSON_INSTANTIATE(vestrano::platforms::AllegroCompatibilityListItem);
JSON_INSTANTIATE(vestrano::platforms::AllegroComponent);
JSON_INSTANTIATE(vestrano::platforms::AllegroDescriptionSectionItem);
JSON_INSTANTIATE(vestrano::platforms::AllegroIngredient);
JSON_INSTANTIATE(vestrano::platforms::AllegroOfferImageUploadRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroOfferListingDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroOfferListingDtoV1AdditionalMarketplacePublicationState);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductSetElementResponsibleProducerRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductSetElementSafetyInformationRequestSafetyInformation);
JSON_INSTANTIATE(vestrano::platforms::AllegroProductSetElementSafetyInformationResponseSafetyInformation);
JSON_INSTANTIATE(vestrano::platforms::AllegroResponsiblePersonAddressCountryCode);
JSON_INSTANTIATE(vestrano::platforms::AllegroReturnPolicyAvailability);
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
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnItem);
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnRefundRejectionRequest);
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnRejection);
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnReturnParcel);
JSON_INSTANTIATE(vestrano::platforms::AllegroAdditionalPropertyDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroDeliveryOptionDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroLabelRequestDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroPackageRequestDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroParcelTrackingStatus);
JSON_INSTANTIATE(vestrano::platforms::AllegroPickupAddressDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroPickupCreateCommandDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroPickupProposalsRequestDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroPickupTimeDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentCreateRequestDto);
