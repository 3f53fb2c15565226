/*
 * Carries Allegro's JSON as plain value structs, each struct spelled out here being followed by a
 * record line that names its members in the same order. Parts are held by value in larger records,
 * so a part has to stay above its users. What Allegro answers lands in the reply records, an
 * offer's editable data is kept as a patch body, and the create and patch bodies go out.
 * `Present<T>` marks a member that may be missing, while a plain member is required. The extern
 * lines at the end must come after the records they name.
 */
#pragma once
// Allegro offer records: the product-offer reply and the create and patch
// bodies with their parts (selling mode and prices, stock, description,
// location, payments, publication, delivery, discounts, tax settings,
// after-sales references, product set), the operation status of an
// accepted change, the image upload answer, the seller's offer listing,
// the seller's after-sales conditions, shipping rates and a category's tax
// settings, the catalogue search filters and the change-proposal parts.
//
// Rules beyond those of common.hpp: a nullable member (`json::Tri<T>`) keeps
// missing, null and a value apart and writes null back; records declared with
// JSON_RECORD_NULLABLE_TAIL may leave nullable members off the end of their
// array form. Timestamps keep the offset they
// were sent with and are written back in it (a zero offset as Z). Records
// written as JSON values carry their keys in byte order (the value's map).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platforms/allegro/records/common.hpp"
#include "platforms/allegro/records/offers.hpp"

namespace vestrano::platforms {

// --- Prices, selling mode and stock -----------------------------------------

VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroBuyNowPrice)
VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroMinimalPrice)
VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroStartingPrice)
VESTRANO_ALLEGRO_AMOUNT_RECORD(AllegroCurrentPrice)

struct AllegroSellingMode {
  Present<AllegroSellingModeFormat> format;
  // The buy-now, minimal and starting prices are separate types made by one macro, so the compiler
  // refuses a starting price where a buy-now price belongs. Moving an amount from one to another
  // takes an explicit copy of its members.
  Present<AllegroBuyNowPrice> price;
  // Nullable like `startingPrice`: a null that Allegro sent can go back as null instead of
  // vanishing. The reply and both request bodies use this same struct, so the state survives the
  // copy.
  json::Tri<AllegroMinimalPrice> minimalPrice;
  json::Tri<AllegroStartingPrice> startingPrice;
  friend bool operator==(const AllegroSellingMode&, const AllegroSellingMode&) = default;
};
// The two nullable prices stand last on purpose, since only trailing ones can be left off. The
// array form may therefore hold two values (format, price), three or four; putting a member after
// `startingPrice` would change which arrays are accepted.
JSON_RECORD_NULLABLE_TAIL(AllegroSellingMode, format, price, minimalPrice, startingPrice)

VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroPriceAutomationRule)

struct AllegroPriceAutomation {
  Present<AllegroPriceAutomationRule> rule;
  friend bool operator==(const AllegroPriceAutomation&, const AllegroPriceAutomation&) = default;
};
JSON_RECORD(AllegroPriceAutomation, rule)

struct AllegroStock {
  // A missing amount and zero are different things: zero says that nothing is left and is written
  // as 0, a missing one says nothing about the stock and is not written. Test for presence before
  // doing arithmetic.
  Present<std::int32_t> available;
  Present<AllegroStockUnit> unit;
  friend bool operator==(const AllegroStock&, const AllegroStock&) = default;
};
// The request bodies use AllegroSaleProductOffersRequestStock, which has the same two members but
// is another type, so stock that was read is copied over member by member.
JSON_RECORD(AllegroStock, available, unit)

// --- Content ----------------------------------------------------------------

struct AllegroDescriptionSection {
  // The vector keeps the items in the order they came, and that order counts in comparisons: two
  // sections with the same items swapped are not equal.
  Present<std::vector<AllegroDescriptionSectionItem>> items;
  friend bool operator==(const AllegroDescriptionSection&, const AllegroDescriptionSection&) = default;
};
JSON_RECORD(AllegroDescriptionSection, items)

struct AllegroStandardizedDescription {
  // A missing list and an empty one stay apart and compare unequal: the first is written as {} and
  // the second as {"sections":[]}. Keep that in mind when a comparison decides whether a
  // description has changed.
  Present<std::vector<AllegroDescriptionSection>> sections;
  friend bool operator==(const AllegroStandardizedDescription&, const AllegroStandardizedDescription&) = default;
};
JSON_RECORD(AllegroStandardizedDescription, sections)

struct AllegroAiCoCreatedImage {
  // Required, unlike the list that holds these images: content without images is valid, but an
  // image entry without its address is not.
  std::string url;
  friend bool operator==(const AllegroAiCoCreatedImage&, const AllegroAiCoCreatedImage&) = default;
};
JSON_RECORD(AllegroAiCoCreatedImage, url)

struct AllegroAiCoCreatedContent {
  // This record has only images. The catalogue's AllegroProductAiCoCreatedContent also requires
  // `paths`, so the two are not interchangeable; an offer takes over just the images.
  Present<std::vector<AllegroAiCoCreatedImage>> images;
  friend bool operator==(const AllegroAiCoCreatedContent&, const AllegroAiCoCreatedContent&) = default;
};
JSON_RECORD(AllegroAiCoCreatedContent, images)

// The trusted-content paths of a catalogue product; both lists required.
struct AllegroTrustedContent {
  // A plain vector has no missing state, so a record that was never filled is written as
  // {"paths":[],"productPaths":[]}. To leave the trusted content out altogether, leave out the
  // member that holds this record.
  std::vector<std::string> paths;
  std::vector<std::string> productPaths;
  friend bool operator==(const AllegroTrustedContent&, const AllegroTrustedContent&) = default;
};
JSON_RECORD(AllegroTrustedContent, paths, productPaths)

VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroProductOfferAttachmentInner)

// --- Identity, category, location, payments, settings -----------------------

VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroOfferId)
VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroOfferCategory)
VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroContact)
VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroSizeTable)
VESTRANO_ALLEGRO_ID_RECORD(AllegroSeller)

// The seller's group of additional services; the id must be a UUID.
struct AllegroOfferAdditionalServices {
  // The create and patch bodies name the same kind of group through
  // AllegroProductOfferAdditionalServicesRequest, where the id is plain text next to a name. Going
  // from one to the other therefore means converting between Uuid and text.
  Present<Uuid> id;
  friend bool operator==(const AllegroOfferAdditionalServices&, const AllegroOfferAdditionalServices&) = default;
};
JSON_RECORD(AllegroOfferAdditionalServices, id)

VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroCategoryDtoParent)

struct AllegroCategoryOptionsDto {
  // Each of these four flags can be missing, which is not the same as false. Code that acts on one
  // has to decide what a missing flag means for it.
  Present<bool> advertisement;
  Present<bool> offersWithProductPublicationEnabled;
  Present<bool> productCreationEnabled;
  Present<bool> sellerCanRequirePurchaseComments;
  friend bool operator==(const AllegroCategoryOptionsDto&, const AllegroCategoryOptionsDto&) = default;
};
JSON_RECORD(AllegroCategoryOptionsDto, advertisement, offersWithProductPublicationEnabled, productCreationEnabled,
            sellerCanRequirePurchaseComments)

// One entry of a level of the category tree.
struct AllegroCategoryDto {
  Present<std::string> id;
  // May be missing, so a walk down the tree that stops at leaves needs a rule for an entry that
  // does not say whether it is one.
  Present<bool> leaf;
  Present<std::string> name;
  Present<AllegroCategoryOptionsDto> options;
  // An entry points up to its parent by id and holds no children of its own. A tree is therefore
  // put together by matching each entry's parent id with the `id` of another entry.
  Present<AllegroCategoryDtoParent> parent;
  friend bool operator==(const AllegroCategoryDto&, const AllegroCategoryDto&) = default;
};
JSON_RECORD(AllegroCategoryDto, id, leaf, name, options, parent)

struct AllegroLocation {
  Present<std::string> city;
  // Plain text, so a code of any length or case is kept as it is; nothing in this record checks it
  // against a list of countries.
  Present<std::string> countryCode;
  Present<std::string> postCode;
  Present<std::string> province;
  friend bool operator==(const AllegroLocation&, const AllegroLocation&) = default;
};
JSON_RECORD(AllegroLocation, city, countryCode, postCode, province)

struct AllegroPayments {
  Present<AllegroPaymentsInvoice> invoice;
  friend bool operator==(const AllegroPayments&, const AllegroPayments&) = default;
};
JSON_RECORD(AllegroPayments, invoice)

struct AllegroB2b {
  Present<bool> buyableOnlyByBusiness;
  friend bool operator==(const AllegroB2b&, const AllegroB2b&) = default;
};
JSON_RECORD(AllegroB2b, buyableOnlyByBusiness)

struct AllegroMessageToSellerSettings {
  // The mode and the hint are independent here: a hint can be present with any mode or with none,
  // and no rule of the record ties them together. Code that builds a body has to choose a fitting
  // pair itself.
  Present<AllegroMessageToSellerSettingsMode> mode;
  Present<std::string> hint;
  friend bool operator==(const AllegroMessageToSellerSettings&, const AllegroMessageToSellerSettings&) = default;
};
JSON_RECORD(AllegroMessageToSellerSettings, mode, hint)

VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroProductCategory)

// The product of one product-set entry of the create and patch bodies.
struct AllegroProductOffer {
  // Text rather than Uuid, because `idType` beside it says which kind of id this is. Set the two
  // together, or a reader has to guess how the id is meant.
  Present<std::string> id;
  Present<AllegroProductOfferIdType> idType;
  // These are request parameters. The reply uses AllegroParameterProductOfferResponse, a different
  // type, so parameters that were read have to be converted before they can go into a body.
  Present<std::vector<AllegroParameterProductOfferRequest>> parameters;
  // Plain texts here, while a catalogue product lists its images as AllegroImageUrl records.
  // Copying images from the catalogue means unpacking each record into its text.
  Present<std::vector<std::string>> images;
  Present<std::string> name;
  Present<AllegroProductCategory> category;
  friend bool operator==(const AllegroProductOffer&, const AllegroProductOffer&) = default;
};
JSON_RECORD(AllegroProductOffer, id, idType, parameters, images, name, category)

