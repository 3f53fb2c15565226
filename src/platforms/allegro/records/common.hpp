#pragma once
// Allegro records shared by every reply: the error bodies and command errors,
// money and reference records, and the weight and dimension values of parcels.
//
// Reading rules of every Allegro record: a record is an object (or the array of
// its values in declared order); unknown keys are skipped; a key given twice
// fails; a required member must be present and not null; an optional member
// (`Present<T>`) is empty when missing or null and left out when written;
// `json::Tri<T>` keeps missing, null and a value apart. Enumerations have no
// catch-all value unless declared with JSON_ENUM_OTHER.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "platforms/records/allegro.hpp"
#include "platforms/records/values.hpp"

namespace vestrano::platforms {

using TextMap = std::map<std::string, std::string>;

// --- Error bodies and error entries -----------------------------------------

// An error entry: AllegroError (one entry of an error body; also the warnings
// of a product-offer reply) and AllegroValidationError have the same keys.
#define VESTRANO_ALLEGRO_ERROR_ENTRY(Name)                      \
  struct Name {                                                 \
    Present<std::string> code;                                  \
    json::Tri<std::string> details;                             \
    Present<std::string> message;                               \
    json::Tri<std::string> path;                                \
    Present<std::string> userMessage;                           \
    Present<TextMap> metadata;                                  \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  JSON_RECORD(Name, code, details, message, path, userMessage, metadata)

VESTRANO_ALLEGRO_ERROR_ENTRY(AllegroError)
VESTRANO_ALLEGRO_ERROR_ENTRY(AllegroValidationError)

// As AllegroValidationError, but a null `details` is simply absent.
struct AllegroValidationWarning {
  Present<std::string> code;
  Present<std::string> details;
  Present<std::string> message;
  json::Tri<std::string> path;
  Present<std::string> userMessage;
  Present<TextMap> metadata;
  friend bool operator==(const AllegroValidationWarning&, const AllegroValidationWarning&) = default;
};
JSON_RECORD(AllegroValidationWarning, code, details, message, path, userMessage, metadata)

// One error of a failed shipment-management command.
struct AllegroError400 {
  Present<std::string> code;
  Present<std::string> details;
  Present<std::string> message;
  json::Tri<std::string> path;
  Present<std::string> userMessage;
  friend bool operator==(const AllegroError400&, const AllegroError400&) = default;
};
JSON_RECORD(AllegroError400, code, details, message, path, userMessage)

struct AllegroErrorsHolder {
  Present<std::vector<AllegroError>> errors;
  friend bool operator==(const AllegroErrorsHolder&, const AllegroErrorsHolder&) = default;
};
JSON_RECORD(AllegroErrorsHolder, errors)

struct AllegroAuthError {
  std::string error;
  Present<std::string> error_description;
  friend bool operator==(const AllegroAuthError&, const AllegroAuthError&) = default;
};
JSON_RECORD(AllegroAuthError, error, error_description)

// --- Money and references ---------------------------------------------------

// {amount, currency}: both required texts; the amount is kept as the decimal
// text Allegro sent. Each Allegro record of this shape is a type of its own,
// so that failure messages name it.
#define VESTRANO_ALLEGRO_AMOUNT_RECORD(Name)                    \
  struct Name {                                                 \
    std::string amount;                                         \
    std::string currency;                                       \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  JSON_RECORD(Name, amount, currency)

VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroPrice)
VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroMoneyDto)
VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroOperationValue)
VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroInsuranceDto)
VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroLineItemVoucherValue)
VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroCheckoutFormSummaryTotalToPay)

// {"id"} records: the id required, or optional where noted.
#define VESTRANO_ALLEGRO_ID_RECORD(Name)                        \
  struct Name {                                                 \
    std::string id;                                             \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  JSON_RECORD(Name, id)

VESTRANO_ALLEGRO_ID_RECORD(AllegroSellerReference)
VESTRANO_ALLEGRO_ID_RECORD(AllegroMarketplaceReference)
VESTRANO_ALLEGRO_ID_RECORD(AllegroCheckoutFormMarketplace)
VESTRANO_ALLEGRO_ID_RECORD(AllegroOrderMarketplace)
// A line item named in an add-waybill request.
VESTRANO_ALLEGRO_ID_RECORD(AllegroLineItemReference)

// {"id"} records whose id may be missing: left out when written, {} without one.
#define VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(Name)               \
  struct Name {                                                 \
    Present<std::string> id;                                    \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  JSON_RECORD(Name, id)

struct AllegroJustId {
  Present<std::string> id;
  friend bool operator==(const AllegroJustId&, const AllegroJustId&) = default;
};
JSON_RECORD(AllegroJustId, id)

struct AllegroExternalId {
  Present<std::string> id;
  friend bool operator==(const AllegroExternalId&, const AllegroExternalId&) = default;
};
JSON_RECORD(AllegroExternalId, id)

struct AllegroImageUrl {
  Present<std::string> url;
  friend bool operator==(const AllegroImageUrl&, const AllegroImageUrl&) = default;
};
JSON_RECORD(AllegroImageUrl, url)

struct AllegroOrderLineItemOfferReference {
  std::string id;
  std::string name;
  Present<AllegroExternalId> external;
  friend bool operator==(const AllegroOrderLineItemOfferReference&,
                         const AllegroOrderLineItemOfferReference&) = default;
};
JSON_RECORD(AllegroOrderLineItemOfferReference, id, name, external)

// --- Weight and dimension values --------------------------------------------

enum class AllegroWeightValueUnit { Kilograms };
JSON_ENUM(AllegroWeightValueUnit, (Kilograms, "KILOGRAMS"))

enum class AllegroDimensionValueUnit { Centimeter };
JSON_ENUM(AllegroDimensionValueUnit, (Centimeter, "CENTIMETER"))

// `unit` must be present; null leaves it empty and is written back as null.
struct AllegroWeightValue {
  double value = 0;
  json::Nullable<AllegroWeightValueUnit> unit;
  friend bool operator==(const AllegroWeightValue&, const AllegroWeightValue&) = default;
};
JSON_RECORD(AllegroWeightValue, value, unit)

struct AllegroDimensionValue {
  double value = 0;
  json::Nullable<AllegroDimensionValueUnit> unit;
  friend bool operator==(const AllegroDimensionValue&, const AllegroDimensionValue&) = default;
};
JSON_RECORD(AllegroDimensionValue, value, unit)

}  // namespace vestrano::platforms

// Read or written by the tests and the client: compiled once, in records.cpp.
JSON_EXTERN(vestrano::platforms::AllegroAuthError);
JSON_EXTERN(vestrano::platforms::AllegroCheckoutFormMarketplace);
JSON_EXTERN(vestrano::platforms::AllegroDimensionValue);
JSON_EXTERN(vestrano::platforms::AllegroError);
JSON_EXTERN(vestrano::platforms::AllegroError400);
JSON_EXTERN(vestrano::platforms::AllegroErrorsHolder);
JSON_EXTERN(vestrano::platforms::AllegroPrice);
JSON_EXTERN(vestrano::platforms::AllegroValidationWarning);
JSON_EXTERN(vestrano::platforms::AllegroWeightValue);
