#pragma once
// The send form of an Allegro order shipped under the carrier contract that
// Allegro proposes for it (the delivery proposal): one service whose id the
// Allegro send step recomputes from the same proposal and checkout form, the
// parcel types and options the delivery options allow, the locker sizes for
// an InPost parcel-locker service, and the cash-on-delivery and insurance
// extras up to the highest limit Allegro names.
#include <string_view>

#include "core/app_error.hpp"
#include "records/shipping_options.hpp"

namespace vestrano::platforms {
struct AllegroDeliveryProposalDto;
struct AllegroCheckoutForm;
}

namespace vestrano::orders {

// Whether a delivery option of the proposal ends at a point (APM or PUDO).
bool allegro_proposal_point_delivery(const platforms::AllegroDeliveryProposalDto& proposal);

// A required amount field of an extra service: a number from 0 up to `max`,
// labelled by the key with the currency "zł".
records::ServiceField make_amount_field_spec(std::string_view label_key, double max);

// "err_shipment_not_offered" without a suggested shipment or a delivery method id.
Result<records::AllegroProposalSendOptions> build_allegro_proposal_send_options(
    const platforms::AllegroDeliveryProposalDto& proposal, const platforms::AllegroCheckoutForm& form);

}  // namespace vestrano::orders