// --- Publication and marketplaces -------------------------------------------

struct AllegroSaleProductOfferPublicationMarketplacesResponse {
  // One base marketplace and a list of others. The base is not nested in `additional` by this
  // record, so code that wants all marketplaces of an offer has to look at both members.
  Present<AllegroJustId> base;
  Present<std::vector<AllegroJustId>> additional;
  friend bool operator==(const AllegroSaleProductOfferPublicationMarketplacesResponse&,
                         const AllegroSaleProductOfferPublicationMarketplacesResponse&) = default;
};
JSON_RECORD(AllegroSaleProductOfferPublicationMarketplacesResponse, base, additional)

struct AllegroSaleProductOfferPublicationResponse {
  // Nullable here and in AllegroSaleProductOfferPublicationRequest, so a null duration can be
  // carried from the reply into a body without turning into a missing one.
  json::Tri<std::string> duration;
  // Keeps its offset through a round trip: a time sent as 10:00+02:00 goes back as 10:00+02:00,
  // not as 08:00Z, although both name the same instant.
  Present<OffsetDateTime> startingAt;
  Present<AllegroOfferPublicationStatus> status;
  Present<bool> republish;
  // This member, `endedBy` and `marketplaces` have no counterpart in the publication request, so
  // they are dropped when a body is built from a reply.
  json::Tri<OffsetDateTime> endingAt;
  json::Tri<AllegroOfferEndedBy> endedBy;
  Present<AllegroSaleProductOfferPublicationMarketplacesResponse> marketplaces;
  friend bool operator==(const AllegroSaleProductOfferPublicationResponse&,
                         const AllegroSaleProductOfferPublicationResponse&) = default;
};
JSON_RECORD_NULLABLE_TAIL(AllegroSaleProductOfferPublicationResponse, duration, startingAt, status, republish, endingAt, endedBy,
            marketplaces)

// Why an additional marketplace refused the offer.
struct AllegroAdditionalMarketplacesRefusalReasonResponse {
  Present<std::string> code;
  Present<std::string> userMessage;
  // Each name maps to a list of texts, so one parameter can carry several values. The map sorts
  // its names, so the order in which Allegro sent them is lost, while the order inside each list
  // is kept.
  Present<std::map<std::string, std::vector<std::string>>> parameters;
  friend bool operator==(const AllegroAdditionalMarketplacesRefusalReasonResponse&,
                         const AllegroAdditionalMarketplacesRefusalReasonResponse&) = default;
};
JSON_RECORD(AllegroAdditionalMarketplacesRefusalReasonResponse, code, userMessage, parameters)

struct AllegroAdditionalMarketplacesResponseValuePublication {
  Present<AllegroMarketplacePublicationState> state;
  // Can be missing whatever `state` says. A refused state without reasons is still a valid record,
  // so do not assume that the list has a first entry.
  Present<std::vector<AllegroAdditionalMarketplacesRefusalReasonResponse>> refusalReasons;
  friend bool operator==(const AllegroAdditionalMarketplacesResponseValuePublication&,
                         const AllegroAdditionalMarketplacesResponseValuePublication&) = default;
};
JSON_RECORD(AllegroAdditionalMarketplacesResponseValuePublication, state, refusalReasons)

struct AllegroAdditionalMarketplacesResponseValue {
  // Null can occur at two depths: the whole selling mode may be null, or it may be present with a
  // null minimal or starting price inside. A reader checks the outer state before it looks at the
  // inner ones.
  json::Tri<AllegroSellingMode> sellingMode;
  Present<AllegroAdditionalMarketplacesResponseValuePublication> publication;
  friend bool operator==(const AllegroAdditionalMarketplacesResponseValue&,
                         const AllegroAdditionalMarketplacesResponseValue&) = default;
};
JSON_RECORD_NULLABLE_TAIL(AllegroAdditionalMarketplacesResponseValue, sellingMode, publication)

VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroProductOfferFundraisingCampaignResponse)
VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroProductOfferAdditionalServicesResponse)

// The publication of a catalogue product in the search results.
struct AllegroBaseSaleProductResponseDtoPublication {
  Present<AllegroBaseProductPublicationStatus> status;
  friend bool operator==(const AllegroBaseSaleProductResponseDtoPublication&,
                         const AllegroBaseSaleProductResponseDtoPublication&) = default;
};
JSON_RECORD(AllegroBaseSaleProductResponseDtoPublication, status)

// --- Validation, operations, images, proposals ------------------------------

// Allegro's validation of an offer; `errors` is required.
struct AllegroValidation {
  // An empty list means that no error was reported, and it is still written, as []. `warnings`
  // differs in that it can be missing, so {"errors":[]} is a complete validation.
  std::vector<AllegroValidationError> errors;
  Present<std::vector<AllegroValidationWarning>> warnings;
  // Belongs to the validation and not to the offer, which has its own `updatedAt`. Comparing the
  // two can show whether the offer changed after this result was made.
  Present<OffsetDateTime> validatedAt;
  friend bool operator==(const AllegroValidation&, const AllegroValidation&) = default;
};
JSON_RECORD(AllegroValidation, errors, warnings, validatedAt)

struct AllegroSaleProductOfferStatusResponseOperation {
  Present<std::string> id;
  // Sits two optional levels deep, as `operation` itself may be missing in the status reply. Check
  // both levels before reading it.
  Present<AllegroSaleProductOfferStatusResponseOperationStatus> status;
  Present<std::string> startedAt;  // kept as sent, not parsed
  friend bool operator==(const AllegroSaleProductOfferStatusResponseOperation&,
                         const AllegroSaleProductOfferStatusResponseOperation&) = default;
};
JSON_RECORD(AllegroSaleProductOfferStatusResponseOperation, id, status, startedAt)

// The state of the work Allegro does after accepting a change with 202.
struct AllegroSaleProductOfferStatusResponse {
  // Both members can be missing: {"offer":{"id":"1"}} is a valid reply with no operation in it.
  // Code that polls for the end of the work needs an answer for that case, so that it neither
  // stops too early nor waits forever.
  Present<AllegroOfferId> offer;
  Present<AllegroSaleProductOfferStatusResponseOperation> operation;
  friend bool operator==(const AllegroSaleProductOfferStatusResponse&,
                         const AllegroSaleProductOfferStatusResponse&) = default;
};
JSON_RECORD(AllegroSaleProductOfferStatusResponse, offer, operation)

struct AllegroOfferImageUploadResponse {
  // Parsed into a time with its offset, so it can be compared with the clock, unlike `startedAt`
  // of the operation status, which stays text.
  Present<OffsetDateTime> expiresAt;
  // The same type as an entry of an offer's `images`, so the text can be put in that list without
  // conversion.
  Present<std::string> location;
  friend bool operator==(const AllegroOfferImageUploadResponse&, const AllegroOfferImageUploadResponse&) = default;
};
JSON_RECORD(AllegroOfferImageUploadResponse, expiresAt, location)

// The review state of one proposed part of a catalogue product change.
#define VESTRANO_ALLEGRO_PROPOSAL_PART(Name)                          \
  struct Name {                                                       \
    Present<std::string> current;                                     \
    Present<std::string> proposal;                                    \
    Present<std::string> reason;                                      \
    Present<AllegroProposalResolutionType> resolutionType;            \
    friend bool operator==(const Name&, const Name&) = default;       \
  };                                                                  \
  JSON_RECORD(Name, current, proposal, reason, resolutionType)

VESTRANO_ALLEGRO_PROPOSAL_PART(AllegroProductImageProposal)
VESTRANO_ALLEGRO_PROPOSAL_PART(AllegroProductNameProposal)
VESTRANO_ALLEGRO_PROPOSAL_PART(AllegroProductCategoryProposal)

// --- After-sales conditions -------------------------------------------------

struct AllegroRestrictionCause {
  Present<AllegroRestrictionCauseName> name;
  // Optional free text beside the enumerated `name`. Branch on `name`, since nothing here fixes
  // the wording of the description.
  Present<std::string> description;
  friend bool operator==(const AllegroRestrictionCause&, const AllegroRestrictionCause&) = default;
};
JSON_RECORD(AllegroRestrictionCause, name, description)

struct AllegroReturnPolicyAvailability {
  // A required member with a starting value: a record built in code offers the full range until it
  // is set otherwise. A restricted range is normally set together with `restrictionCause`, but the
  // record does not enforce that.
  AllegroReturnPolicyAvailabilityRange range = AllegroReturnPolicyAvailabilityRange::Full;
  json::Tri<AllegroRestrictionCause> restrictionCause;
  friend bool operator==(const AllegroReturnPolicyAvailability&, const AllegroReturnPolicyAvailability&) = default;
};
// The cause stands last and is nullable, so an array holding just the range is a valid short form.
JSON_RECORD_NULLABLE_TAIL(AllegroReturnPolicyAvailability, range, restrictionCause)

struct AllegroReturnPolicyReturnCost {
  // Optional inside a record that is itself optional in the return policy, so a policy can lack
  // the cost altogether or have an empty one. Both mean that the payer is unknown.
  Present<AllegroReturnPolicyReturnCostCoveredBy> coveredBy;
  friend bool operator==(const AllegroReturnPolicyReturnCost&, const AllegroReturnPolicyReturnCost&) = default;
};
JSON_RECORD(AllegroReturnPolicyReturnCost, coveredBy)

struct AllegroReturnPolicyAddress {
  // All five parts are required, so there is no half-filled address: either the policy has a
  // complete one or its `address` is missing. Parts left unset in code are empty texts and would
  // be written as such.
  std::string name;
  std::string street;
  std::string postCode;
  std::string city;
  std::string countryCode;
  friend bool operator==(const AllegroReturnPolicyAddress&, const AllegroReturnPolicyAddress&) = default;
};
JSON_RECORD(AllegroReturnPolicyAddress, name, street, postCode, city, countryCode)

struct AllegroReturnPolicyContactV1 {
  json::Tri<std::string> phoneNumber;
  json::Tri<std::string> email;
  friend bool operator==(const AllegroReturnPolicyContactV1&, const AllegroReturnPolicyContactV1&) = default;
};
// Both members are nullable, so the array form can shrink to no values at all. A contact with
// neither phone number nor email is therefore a valid record.
JSON_RECORD_NULLABLE_TAIL(AllegroReturnPolicyContactV1, phoneNumber, email)

struct AllegroReturnPolicyOptions {
  // These five flags are plain, so they have no missing state and are always written; a record
  // built in code starts with all of them false. The flags of a category's options can be missing
  // instead.
  bool cashOnDeliveryNotAllowed = false;
  bool freeAccessoriesReturnRequired = false;
  bool refundLoweredByReceivedDiscount = false;
  bool businessReturnAllowed = false;
  bool collectBySellerOnly = false;
  friend bool operator==(const AllegroReturnPolicyOptions&, const AllegroReturnPolicyOptions&) = default;
};
JSON_RECORD(AllegroReturnPolicyOptions, cashOnDeliveryNotAllowed, freeAccessoriesReturnRequired,
            refundLoweredByReceivedDiscount, businessReturnAllowed, collectBySellerOnly)

struct AllegroReturnPolicyResponseV1 {
  // A Uuid like the id of AllegroReturnPolicy, so a policy picked from the seller's list can be
  // referenced from an offer without converting the id.
  Uuid id;
  bool isFulfillment = false;
  AllegroSeller seller;
  std::string name;
  // Held as a plain member, so every policy states an availability. The optional parts start
  // further down, and only `withdrawalPeriod` among this policy's own members tells null from
  // missing.
  AllegroReturnPolicyAvailability availability;
  // Kept as the text that came. Nothing here turns it into a number of days, so code that needs a
  // deadline has to parse it and to handle both null and missing first.
  json::Tri<std::string> withdrawalPeriod;
  Present<AllegroReturnPolicyReturnCost> returnCost;
  Present<AllegroReturnPolicyAddress> address;
  Present<AllegroReturnPolicyContactV1> contact;
  Present<AllegroReturnPolicyOptions> options;
  friend bool operator==(const AllegroReturnPolicyResponseV1&, const AllegroReturnPolicyResponseV1&) = default;
};
JSON_RECORD_NULLABLE_TAIL(AllegroReturnPolicyResponseV1, id, isFulfillment, seller, name, availability, withdrawalPeriod,
            returnCost, address, contact, options)

struct AllegroReturnPoliciesListReturnPolicyV1 {
  // Sent next to the list and not derived from it. Nothing here checks that it equals the number
  // of policies, so loop over the list rather than up to the count.
  Present<std::int32_t> count;
  // The list record has no operator==, while the policies in it do. To find out whether the
  // seller's conditions changed, compare this member and not the reply as a whole.
  Present<std::vector<AllegroReturnPolicyResponseV1>> returnPolicies;
};
JSON_RECORD(AllegroReturnPoliciesListReturnPolicyV1, count, returnPolicies)

// A warranty or implied warranty of the seller's list; the id is plain text.
#define VESTRANO_ALLEGRO_ID_NAME_RECORD(Name)                   \
  struct Name {                                                 \
    Present<std::string> id;                                    \
    Present<std::string> name;                                  \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  JSON_RECORD(Name, id, name)

VESTRANO_ALLEGRO_ID_NAME_RECORD(AllegroWarrantyBasic)
VESTRANO_ALLEGRO_ID_NAME_RECORD(AllegroImpliedWarrantyBasic)

struct AllegroWarrantiesListWarrantyBasic {
  Present<std::int32_t> count;
  // The ids in this list are plain text, but an offer refers to a warranty by Uuid. The chosen id
  // has to be parsed as a UUID before it goes into AllegroWarranty, and a text that is not one
  // cannot be used there.
  Present<std::vector<AllegroWarrantyBasic>> warranties;
};
JSON_RECORD(AllegroWarrantiesListWarrantyBasic, count, warranties)

struct AllegroImpliedWarrantiesListImpliedWarrantyBasic {
  Present<std::int32_t> count;
  // As with the warranties, the ids are text and need parsing before an AllegroImpliedWarranty can
  // hold them. The element types differ, so entries of one list cannot slip into the other.
  Present<std::vector<AllegroImpliedWarrantyBasic>> impliedWarranties;
};
JSON_RECORD(AllegroImpliedWarrantiesListImpliedWarrantyBasic, count, impliedWarranties)

// The conditions an offer points to, each by a UUID.
#define VESTRANO_ALLEGRO_UUID_REFERENCE(Name)                   \
  struct Name {                                                 \
    Present<Uuid> id;                                           \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  JSON_RECORD(Name, id)

VESTRANO_ALLEGRO_UUID_REFERENCE(AllegroImpliedWarranty)
VESTRANO_ALLEGRO_UUID_REFERENCE(AllegroReturnPolicy)
VESTRANO_ALLEGRO_UUID_REFERENCE(AllegroWarranty)

struct AllegroAfterSalesServices {
  // The three references have the same shape but are distinct types, so the compiler catches a
  // warranty id put where the return policy belongs.
  Present<AllegroImpliedWarranty> impliedWarranty;
  Present<AllegroReturnPolicy> returnPolicy;
  Present<AllegroWarranty> warranty;
  friend bool operator==(const AllegroAfterSalesServices&, const AllegroAfterSalesServices&) = default;
};
JSON_RECORD(AllegroAfterSalesServices, impliedWarranty, returnPolicy, warranty)

struct AllegroAfterSalesServicesProductOfferRequest {
  // The request has its own type for each of the three conditions, so an AllegroAfterSalesServices
  // that was read cannot be assigned as a whole. Each condition is converted on its own, and a
  // missing one should stay missing.
  Present<AllegroAfterSalesServicesProductOfferRequestImpliedWarranty> impliedWarranty;
  Present<AllegroAfterSalesServicesProductOfferRequestReturnPolicy> returnPolicy;
  Present<AllegroAfterSalesServicesProductOfferRequestWarranty> warranty;
  friend bool operator==(const AllegroAfterSalesServicesProductOfferRequest&,
                         const AllegroAfterSalesServicesProductOfferRequest&) = default;
};
JSON_RECORD(AllegroAfterSalesServicesProductOfferRequest, impliedWarranty, returnPolicy, warranty)

// --- Tax settings -----------------------------------------------------------

struct AllegroTaxLabelValue {
  // Subjects and exemptions are both aliases of this struct, so they are one and the same type.
  // The compiler does not notice when the two are swapped, and no function can be overloaded on
  // them.
  Present<std::string> label;
  Present<std::string> value;
  friend bool operator==(const AllegroTaxLabelValue&, const AllegroTaxLabelValue&) = default;
};
JSON_RECORD(AllegroTaxLabelValue, label, value)
using AllegroTaxSubject = AllegroTaxLabelValue;
using AllegroTaxExemption = AllegroTaxLabelValue;

// Kept apart from AllegroTaxLabelValue because a rate has one more member. It tells whether
// choosing the rate also calls for an exemption, and it can be missing.
struct AllegroTaxRateValue {
  Present<std::string> label;
  Present<std::string> value;
  Present<bool> exemptionRequired;
  friend bool operator==(const AllegroTaxRateValue&, const AllegroTaxRateValue&) = default;
};
JSON_RECORD(AllegroTaxRateValue, label, value, exemptionRequired)

struct AllegroTaxRate {
  Present<std::string> countryCode;
  // Grouped by country, whereas an offer keeps a flat list. A category entry for "PL" with the
  // values "23.00" and "8.00" offers two choices, and picking the first gives the offer the entry
  // {"rate":"23.00","countryCode":"PL"}.
  Present<std::vector<AllegroTaxRateValue>> values;
  friend bool operator==(const AllegroTaxRate&, const AllegroTaxRate&) = default;
};
JSON_RECORD(AllegroTaxRate, countryCode, values)

// What a category allows.
struct AllegroCategoryTaxSettings {
  // These are the choices a category offers, as pairs of label and value. The tax settings of an
  // offer hold just one text for the subject and one for the exemption, so the label is not
  // carried along.
  Present<std::vector<AllegroTaxSubject>> subjects;
  Present<std::vector<AllegroTaxRate>> rates;
  Present<std::vector<AllegroTaxExemption>> exemptions;
  friend bool operator==(const AllegroCategoryTaxSettings&, const AllegroCategoryTaxSettings&) = default;
};
JSON_RECORD(AllegroCategoryTaxSettings, subjects, rates, exemptions)

struct AllegroOfferTaxRate {
  // Text and not a number, so "8.00" keeps both decimals. Comparisons are by text as well: "8.00"
  // and "8" are different rates to operator==.
  Present<std::string> rate;
  Present<std::string> countryCode;
  friend bool operator==(const AllegroOfferTaxRate&, const AllegroOfferTaxRate&) = default;
};
JSON_RECORD(AllegroOfferTaxRate, rate, countryCode)

// The tax settings of one offer; `rates` is required and always written.
struct AllegroOfferTaxSettings {
  // Having no missing state, it goes out as [] when nothing was set. In the offer records these
  // settings are nullable as a whole, so missing, null and {"rates":[]} are three separate things
  // to send.
  std::vector<AllegroOfferTaxRate> rates;
  Present<std::string> subject;
  Present<std::string> exemption;
  friend bool operator==(const AllegroOfferTaxSettings&, const AllegroOfferTaxSettings&) = default;
};
JSON_RECORD(AllegroOfferTaxSettings, rates, subject, exemption)

// --- Shipping rates ---------------------------------------------------------

struct AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInnerFeatures {
  // Either flag can be missing, and so can the whole `features` record. A caller that filters the
  // rates by these flags needs a default for both levels.
  Present<bool> managedByAllegro;
  Present<bool> isFulfillment;
};
JSON_RECORD(AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInnerFeatures, managedByAllegro,
            isFulfillment)

VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInnerMarketplacesInner)
VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroShippingRates)

struct AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInner {
  // This text is what an offer points to. The reply's delivery holds it in an id record, and the
  // request bodies hold it as raw JSON.
  Present<std::string> id;
  Present<std::string> name;
  Present<AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInnerFeatures> features;
  Present<std::vector<AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInnerMarketplacesInner>>
      marketplaces;
};
JSON_RECORD(AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInner, id, name, features, marketplaces)

struct AllegroGetListOfShippingRatestUsingGet200Response {
  // Neither this reply nor its rows, nor their features, have an operator==, so two lists of
  // shipping rates are compared by their members, such as the ids and names.
  Present<std::vector<AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInner>> shippingRates;
};
JSON_RECORD(AllegroGetListOfShippingRatestUsingGet200Response, shippingRates)

// --- Delivery, discounts, compatibility -------------------------------------

struct AllegroDeliveryProductOfferResponse {
  Present<std::string> handlingTime;
  // An id record in the reply but raw JSON in the request deliveries. Building a body from a reply
  // means making the JSON object, for example {"id":"abc"}, and passing null on as null.
  json::Tri<AllegroJustId> shippingRates;
  json::Tri<std::string> additionalInfo;
  // Nullable here and in `additionalInfo`, but merely optional in the request deliveries, which
  // have no separate null state for either. A null that was read has to be mapped on purpose when
  // a body is built.
  json::Tri<OffsetDateTime> shipmentDate;
  friend bool operator==(const AllegroDeliveryProductOfferResponse&,
                         const AllegroDeliveryProductOfferResponse&) = default;
};
// Three nullable members follow `handlingTime`, so the array form can hold between one and four
// values.
JSON_RECORD_NULLABLE_TAIL(AllegroDeliveryProductOfferResponse, handlingTime, shippingRates, additionalInfo, shipmentDate)

// The delivery of the create and patch bodies; `shippingRates` is any JSON
// value, written back unchanged.
#define VESTRANO_ALLEGRO_REQUEST_DELIVERY(Name)                 \
  struct Name {                                                 \
    Present<std::string> handlingTime;                          \
    json::Tri<nlohmann::json> shippingRates;                    \
    Present<std::string> additionalInfo;                        \
    Present<OffsetDateTime> shipmentDate;                       \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  JSON_RECORD_NULLABLE_TAIL(Name, handlingTime, shippingRates, additionalInfo, shipmentDate)

VESTRANO_ALLEGRO_REQUEST_DELIVERY(AllegroSaleProductOfferRequestV1AllOfDelivery)
VESTRANO_ALLEGRO_REQUEST_DELIVERY(AllegroSaleProductOfferPatchRequestV1AllOfDelivery)

struct AllegroDiscountsProductOfferResponse {
  // Nullable in the reply, where null differs from a missing list.
  // AllegroDiscountsProductOfferRequest makes it optional without a separate null state, and its
  // entry carries a name beside the id.
  json::Tri<AllegroJustId> wholesalePriceList;
  friend bool operator==(const AllegroDiscountsProductOfferResponse&,
                         const AllegroDiscountsProductOfferResponse&) = default;
};
// The only member is nullable, so the array form may be empty.
JSON_RECORD_NULLABLE_TAIL(AllegroDiscountsProductOfferResponse, wholesalePriceList)

VESTRANO_ALLEGRO_ID_NAME_RECORD(AllegroDiscountsProductOfferRequestWholesalePriceList)

struct AllegroDiscountsProductOfferRequest {
  // Takes an id and a name, both optional. The reply's AllegroJustId has to be converted into this
  // type, since the two records are unrelated to the compiler.
  Present<AllegroDiscountsProductOfferRequestWholesalePriceList> wholesalePriceList;
  friend bool operator==(const AllegroDiscountsProductOfferRequest&,
                         const AllegroDiscountsProductOfferRequest&) = default;
};
JSON_RECORD(AllegroDiscountsProductOfferRequest, wholesalePriceList)

// `items` is required and always written.
struct AllegroCompatibilityListManualRequest {
  // The reply keeps its compatibility list as raw JSON, so a list that was read has to be turned
  // into these items before it can be sent. An empty vector is written as {"items":[]}, which
  // differs from leaving out `compatibilityList` in the body.
  std::vector<AllegroCompatibilityListItem> items;
  friend bool operator==(const AllegroCompatibilityListManualRequest&,
                         const AllegroCompatibilityListManualRequest&) = default;
};
JSON_RECORD(AllegroCompatibilityListManualRequest, items)

VESTRANO_ALLEGRO_ID_NAME_RECORD(AllegroProductsCategoryPath)

struct AllegroProductSimilarCategoryWithPath {
  Present<std::string> id;
  // The order of the entries is the path, so keep the vector as it came; sorting it by id or name
  // would break the route through the tree.
  Present<std::vector<AllegroProductsCategoryPath>> path;
  friend bool operator==(const AllegroProductSimilarCategoryWithPath&,
                         const AllegroProductSimilarCategoryWithPath&) = default;
};
JSON_RECORD(AllegroProductSimilarCategoryWithPath, id, path)

struct AllegroProductCategoryWithPath {
  Present<std::string> id;
  Present<std::vector<AllegroProductsCategoryPath>> path;
  // Goes one level deep: a similar category has its own id and path but no `similar` of its own,
  // so reading the list needs no recursion.
  Present<std::vector<AllegroProductSimilarCategoryWithPath>> similar;
  friend bool operator==(const AllegroProductCategoryWithPath&, const AllegroProductCategoryWithPath&) = default;
};
JSON_RECORD(AllegroProductCategoryWithPath, id, path, similar)

// A catalogue product's AI co-created content; `paths` is required.
struct AllegroProductAiCoCreatedContent {
  Present<std::vector<AllegroAiCoCreatedImage>> images;
  // Required while `images` is optional, the reverse of what the name of the record suggests. A
  // record without any images is still written with its paths, as {"paths":[]} when there are
  // none.
  std::vector<std::string> paths;
  friend bool operator==(const AllegroProductAiCoCreatedContent&, const AllegroProductAiCoCreatedContent&) = default;
};
JSON_RECORD(AllegroProductAiCoCreatedContent, images, paths)

// --- Product set of the create and patch bodies -----------------------------

struct AllegroProductSetElementResponsiblePersonRequestResponsiblePerson {
  // Both members are optional and nothing here demands one of them, so an empty record is valid.
  // Code that builds a body should make sure that it names the person by id or by name.
  Present<std::string> id;
  Present<std::string> name;
  friend bool operator==(const AllegroProductSetElementResponsiblePersonRequestResponsiblePerson&,
                         const AllegroProductSetElementResponsiblePersonRequestResponsiblePerson&) = default;
};
JSON_RECORD(AllegroProductSetElementResponsiblePersonRequestResponsiblePerson, id, name)

// The request composition has no `mode`.
struct AllegroProductSetElementCompositionRequestComposition {
  // Filled from a read composition by `allegro_request_composition`. Since the composition itself
  // is nullable in the product set, missing, null, {} and {"components":[]} are four distinct
  // states.
  Present<std::vector<AllegroComponent>> components;
  friend bool operator==(const AllegroProductSetElementCompositionRequestComposition&,
                         const AllegroProductSetElementCompositionRequestComposition&) = default;
};
JSON_RECORD(AllegroProductSetElementCompositionRequestComposition, components)

#define VESTRANO_ALLEGRO_REQUEST_PRODUCT_SET(Name)                                             \
  struct Name {                                                                                \
    Present<AllegroProductOffer> product;                                                      \
    Present<AllegroProductSetElementQuantityQuantity> quantity;                                \
    Present<AllegroProductSetElementResponsiblePersonRequestResponsiblePerson> responsiblePerson; \
    Present<AllegroProductSetElementResponsibleProducerRequest> responsibleProducer;           \
    Present<AllegroProductSetElementSafetyInformationRequestSafetyInformation> safetyInformation; \
    json::Tri<bool> marketedBeforeGPSRObligation;                                              \
    Present<std::vector<AllegroProductDeposit>> deposits;                                      \
    json::Tri<AllegroProductSetElementCompositionRequestComposition> composition;              \
    friend bool operator==(const Name&, const Name&) = default;                                \
  };                                                                                           \
  JSON_RECORD_NULLABLE_TAIL(Name, product, quantity, responsiblePerson, responsibleProducer, safetyInformation, \
              marketedBeforeGPSRObligation, deposits, composition)

VESTRANO_ALLEGRO_REQUEST_PRODUCT_SET(AllegroSaleProductOfferRequestV1AllOfProductSet)
VESTRANO_ALLEGRO_REQUEST_PRODUCT_SET(AllegroSaleProductOfferPatchRequestV1AllOfProductSet)

// The request composition of an element read from Allegro: missing stays
// missing, null stays null, a value keeps its components (not its mode).
json::Tri<AllegroProductSetElementCompositionRequestComposition> allegro_request_composition(
    const json::Tri<AllegroProductSetElementCompositionResponseComposition>& read);

// --- Product-offer reply ----------------------------------------------------

// Allegro's complete view of one product offer (GET /sale/product-offers/{id}).
struct AllegroSaleProductOfferResponseV1 {
  // From here to `messageToSellerSettings` the members have the very types of the create and patch
  // bodies, so they can be copied unchanged with their missing and null states. The same holds for
  // `name`, `attachments`, `b2b`, `language` and `aiCoCreatedContent`.
  Present<AllegroPayments> payments;
  Present<AllegroSellingMode> sellingMode;
  Present<AllegroLocation> location;
  Present<std::vector<std::string>> images;
  Present<AllegroStandardizedDescription> description;
  Present<AllegroExternalId> external;
  json::Tri<AllegroSizeTable> sizeTable;
  json::Tri<AllegroOfferTaxSettings> taxSettings;
  json::Tri<AllegroMessageToSellerSettings> messageToSellerSettings;
  // The elements have a reply type of their own, so each is converted before it goes into a body.
  // For its composition use `allegro_request_composition`, which keeps missing and null apart and
  // leaves out the mode.
  Present<std::vector<AllegroSaleProductOfferResponseV1AllOfProductSet>> productSet;
  // The request bodies have no member for it. When an offer's data is kept as a patch body, the id
  // has to be kept beside it, or the link to the offer is lost.
  Present<std::string> id;
  Present<std::string> name;
  // A typed id here but raw JSON in the bodies, so a category such as 257 has to be built into
  // {"id":"257"} when a body is made from the reply.
  Present<AllegroOfferCategory> category;
  Present<std::vector<AllegroProductOfferAttachmentInner>> attachments;
  // Nullable here but optional without a null state in the bodies, which also use another type.
  // `additionalServices` below is in the same position. Decide what null becomes instead of
  // copying.
  json::Tri<AllegroProductOfferFundraisingCampaignResponse> fundraisingCampaign;
  json::Tri<AllegroProductOfferAdditionalServicesResponse> additionalServices;
  Present<AllegroDeliveryProductOfferResponse> delivery;
  Present<AllegroSaleProductOfferPublicationResponse> publication;
  // Keyed by marketplace, so each appears once. The map sorts its keys: "allegro-sk" followed by
  // "allegro-cz" is written with "allegro-cz" first. Order therefore plays no part in comparisons,
  // unlike in the vectors of this record.
  Present<std::map<std::string, AllegroAdditionalMarketplacesResponseValue>> additionalMarketplaces;
  Present<AllegroB2b> b2b;
  json::Tri<nlohmann::json> compatibilityList;  // kept as it came
  Present<std::string> language;
  // Holds its own errors and warnings, of other types than the `warnings` of the reply below.
  // Showing everything that Allegro objects to means reading both places.
  Present<AllegroValidation> validation;
  Present<std::vector<AllegroError>> warnings;
  // Nullable in the reply, while both bodies hold it as an optional record of another type. A null
  // here has no direct counterpart there.
  json::Tri<AllegroAfterSalesServices> afterSalesServices;
  Present<AllegroDiscountsProductOfferResponse> discounts;
  // Null and missing are told apart when reading, but a patch body can only hold a stock or leave
  // it out. Check that there is a value before taking `available` from it.
  json::Tri<AllegroStock> stock;
  Present<std::vector<AllegroParameterProductOfferResponse>> parameters;
  // An id record, whereas the contact of the bodies also has a name and no null state. Only the id
  // can be filled from here.
  json::Tri<AllegroContact> contact;
  // Set by Allegro, so neither body has a member for this time or for `updatedAt`. Leave both out
  // when deciding whether an offer's editable data has changed.
  Present<OffsetDateTime> createdAt;
  Present<OffsetDateTime> updatedAt;
  Present<AllegroAiCoCreatedContent> aiCoCreatedContent;
  friend bool operator==(const AllegroSaleProductOfferResponseV1&, const AllegroSaleProductOfferResponseV1&) = default;
};
// Names thirty-two members, in the order of the struct, and that order is also the array form. A
// new member has to go to the same place in both lists, and inserting one in the middle shifts the
// positions of everything after it.
JSON_RECORD_NULLABLE_TAIL(AllegroSaleProductOfferResponseV1, payments, sellingMode, location, images, description, external,
            sizeTable, taxSettings, messageToSellerSettings, productSet, id, name, category, attachments,
            fundraisingCampaign, additionalServices, delivery, publication, additionalMarketplaces, b2b,
            compatibilityList, language, validation, warnings, afterSalesServices, discounts, stock, parameters,
            contact, createdAt, updatedAt, aiCoCreatedContent)

// --- Create and patch bodies ------------------------------------------------

struct AllegroSaleProductOfferPublicationRequest {
  // The request takes only the first four members of the reply's publication, with the same types,
  // so those four can be copied as they are.
  json::Tri<std::string> duration;
  // The offset is written back with the time, so a start chosen in local time reaches Allegro as
  // that local time with its offset.
  Present<OffsetDateTime> startingAt;
  Present<AllegroOfferPublicationStatus> status;
  Present<bool> republish;
  friend bool operator==(const AllegroSaleProductOfferPublicationRequest&,
                         const AllegroSaleProductOfferPublicationRequest&) = default;
};
JSON_RECORD_NULLABLE_TAIL(AllegroSaleProductOfferPublicationRequest, duration, startingAt, status, republish)

VESTRANO_ALLEGRO_ID_NAME_RECORD(AllegroSaleProductOfferRequestBaseAllOfContact)
VESTRANO_ALLEGRO_ID_NAME_RECORD(AllegroProductOfferAdditionalServicesRequest)

struct AllegroSaleProductOffersRequestStock {
  // Both members may be missing, so {"available":5} is a valid stock. In the create body a stock
  // with neither member set is still written, as {}.
  Present<std::int32_t> available;
  Present<AllegroStockUnit> unit;
  friend bool operator==(const AllegroSaleProductOffersRequestStock&,
                         const AllegroSaleProductOffersRequestStock&) = default;
};
JSON_RECORD(AllegroSaleProductOffersRequestStock, available, unit)

struct AllegroAdditionalMarketplacesRequestValueSellingMode {
  // Uses AllegroPrice, while the selling mode in the reply for a marketplace holds an
  // AllegroBuyNowPrice. The amount has to be moved across by its members.
  Present<AllegroPrice> price;
  friend bool operator==(const AllegroAdditionalMarketplacesRequestValueSellingMode&,
                         const AllegroAdditionalMarketplacesRequestValueSellingMode&) = default;
};
JSON_RECORD(AllegroAdditionalMarketplacesRequestValueSellingMode, price)

struct AllegroAdditionalMarketplacesRequestValue {
  // A request can set only the selling price for a further marketplace. The publication state, the
  // refusal reasons and the format seen in the reply have no place here.
  Present<AllegroAdditionalMarketplacesRequestValueSellingMode> sellingMode;
  friend bool operator==(const AllegroAdditionalMarketplacesRequestValue&,
                         const AllegroAdditionalMarketplacesRequestValue&) = default;
};
JSON_RECORD(AllegroAdditionalMarketplacesRequestValue, sellingMode)

using AllegroAdditionalMarketplacesRequest = std::map<std::string, AllegroAdditionalMarketplacesRequestValue>;

// The members both bodies share, up to `additionalServices`.
#define VESTRANO_ALLEGRO_OFFER_BODY_HEAD(Delivery, ProductSet)                         \
  Present<nlohmann::json> category; /* kept as it came */                               \
  Present<std::string> name;                                                            \
  Present<std::vector<AllegroParameterProductOfferRequest>> parameters;                 \
  Present<AllegroSaleProductOfferPublicationRequest> publication;                       \
  Present<Delivery> delivery;                                                           \
  Present<AllegroAfterSalesServicesProductOfferRequest> afterSalesServices;             \
  json::Tri<AllegroSizeTable> sizeTable;                                                \
  Present<AllegroSaleProductOfferRequestBaseAllOfContact> contact;                      \
  Present<AllegroDiscountsProductOfferRequest> discounts;                               \
  Present<AllegroPayments> payments;                                                    \
  Present<AllegroSellingMode> sellingMode;                                              \
  Present<AllegroLocation> location;                                                    \
  Present<std::vector<std::string>> images;                                             \
  Present<AllegroStandardizedDescription> description;                                  \
  Present<AllegroExternalId> external;                                                  \
  json::Tri<AllegroOfferTaxSettings> taxSettings;                                       \
  json::Tri<AllegroMessageToSellerSettings> messageToSellerSettings;                    \
  Present<std::vector<ProductSet>> productSet;                                          \
  Present<AllegroB2b> b2b;                                                              \
  Present<std::vector<AllegroProductOfferAttachmentInner>> attachments;                 \
  Present<AllegroProductOfferFundraisingCampaignRequest> fundraisingCampaign;           \
  Present<AllegroProductOfferAdditionalServicesRequest> additionalServices;
// Has to name the members of VESTRANO_ALLEGRO_OFFER_BODY_HEAD in the same order, twenty-two in
// all. There is no comma at the end, because the user of the macro writes it before its own
// members. The preprocessor expands the list into separate names, so each record line ends up with
// twenty-seven.
#define VESTRANO_ALLEGRO_OFFER_BODY_HEAD_KEYS                                                                 \
  category, name, parameters, publication, delivery, afterSalesServices, sizeTable, contact, discounts,       \
      payments, sellingMode, location, images, description, external, taxSettings, messageToSellerSettings,   \
      productSet, b2b, attachments, fundraisingCampaign, additionalServices

// The patch body, and the form in which an offer's editable data is kept.
struct AllegroSaleProductOfferPatchRequestV1 {
  // No semicolon follows, since the macro ends its last member with one. The two arguments are the
  // delivery and product-set types of this body; those of the create body have the same members
  // but are different types, so neither converts into the other by assignment.
  VESTRANO_ALLEGRO_OFFER_BODY_HEAD(AllegroSaleProductOfferPatchRequestV1AllOfDelivery,
                                   AllegroSaleProductOfferPatchRequestV1AllOfProductSet)
  Present<AllegroCompatibilityListManualRequest> compatibilityList;
  // Optional here and required in the create body: a patch can leave the stock out of what it
  // sends. When a create body is built from kept patch data, a missing stock becomes a default
  // one, written as {}.
  Present<AllegroSaleProductOffersRequestStock> stock;
  // A map from marketplace to price settings. A missing map and an empty one differ: the first is
  // not written, the second goes out as {}.
  Present<AllegroAdditionalMarketplacesRequest> additionalMarketplaces;
  Present<std::string> language;
  Present<AllegroAiCoCreatedContent> aiCoCreatedContent;
  friend bool operator==(const AllegroSaleProductOfferPatchRequestV1&,
                         const AllegroSaleProductOfferPatchRequestV1&) = default;
};
// The five members after the shared ones stand in another order than in the create body: the
// twenty-third is `compatibilityList` here and `stock` there. Array forms of the two bodies
// therefore cannot be exchanged, while object forms go by key.
JSON_RECORD(AllegroSaleProductOfferPatchRequestV1, VESTRANO_ALLEGRO_OFFER_BODY_HEAD_KEYS, compatibilityList, stock,
            additionalMarketplaces, language, aiCoCreatedContent)

// The create body; `stock` is always written ({} when empty).
struct AllegroSaleProductOfferRequestV1 {
  // The shared members come first in both bodies, so a member that both need is added once to this
  // macro and once to its key list. A member that only one body needs belongs below, in that
  // struct.
  VESTRANO_ALLEGRO_OFFER_BODY_HEAD(AllegroSaleProductOfferRequestV1AllOfDelivery,
                                   AllegroSaleProductOfferRequestV1AllOfProductSet)
  AllegroSaleProductOffersRequestStock stock;
  Present<AllegroAdditionalMarketplacesRequest> additionalMarketplaces;
  // Follows the stock and the marketplaces here, but precedes both in the patch body. When copying
  // from one to the other, go by member name and not by position.
  Present<AllegroCompatibilityListManualRequest> compatibilityList;
  Present<std::string> language;
  Present<AllegroAiCoCreatedContent> aiCoCreatedContent;
  friend bool operator==(const AllegroSaleProductOfferRequestV1&, const AllegroSaleProductOfferRequestV1&) = default;
};
JSON_RECORD(AllegroSaleProductOfferRequestV1, VESTRANO_ALLEGRO_OFFER_BODY_HEAD_KEYS, stock, additionalMarketplaces,
            compatibilityList, language, aiCoCreatedContent)

// --- Offer listing (GET /sale/offers) ---------------------------------------

struct AllegroOfferListingDtoV1SellingMode {
  Present<AllegroSellingModeFormat> format;
  Present<AllegroBuyNowPrice> price;
  // The listing has this extra member in the middle and holds the last two prices as optional, not
  // nullable. It is therefore a separate type from AllegroSellingMode, and its array form has
  // other positions.
  Present<AllegroPriceAutomation> priceAutomation;
  Present<AllegroMinimalPrice> minimalPrice;
  Present<AllegroStartingPrice> startingPrice;
};
JSON_RECORD(AllegroOfferListingDtoV1SellingMode, format, price, priceAutomation, minimalPrice, startingPrice)

struct AllegroOfferListingDtoV1SaleInfo {
  Present<AllegroCurrentPrice> currentPrice;
  // Absent and zero differ: zero bidders is a known fact, a missing number is not. The same goes
  // for the other counters of a listing row.
  Present<std::int32_t> biddersCount;
};
JSON_RECORD(AllegroOfferListingDtoV1SaleInfo, currentPrice, biddersCount)

struct AllegroOfferListingDtoV1Stock {
  // Thirty-two bits, so the largest amount that fits is 2147483647. Add up many rows in a wider
  // type, or the sum can overflow.
  Present<std::int32_t> available;
  Present<std::int32_t> sold;
};
JSON_RECORD(AllegroOfferListingDtoV1Stock, available, sold)

struct AllegroOfferListingDtoV1Stats {
  Present<std::int32_t> watchersCount;
  Present<std::int32_t> visitsCount;
};
JSON_RECORD(AllegroOfferListingDtoV1Stats, watchersCount, visitsCount)

struct AllegroOfferListingDtoV1PublicationMarketplaces {
  // Refers to marketplaces by AllegroMarketplaceReference, where the full offer reply uses
  // AllegroJustId. Code that handles both sources has to convert one of them.
  Present<AllegroMarketplaceReference> base;
  Present<std::vector<AllegroMarketplaceReference>> additional;
};
JSON_RECORD(AllegroOfferListingDtoV1PublicationMarketplaces, base, additional)

// The dates stay text as sent.
struct AllegroOfferListingDtoV1Publication {
  Present<AllegroOfferPublicationStatus> status;
  // Do not order these times by comparing the texts. "10:00+02:00" sorts after "09:00Z", yet it is
  // the earlier one, since it equals 08:00Z; parse both first.
  Present<std::string> startingAt;
  Present<std::string> startedAt;
  Present<std::string> endingAt;
  Present<std::string> endedAt;
  Present<AllegroOfferListingDtoV1PublicationMarketplaces> marketplaces;
};
JSON_RECORD(AllegroOfferListingDtoV1Publication, status, startingAt, startedAt, endingAt, endedAt, marketplaces)

struct AllegroOfferListingDtoV1Delivery {
  Present<AllegroShippingRates> shippingRates;
};
JSON_RECORD(AllegroOfferListingDtoV1Delivery, shippingRates)

struct AllegroOfferListingDtoV1B2b {
  Present<bool> buyableOnlyByBusiness;
};
JSON_RECORD(AllegroOfferListingDtoV1B2b, buyableOnlyByBusiness)

struct AllegroOfferListingDtoV1AdditionalMarketplacePublication {
  // The listing gives only the state. The reasons for a refusal are in the
  // `additionalMarketplaces` of the full product-offer reply, so explaining one means reading the
  // offer itself.
  Present<AllegroMarketplacePublicationState> state;
};
JSON_RECORD(AllegroOfferListingDtoV1AdditionalMarketplacePublication, state)

struct AllegroOfferListingDtoV1AdditionalMarketplaceSellingMode {
  Present<AllegroBuyNowPrice> price;
  Present<AllegroPriceAutomation> priceAutomation;
};
JSON_RECORD(AllegroOfferListingDtoV1AdditionalMarketplaceSellingMode, price, priceAutomation)

struct AllegroOfferListingDtoV1AdditionalMarketplaceStock {
  // Carries no available amount for the marketplace; the listing row's own `stock` is the one that
  // has it.
  Present<std::int32_t> sold;
};
JSON_RECORD(AllegroOfferListingDtoV1AdditionalMarketplaceStock, sold)

// Its array form may leave values off at the end.
struct AllegroOfferListingDtoV1AdditionalMarketplace {
  Present<AllegroOfferListingDtoV1AdditionalMarketplacePublication> publication;
  Present<AllegroOfferListingDtoV1AdditionalMarketplaceSellingMode> sellingMode;
  Present<AllegroOfferListingDtoV1Stats> stats;
  Present<AllegroOfferListingDtoV1AdditionalMarketplaceStock> stock;
};
// All four members are optional but not nullable, so this needs its own record line instead of the
// nullable-tail one. An array with just the publication is accepted, and the other three are then
// missing. Only values at the end can be left out, as position decides the member.
JSON_RECORD_SHORT_ARRAY(AllegroOfferListingDtoV1AdditionalMarketplace, publication, sellingMode, stats, stock)

// One row of the seller's offer list.
struct AllegroOfferListingDto {
  // Optional even though a row is of little use without it. Skip or report a row that has no id
  // before using it as a key.
  Present<std::string> id;
  Present<std::string> name;
  Present<AllegroOfferCategory> category;
  Present<AllegroImageUrl> primaryImage;
  Present<AllegroOfferListingDtoV1SellingMode> sellingMode;
  Present<AllegroOfferListingDtoV1SaleInfo> saleInfo;
  Present<AllegroOfferListingDtoV1Stock> stock;
  Present<AllegroOfferListingDtoV1Stats> stats;
  Present<AllegroOfferListingDtoV1Publication> publication;
  // The same type as in the full offer reply, so the references compare directly, but here it is
  // optional where the reply can also tell null.
  Present<AllegroAfterSalesServices> afterSalesServices;
  Present<AllegroOfferAdditionalServices> additionalServices;
  Present<AllegroExternalId> external;
  Present<AllegroOfferListingDtoV1Delivery> delivery;
  Present<AllegroOfferListingDtoV1B2b> b2b;
  Present<AllegroJustId> fundraisingCampaign;
  Present<bool> isFulfillment;
  // Keyed by marketplace like the map of the full reply, but with other value types: a row brings
  // sales and visit figures and no refusal reasons.
  Present<std::map<std::string, AllegroOfferListingDtoV1AdditionalMarketplace>> additionalMarketplaces;
};
JSON_RECORD(AllegroOfferListingDto, id, name, category, primaryImage, sellingMode, saleInfo, stock, stats, publication,
            afterSalesServices, additionalServices, external, delivery, b2b, fundraisingCampaign, isFulfillment,
            additionalMarketplaces)

// One page of the seller's offer list; an absent `offers` is an empty page.
struct AllegroOffersSearchResultDto {
  Present<std::vector<AllegroOfferListingDto>> offers;
  // Both counts are separate from the list and can be missing. A loop over the pages needs a stop
  // that works without `totalCount`, such as a page with no offers.
  Present<std::int32_t> count;
  Present<std::int32_t> totalCount;
};
JSON_RECORD(AllegroOffersSearchResultDto, offers, count, totalCount)

// --- Catalogue search filters -----------------------------------------------

struct AllegroListingResponseFiltersValues {
  Present<std::string> name;
  Present<std::string> value;
  Present<std::string> idSuffix;
  Present<std::int32_t> count;
  // A missing flag is not the same as false, so code that shows the active filters has to settle
  // which way a missing one goes.
  Present<bool> selected;
};
JSON_RECORD(AllegroListingResponseFiltersValues, name, value, idSuffix, count, selected)

struct AllegroListingResponseFilters {
  Present<std::string> id;
  // Tells the reader which of the other members to expect, but the record does not enforce it: a
  // filter may bring a list of values, number bounds, both or neither.
  Present<AllegroListingFilterType> type;
  Present<std::string> name;
  Present<std::vector<AllegroListingResponseFiltersValues>> values;
  // A missing bound means that none was given, while 0 is a real bound. Decimals such as 0.1 are
  // not exact in a double, so avoid testing these for equality.
  Present<double> minValue;
  Present<double> maxValue;
  Present<std::string> unit;
};
JSON_RECORD(AllegroListingResponseFilters, id, type, name, values, minValue, maxValue, unit)

// --- Catalogue products (GET /sale/products, /sale/products/{id}) ----------

// Flags of a catalogue product parameter; `identifiesProduct` is required.
struct AllegroProductParameterDtoOptions {
  // Plain, so it is false in a record built in code and always written. The other three flags can
  // be missing, and the record as a whole can be missing from a parameter.
  bool identifiesProduct = false;
  Present<bool> isGTIN;
  Present<bool> isTrusted;
  Present<bool> isAiCoCreated;
  friend bool operator==(const AllegroProductParameterDtoOptions&, const AllegroProductParameterDtoOptions&) = default;
};
JSON_RECORD(AllegroProductParameterDtoOptions, identifiesProduct, isGTIN, isTrusted, isAiCoCreated)

struct AllegroProductParameterDto {
  std::string id;
  Present<std::string> name;
  // A range beside the lists of values; both are optional, so a parameter may have one, the other
  // or none. Check each before use.
  Present<AllegroParameterRangeValue> rangeValue;
  Present<std::vector<std::string>> values;
  // The three value lists are separate and nothing here keeps them equally long. Before pairing an
  // id with a label by index, check both sizes; with two ids and one label the second id has no
  // partner.
  Present<std::vector<std::string>> valuesIds;
  Present<std::vector<std::string>> valuesLabels;
  Present<std::string> unit;
  Present<AllegroProductParameterDtoOptions> options;
  friend bool operator==(const AllegroProductParameterDto&, const AllegroProductParameterDto&) = default;
};
JSON_RECORD(AllegroProductParameterDto, id, name, rangeValue, values, valuesIds, valuesLabels, unit, options)

struct AllegroOfferRequirements {
  Present<std::string> id;
  // The same parameter record as the product's own list, so one piece of code can handle both.
  // They are still different lists, and a parameter can occur in each of them.
  Present<std::vector<AllegroProductParameterDto>> parameters;
  friend bool operator==(const AllegroOfferRequirements&, const AllegroOfferRequirements&) = default;
};
JSON_RECORD(AllegroOfferRequirements, id, parameters)

struct AllegroCompatibilityListItemProductBased {
  Present<std::string> text;
  friend bool operator==(const AllegroCompatibilityListItemProductBased&,
                         const AllegroCompatibilityListItemProductBased&) = default;
};
JSON_RECORD(AllegroCompatibilityListItemProductBased, text)

// `type` is kept as the text the reply gives.
struct AllegroSaleProductCompatibilityList {
  std::string id;
  std::string type;
  // Items here hold only a text, while a manual compatibility list in a request is made of
  // AllegroCompatibilityListItem. The product's list can therefore not be put into an offer body
  // as it is.
  Present<std::vector<AllegroCompatibilityListItemProductBased>> items;
  friend bool operator==(const AllegroSaleProductCompatibilityList&,
                         const AllegroSaleProductCompatibilityList&) = default;
};
JSON_RECORD(AllegroSaleProductCompatibilityList, id, type, items)

// One named list of values in a catalogue product's TecDoc data.
struct AllegroTecdocSpecificationItem {
  Present<std::string> name;
  Present<std::vector<std::string>> values;
  friend bool operator==(const AllegroTecdocSpecificationItem&, const AllegroTecdocSpecificationItem&) = default;
};
JSON_RECORD(AllegroTecdocSpecificationItem, name, values)

struct AllegroTecdocSpecification {
  std::string id;
  Present<std::vector<AllegroTecdocSpecificationItem>> items;
  friend bool operator==(const AllegroTecdocSpecification&, const AllegroTecdocSpecification&) = default;
};
JSON_RECORD(AllegroTecdocSpecification, id, items)

struct AllegroResponsiblePersonContact {
  // Each way of contact is optional, so an empty contact is valid. The producer's contact is an
  // alias of this struct: a member added here appears in the JSON of both.
  Present<std::string> email;
  Present<std::string> phoneNumber;
  Present<std::string> formUrl;
  friend bool operator==(const AllegroResponsiblePersonContact&, const AllegroResponsiblePersonContact&) = default;
};
JSON_RECORD(AllegroResponsiblePersonContact, email, phoneNumber, formUrl)
using AllegroResponsibleProducerContact = AllegroResponsiblePersonContact;

// Has the members of the responsible person's address, but its country is text instead of an
// enumeration. That is why the contact could be shared by alias and the address could not.
struct AllegroResponsibleProducerAddress {
  Present<std::string> countryCode;  // free text
  Present<std::string> street;
  Present<std::string> postalCode;
  Present<std::string> city;
  friend bool operator==(const AllegroResponsibleProducerAddress&, const AllegroResponsibleProducerAddress&) = default;
};
JSON_RECORD(AllegroResponsibleProducerAddress, countryCode, street, postalCode, city)

struct AllegroResponsibleProducerResponseProducerData {
  // Not the same as `name` of the producer record that holds this data. Both are optional, so
  // decide which one to show and what to do when it is missing.
  Present<std::string> tradeName;
  Present<AllegroResponsibleProducerAddress> address;
  Present<AllegroResponsibleProducerContact> contact;
  friend bool operator==(const AllegroResponsibleProducerResponseProducerData&,
                         const AllegroResponsibleProducerResponseProducerData&) = default;
};
JSON_RECORD(AllegroResponsibleProducerResponseProducerData, tradeName, address, contact)

struct AllegroResponsibleProducerResponse {
  // A Uuid that may be missing. A producer without an id can be shown, but it gives nothing to
  // refer to.
  Present<Uuid> id;
  Present<std::string> name;
  Present<AllegroResponsibleProducerResponseProducerData> producerData;
  friend bool operator==(const AllegroResponsibleProducerResponse&, const AllegroResponsibleProducerResponse&) = default;
};
JSON_RECORD(AllegroResponsibleProducerResponse, id, name, producerData)

struct AllegroResponsibleProducersGet200Response {
  // A page of the seller's producers. As in the offer list, the counts are sent separately and can
  // be missing, so the length of this list is the reliable number of entries in hand.
  Present<std::vector<AllegroResponsibleProducerResponse>> responsibleProducers;
  Present<std::int32_t> count;
  Present<std::int32_t> totalCount;
};
JSON_RECORD(AllegroResponsibleProducersGet200Response, responsibleProducers, count, totalCount)

// The country is one of the member states of the European Union.
struct AllegroResponsiblePersonAddress {
  Present<AllegroResponsiblePersonAddressCountryCode> countryCode;
  Present<std::string> street;
  Present<std::string> postalCode;
  Present<std::string> city;
  friend bool operator==(const AllegroResponsiblePersonAddress&, const AllegroResponsiblePersonAddress&) = default;
};
JSON_RECORD(AllegroResponsiblePersonAddress, countryCode, street, postalCode, city)

struct AllegroResponsiblePersonResponsePersonalData {
  // The name inside the personal data; the record around it has another `name` of its own. They
  // can differ, and either can be missing.
  Present<std::string> name;
  Present<AllegroResponsiblePersonAddress> address;
  Present<AllegroResponsiblePersonContact> contact;
  friend bool operator==(const AllegroResponsiblePersonResponsePersonalData&,
                         const AllegroResponsiblePersonResponsePersonalData&) = default;
};
JSON_RECORD(AllegroResponsiblePersonResponsePersonalData, name, address, contact)

struct AllegroResponsiblePersonResponse {
  Present<Uuid> id;
  Present<std::string> name;
  Present<AllegroResponsiblePersonResponsePersonalData> personalData;
  friend bool operator==(const AllegroResponsiblePersonResponse&, const AllegroResponsiblePersonResponse&) = default;
};
JSON_RECORD(AllegroResponsiblePersonResponse, id, name, personalData)

struct AllegroResponsiblePersonsGet200Response {
  // Built like the producers' page but with another element type, so code that fetches both lists
  // can share its paging and not its handling of entries.
  Present<std::vector<AllegroResponsiblePersonResponse>> responsiblePersons;
  Present<std::int32_t> count;
  Present<std::int32_t> totalCount;
};
JSON_RECORD(AllegroResponsiblePersonsGet200Response, responsiblePersons, count, totalCount)

struct AllegroSaleProductSafetyDto {
  // Uses the same producer record as the seller's own list, so entries of both can be compared
  // with ==. There is no member for a responsible person here.
  Present<std::vector<AllegroResponsibleProducerResponse>> responsibleProducers;
  Present<AllegroSaleProductSafetyDtoSafetyInformation> safetyInformation;
  friend bool operator==(const AllegroSaleProductSafetyDto&, const AllegroSaleProductSafetyDto&) = default;
};
JSON_RECORD(AllegroSaleProductSafetyDto, responsibleProducers, safetyInformation)

struct AllegroSaleProductDtoPublication {
  // The search result has a publication record of the same shape under another name. The status
  // type is shared, so code that needs only the status can take it from either.
  Present<AllegroBaseProductPublicationStatus> status;
  friend bool operator==(const AllegroSaleProductDtoPublication&, const AllegroSaleProductDtoPublication&) = default;
};
JSON_RECORD(AllegroSaleProductDtoPublication, status)

// One catalogue product read by its id.
struct AllegroSaleProductDto {
  std::string id;
  std::string name;
  // Required as a record, but every member inside it is optional, so {} is a valid category. Check
  // its `id` before using it, even though the category is always there.
  AllegroProductCategoryWithPath category;
  Present<std::vector<AllegroImageUrl>> images;
  Present<std::vector<AllegroProductParameterDto>> parameters;
  // This member and the two after it exist only when a product is read by its id. A search result
  // lacks them, so code that needs the requirements has to read the product itself.
  Present<AllegroOfferRequirements> offerRequirements;
  Present<AllegroSaleProductCompatibilityList> compatibilityList;
  Present<AllegroTecdocSpecification> tecdocSpecification;
  Present<AllegroStandardizedDescription> description;
  Present<AllegroProductAiCoCreatedContent> aiCoCreatedContent;
  Present<AllegroTrustedContent> trustedContent;
  Present<bool> hasProtectedBrand;
  Present<AllegroSaleProductDtoPublication> publication;
  Present<AllegroSaleProductSafetyDto> productSafety;
  friend bool operator==(const AllegroSaleProductDto&, const AllegroSaleProductDto&) = default;
};
JSON_RECORD(AllegroSaleProductDto, id, name, category, images, parameters, offerRequirements, compatibilityList,
            tecdocSpecification, description, aiCoCreatedContent, trustedContent, hasProtectedBrand, publication,
            productSafety)

// One product of a catalogue search.
struct AllegroBaseSaleProductResponseDto {
  std::string id;
  std::string name;
  // Stands third here, where the product read by id has its category. The two records share many
  // members but not their order, so an array form of one cannot be read as the other.
  Present<AllegroStandardizedDescription> description;
  AllegroProductCategoryWithPath category;
  Present<std::vector<AllegroImageUrl>> images;
  Present<std::vector<AllegroProductParameterDto>> parameters;
  Present<AllegroProductAiCoCreatedContent> aiCoCreatedContent;
  Present<AllegroTrustedContent> trustedContent;
  Present<bool> hasProtectedBrand;
  Present<AllegroSaleProductSafetyDto> productSafety;
  Present<AllegroBaseSaleProductResponseDtoPublication> publication;
  friend bool operator==(const AllegroBaseSaleProductResponseDto&, const AllegroBaseSaleProductResponseDto&) = default;
};
JSON_RECORD(AllegroBaseSaleProductResponseDto, id, name, description, category, images, parameters,
            aiCoCreatedContent, trustedContent, hasProtectedBrand, productSafety, publication)

VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroGetSaleProductsResponseNextPage)

struct AllegroProductsCategorySubcategories {
  Present<std::string> id;
  Present<std::string> name;
  // A number per subcategory that can be missing. Treat a missing one as unknown and not as an
  // empty category.
  Present<std::int32_t> count;
  friend bool operator==(const AllegroProductsCategorySubcategories&,
                         const AllegroProductsCategorySubcategories&) = default;
};
JSON_RECORD(AllegroProductsCategorySubcategories, id, name, count)

struct AllegroSaleProductResponseCategoriesDto {
  Present<std::vector<AllegroProductsCategorySubcategories>> subcategories;
  Present<std::vector<AllegroProductsCategoryPath>> path;
  friend bool operator==(const AllegroSaleProductResponseCategoriesDto&,
                         const AllegroSaleProductResponseCategoriesDto&) = default;
};
JSON_RECORD(AllegroSaleProductResponseCategoriesDto, subcategories, path)

// The reply of a catalogue search; `products` is required.
struct AllegroGetSaleProductsResponse {
  // Always there, so a search without hits has an empty list and not a missing one. Loop over it
  // without a presence test, unlike over `filters`.
  std::vector<AllegroBaseSaleProductResponseDto> products;
  Present<AllegroSaleProductResponseCategoriesDto> categories;
  Present<std::vector<AllegroListingResponseFilters>> filters;
  // Can be missing, and its id can be missing as well. A loop over the pages has to test both
  // levels before asking for the next page, or it may request one without a valid id.
  Present<AllegroGetSaleProductsResponseNextPage> nextPage;
};
JSON_RECORD(AllegroGetSaleProductsResponse, products, categories, filters, nextPage)

// --- Categories (GET /sale/categories) --------------------------------------

struct AllegroCategoriesDto {
  // A missing list and an empty one can both occur, so decide whether a missing one counts as a
  // level without categories or as a reply that cannot be used.
  Present<std::vector<AllegroCategoryDto>> categories;
};
JSON_RECORD(AllegroCategoriesDto, categories)

// --- Catalogue change proposals ---------------------------------------------

VESTRANO_ALLEGRO_PROPOSAL_PART(AllegroProductParameterValueProposal)

struct AllegroProductParameterProposal {
  Present<std::string> id;
  // Each value carries its own current text, proposal, reason and resolution. One parameter can
  // therefore have some values accepted and others not.
  Present<std::vector<AllegroProductParameterValueProposal>> values;
  friend bool operator==(const AllegroProductParameterProposal&, const AllegroProductParameterProposal&) = default;
};
JSON_RECORD(AllegroProductParameterProposal, id, values)

// The catalogue's record of one change proposal (its POST and GET replies).
struct AllegroProductChangeProposalDto {
  Present<std::string> id;
  // The resolution is kept for each part: the name, the category, each image and each parameter
  // value has its own. There is no single result for the whole proposal, so an overall state has
  // to be worked out from the parts.
  Present<AllegroProductNameProposal> name;
  Present<AllegroProductCategoryProposal> category;
  Present<std::string> note;
  Present<std::vector<AllegroProductImageProposal>> images;
  Present<std::vector<AllegroProductParameterProposal>> parameters;
  Present<bool> notifyViaEmailAfterVerification;
  Present<std::string> language;
  friend bool operator==(const AllegroProductChangeProposalDto&, const AllegroProductChangeProposalDto&) = default;
};
JSON_RECORD(AllegroProductChangeProposalDto, id, name, category, note, images, parameters,
            notifyViaEmailAfterVerification, language)

// The body of a proposed correction of a catalogue product.
struct AllegroProductChangeProposalRequest {
  // Required, as are the category, images, parameters and language, so the body always carries
  // them. A name left unset goes out as an empty text, so fill in the present name even when only
  // a parameter is to be corrected.
  std::string name;
  Present<std::string> note;
  AllegroProductCategory category;
  // Written even when empty, as []. It has no missing state, so the body cannot express that the
  // images were simply not mentioned.
  std::vector<AllegroImageUrl> images;
  std::vector<AllegroProductParameter> parameters;
  Present<bool> notifyViaEmailAfterVerification;
  // Used unless the caller sets another one. For texts in another language set it explicitly, or
  // the body declares them to be Polish.
  std::string language = "pl-PL";
  friend bool operator==(const AllegroProductChangeProposalRequest&,
                         const AllegroProductChangeProposalRequest&) = default;
};
JSON_RECORD(AllegroProductChangeProposalRequest, name, note, category, images, parameters,
            notifyViaEmailAfterVerification, language)

}  // namespace vestrano::platforms

// Compiled once, in records.cpp.
JSON_EXTERN(vestrano::platforms::AllegroSellingMode);
// These lines stand outside the namespace, so every type is spelled with its full name. Each one
// needs its counterpart in records.cpp: a type added here alone leaves the linker without the code
// it was promised.
JSON_EXTERN(vestrano::platforms::AllegroStock);
JSON_EXTERN(vestrano::platforms::AllegroStandardizedDescription);
JSON_EXTERN(vestrano::platforms::AllegroTrustedContent);
JSON_EXTERN(vestrano::platforms::AllegroAiCoCreatedContent);
JSON_EXTERN(vestrano::platforms::AllegroCategoryDto);
JSON_EXTERN(vestrano::platforms::AllegroLocation);
JSON_EXTERN(vestrano::platforms::AllegroPayments);
JSON_EXTERN(vestrano::platforms::AllegroProductOffer);
JSON_EXTERN(vestrano::platforms::AllegroOfferAdditionalServices);
JSON_EXTERN(vestrano::platforms::AllegroSeller);
JSON_EXTERN(vestrano::platforms::AllegroContact);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferPublicationResponse);
JSON_EXTERN(vestrano::platforms::AllegroAdditionalMarketplacesResponseValue);
JSON_EXTERN(vestrano::platforms::AllegroBaseSaleProductResponseDtoPublication);
JSON_EXTERN(vestrano::platforms::AllegroValidation);
JSON_EXTERN(vestrano::platforms::AllegroValidationError);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferStatusResponse);
JSON_EXTERN(vestrano::platforms::AllegroOfferImageUploadResponse);
JSON_EXTERN(vestrano::platforms::AllegroProductImageProposal);
JSON_EXTERN(vestrano::platforms::AllegroReturnPoliciesListReturnPolicyV1);
JSON_EXTERN(vestrano::platforms::AllegroReturnPolicyAvailability);
JSON_EXTERN(vestrano::platforms::AllegroWarrantiesListWarrantyBasic);
JSON_EXTERN(vestrano::platforms::AllegroImpliedWarrantiesListImpliedWarrantyBasic);
JSON_EXTERN(vestrano::platforms::AllegroAfterSalesServices);
JSON_EXTERN(vestrano::platforms::AllegroCategoryTaxSettings);
JSON_EXTERN(vestrano::platforms::AllegroOfferTaxSettings);
JSON_EXTERN(vestrano::platforms::AllegroGetListOfShippingRatestUsingGet200Response);
JSON_EXTERN(vestrano::platforms::AllegroDeliveryProductOfferResponse);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferPatchRequestV1AllOfDelivery);
JSON_EXTERN(vestrano::platforms::AllegroDiscountsProductOfferRequest);
JSON_EXTERN(vestrano::platforms::AllegroCompatibilityListManualRequest);
JSON_EXTERN(vestrano::platforms::AllegroProductCategoryWithPath);
JSON_EXTERN(vestrano::platforms::AllegroProductAiCoCreatedContent);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferPatchRequestV1AllOfProductSet);
// The product sets of the create and patch bodies have the same members but are separate types, so
// each needs a line of its own.
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferRequestV1AllOfProductSet);
JSON_EXTERN(vestrano::platforms::AllegroProductSetElementCompositionRequestComposition);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferResponseV1);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferPatchRequestV1);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferRequestV1);
JSON_EXTERN(vestrano::platforms::AllegroOfferListingDto);
JSON_EXTERN(vestrano::platforms::AllegroOffersSearchResultDto);
JSON_EXTERN(vestrano::platforms::AllegroListingResponseFilters);
JSON_EXTERN(vestrano::platforms::AllegroParameterProductOfferRequest);
JSON_EXTERN(vestrano::platforms::AllegroParameterProductOfferResponse);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductDto);
JSON_EXTERN(vestrano::platforms::AllegroGetSaleProductsResponse);
JSON_EXTERN(vestrano::platforms::AllegroCategoriesDto);
JSON_EXTERN(vestrano::platforms::AllegroResponsibleProducersGet200Response);
JSON_EXTERN(vestrano::platforms::AllegroResponsiblePersonsGet200Response);
JSON_EXTERN(vestrano::platforms::AllegroProductChangeProposalDto);
JSON_EXTERN(vestrano::platforms::AllegroProductChangeProposalRequest);
