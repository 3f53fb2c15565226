/*
 * Models a PEF invoice or credit note as a tree of move-only records, from UblInvoice or
 * UblCreditNote down to single addresses and amounts. An XmlElement goes in through a named
 * reader, through read_into for a record that already exists, or through read_element when generic
 * code knows just the record type; each reports failure through CodecResult. The Ubl records
 * follow the standard aggregates, and the Pl records, with snake_case members, hold the extension
 * data below UblExtension. The records are plain data: their only member functions construct, move
 * and destroy, so sums, ranges and cross-references are for the caller to check.
 */
#pragma once
// The records of the standard UBL 2.1 aggregates of PEF invoices and credit
// notes, one per aggregate type, and their readers.
//
// A record has one member per child element, in the order of the UBL schema,
// named after the element: a required basic value by value, an optional one
// in UblOptional (std::optional for an indicator, a date or a time), a time as
// its collapsed text, a single aggregate through
// an owning pointer (empty when absent), and lists in a UblList in document
// order.
// Records contain one another in cycles (an invoice line's delivery names a
// shipment whose goods items name invoice lines), so all are declared first.
// Their memory comes through UblRecordMemory (ubl_memory.hpp).
//
// Written by tools/ubl_records.py from tools/ubl_records.txt: change the table
// and run the tool, not this file.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "invoice_xml/core/codec_error.hpp"
#include "invoice_xml/core/xml_tree.hpp"
#include "invoice_xml/ubl/ubl_list.hpp"
#include "invoice_xml/ubl/ubl_memory.hpp"
#include "invoice_xml/ubl/ubl_values.hpp"

namespace vestrano::invoice_xml {

// Stays an incomplete type throughout this header. UblExtension holds it through unique_ptr, which
// allows that, but code that creates, inspects or destroys the extension content needs the full
// definition in scope.
struct PlExtensionElement;
// The records below name each other before they are defined, as unique_ptr pointees and as UblList
// elements. That works because neither holder needs the complete type just to be declared as a
// member; holding one of these records by value would need its definition first.
struct UblInvoiceLine;
struct UblCreditNoteLine;
struct UblResponse;
struct UblOrderLineReference;
struct UblLineReference;
struct UblOrderReference;
struct UblBillingReference;
struct UblBillingReferenceLine;
struct UblDespatchLine;
struct UblReceiptLine;
struct UblItem;
struct UblItemIdentification;
struct UblCommodityClassification;
struct UblItemProperty;
struct UblItemPropertyGroup;
struct UblItemPropertyRange;
struct UblItemInstance;
struct UblLotIdentification;
struct UblCertificate;
struct UblTransactionConditions;
struct UblPhysicalAttribute;
struct UblDimension;
struct UblDeliveryUnit;
struct UblItemLocationQuantity;
struct UblPrice;
struct UblPriceExtension;
struct UblPricingReference;
struct UblPriceList;
struct UblDependentPriceReference;
struct UblExchangeRate;
struct UblParty;
struct UblPartyIdentification;
struct UblPartyName;
struct UblPartyTaxScheme;
struct UblTaxScheme;
struct UblPartyLegalEntity;
struct UblCorporateRegistrationScheme;
struct UblShareholderParty;
struct UblServiceProviderParty;
struct UblPowerOfAttorney;
struct UblLanguage;
struct UblSupplierParty;
struct UblCustomerParty;
struct UblPerson;
struct UblContact;
struct UblCommunication;
struct UblAddress;
struct UblAddressLine;
struct UblCountry;
struct UblPaymentMeans;
struct UblCardAccount;
struct UblCreditAccount;
struct UblPaymentMandate;
struct UblTradeFinancing;
struct UblFinancialAccount;
struct UblBranch;
struct UblFinancialInstitution;
struct UblPayment;
struct UblClause;
struct UblPaymentTerms;
struct UblAllowanceCharge;
struct UblTaxTotal;
struct UblTaxSubtotal;
struct UblTaxCategory;
struct UblMonetaryTotal;
struct UblDocumentReference;
struct UblAttachment;
struct UblExternalReference;
struct UblSignature;
struct UblResultOfVerification;
struct UblProjectReference;
struct UblWorkPhaseReference;
struct UblContract;
struct UblPeriod;
struct UblStatus;
struct UblExtension;
struct UblExtensions;
struct UblLocation;
struct UblLocationCoordinate;
struct UblDespatch;
struct UblPickup;
struct UblDelivery;
struct UblDeliveryTerms;
struct UblShipment;
struct UblConsignment;
struct UblGoodsItem;
struct UblGoodsItemContainer;
struct UblCustomsDeclaration;
struct UblShipmentStage;
struct UblTransportEvent;
struct UblTransportationService;
struct UblServiceFrequency;
struct UblTradingTerms;
struct UblHazardousItem;
struct UblSecondaryHazard;
struct UblHazardousGoodsTransit;
struct UblTemperature;
struct UblEnvironmentalEmission;
struct UblEmissionCalculationMethod;
struct UblTransportEquipment;
struct UblTransportEquipmentSeal;
struct UblTransportMeans;
struct UblAirTransport;
struct UblRoadTransport;
struct UblRailTransport;
struct UblMaritimeTransport;
struct UblStowage;
struct UblPackage;
struct UblTransportHandlingUnit;
struct PlAllowanceCharge;
struct PlClassifiedTaxCategory;
struct PlTaxCategory;
struct PlTaxSubtotal;
struct PlTaxTotal;
struct PlUtilityConsumptionPoints;
struct PlUtilityConsumptionPoint;
struct PlUtilityMeter;
struct PlAdditionalItemProperty;
struct PlIdentification;
struct PlCommodityClassification;
struct PlDocumentData;
struct PlInvoiceCorrection;
struct PlOriginalInvoiceData;
struct PlMonetaryTotal;
struct PlAdditionalInvoiceGrossData;
struct PlAdditionalInvoiceDataNetto;
struct PlInvoiceLine;
struct PlSubInvoiceLine;
struct PlItem;
struct PlPrice;
struct PlPeriod;
struct PlOriginCountry;
struct PlParty;
struct PlPartyName;
struct PlPostalAddress;
struct PlCountry;
struct PlPartyTaxScheme;
struct PlPartyLegalEntity;
struct PlContact;
struct PlRoleParty;
struct PlAdditionalAddressData;
struct PlMeterReading;
struct PlFuelMix;
struct PlFuelType;
struct UblInvoice;
struct UblCreditNote;

// One line of an invoice. It can contain itself in two ways: directly through SubInvoiceLine, and
// by the long way round through Delivery, its Shipment, the GoodsItem list and back to
// InvoiceLine. A recursive walk should therefore decide which of the two paths it follows.
struct UblInvoiceLine : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblIdentifier> UUID;
  UblList<UblText> Note;
  UblOptional<UblQuantity> InvoicedQuantity;
  // The only amount a line must carry. UblCreditNoteLine has the same member as an optional, so
  // code shared between both line types cannot treat them alike.
  UblAmount LineExtensionAmount;
  std::optional<XmlDate> TaxPointDate;
  UblOptional<UblCode> AccountingCostCode;
  UblOptional<UblText> AccountingCost;
  UblOptional<UblCode> PaymentPurposeCode;
  // An optional bool has three states. Testing the member itself asks whether the element was
  // there; the value must be read with a dereference, or with value_or(false) where absence should
  // count as no.
  std::optional<bool> FreeOfChargeIndicator;
  UblList<UblPeriod> InvoicePeriod;
  UblList<UblOrderLineReference> OrderLineReference;
  UblList<UblLineReference> DespatchLineReference;
  UblList<UblLineReference> ReceiptLineReference;
  // Billing references of this one line. The list built by ubl_references comes from the
  // billing_reference list of the document, so references given here do not show up in it.
  UblList<UblBillingReference> BillingReference;
  UblList<UblDocumentReference> DocumentReference;
  std::unique_ptr<UblPricingReference> PricingReference;
  std::unique_ptr<UblParty> OriginatorParty;
  UblList<UblDelivery> Delivery;
  UblList<UblPaymentTerms> PaymentTerms;
  UblList<UblAllowanceCharge> AllowanceCharge;
  UblList<UblTaxTotal> TaxTotal;
  UblList<UblTaxTotal> WithholdingTaxTotal;
  // Item and Price are held by pointer like other single aggregates, so the type does not tell
  // whether the schema demands them. Check for null before following either one.
  std::unique_ptr<UblItem> Item;
  std::unique_ptr<UblPrice> Price;
  // A single set of delivery terms here, but a list in UblCreditNoteLine under the same name.
  std::unique_ptr<UblDeliveryTerms> DeliveryTerms;
  // Nested lines have the same type as their parent and may nest again. A loop over the top-level
  // lines does not see them, so code that searches or prints lines has to recurse.
  UblList<UblInvoiceLine> SubInvoiceLine;
  std::unique_ptr<UblPriceExtension> ItemPriceExtension;

  // The constructor, move operations and destructor are declared here without a body because the
  // pointees are still incomplete at this point: a destructor generated in the class would have to
  // delete them and would not compile. The records that follow repeat these four declarations for
  // the same reason.
  UblInvoiceLine();
  // Declaring the moves suppresses the implicit copies, so a line can be moved but not copied. The
  // noexcept promise lets a container such as std::vector relocate its elements without having to
  // handle a move that fails halfway.
  UblInvoiceLine(UblInvoiceLine&&) noexcept;
  UblInvoiceLine& operator=(UblInvoiceLine&&) noexcept;
  // Children held through unique_ptr are destroyed with the line. A pointer obtained from them
  // with get() must not be kept longer than the record itself.
  ~UblInvoiceLine();
};

// One line of a credit note. It is close to UblInvoiceLine but not interchangeable with it: the
// quantity has another name, the line amount is optional, discrepancy responses are added,
// delivery terms are a list, and there is no withholding tax list. A template over both line types
// has to avoid or branch on these members.
struct UblCreditNoteLine : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblIdentifier> UUID;
  UblList<UblText> Note;
  UblOptional<UblQuantity> CreditedQuantity;
  // Optional here, while an invoice line must have it. Check for a value before using it in a sum.
  UblOptional<UblAmount> LineExtensionAmount;
  std::optional<XmlDate> TaxPointDate;
  UblOptional<UblCode> AccountingCostCode;
  UblOptional<UblText> AccountingCost;
  UblOptional<UblCode> PaymentPurposeCode;
  std::optional<bool> FreeOfChargeIndicator;
  UblList<UblPeriod> InvoicePeriod;
  UblList<UblOrderLineReference> OrderLineReference;
  // Has no counterpart in UblInvoiceLine. The credit note as a whole has a list of the same record
  // type, so a reason for the credit may stand at either level.
  UblList<UblResponse> DiscrepancyResponse;
  UblList<UblLineReference> DespatchLineReference;
  UblList<UblLineReference> ReceiptLineReference;
  UblList<UblBillingReference> BillingReference;
  UblList<UblDocumentReference> DocumentReference;
  std::unique_ptr<UblPricingReference> PricingReference;
  std::unique_ptr<UblParty> OriginatorParty;
  UblList<UblDelivery> Delivery;
  UblList<UblPaymentTerms> PaymentTerms;
  // Tax totals come before allowances and charges here, the other way round from UblInvoiceLine.
  // The member order mirrors the schema, so the difference is to be kept.
  UblList<UblTaxTotal> TaxTotal;
  UblList<UblAllowanceCharge> AllowanceCharge;
  std::unique_ptr<UblItem> Item;
  std::unique_ptr<UblPrice> Price;
  UblList<UblDeliveryTerms> DeliveryTerms;
  // Nests credit note lines inside a credit note line, as SubInvoiceLine does for invoices. The
  // depth is not limited by the type.
  UblList<UblCreditNoteLine> SubCreditNoteLine;
  std::unique_ptr<UblPriceExtension> ItemPriceExtension;

  UblCreditNoteLine();
  UblCreditNoteLine(UblCreditNoteLine&&) noexcept;
  UblCreditNoteLine& operator=(UblCreditNoteLine&&) noexcept;
  ~UblCreditNoteLine();
};

// A coded or worded answer to something, used here for the discrepancies a credit note responds
// to. No member is required, so a record with every member empty is representable and must not be
// taken for an error.
struct UblResponse : UblRecordMemory {
  UblOptional<UblIdentifier> ReferenceID;
  UblOptional<UblCode> ResponseCode;
  UblList<UblText> Description;
  std::optional<XmlDate> EffectiveDate;
  // Time of day kept as text beside the separate EffectiveDate. Either can be present without the
  // other, so combining them into one moment needs a check of both.
  std::optional<std::string> EffectiveTime;
  UblList<UblStatus> Status;

  UblResponse();
  UblResponse(UblResponse&&) noexcept;
  UblResponse& operator=(UblResponse&&) noexcept;
  ~UblResponse();
};

// Names one line of an order. The line identifier is required, but the order it belongs to is a
// separate record that may be absent, in which case the line number has to be understood together
// with an order reference elsewhere in the document.
struct UblOrderLineReference : UblRecordMemory {
  UblIdentifier LineID;
  UblOptional<UblIdentifier> SalesOrderLineID;
  UblOptional<UblIdentifier> UUID;
  UblOptional<UblCode> LineStatusCode;
  std::unique_ptr<UblOrderReference> OrderReference;

  UblOrderLineReference();
  UblOrderLineReference(UblOrderLineReference&&) noexcept;
  UblOrderLineReference& operator=(UblOrderLineReference&&) noexcept;
  ~UblOrderLineReference();
};

// Names one line of some other document. The type is shared by despatch lines, receipt lines and
// dependent prices, so the meaning comes from the member that holds the record and not from the
// record itself.
struct UblLineReference : UblRecordMemory {
  UblIdentifier LineID;
  UblOptional<UblIdentifier> UUID;
  UblOptional<UblCode> LineStatusCode;
  // The document that contains the line. When it is null, LineID alone does not say which document
  // is meant.
  std::unique_ptr<UblDocumentReference> DocumentReference;

  UblLineReference();
  UblLineReference(UblLineReference&&) noexcept;
  UblLineReference& operator=(UblLineReference&&) noexcept;
  ~UblLineReference();
};

// Names an order, either for the whole document through order_reference or for one line through
// UblOrderLineReference. The buyer's ID is required; the seller's own number for the same order
// goes in SalesOrderID.
struct UblOrderReference : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblIdentifier> SalesOrderID;
  std::optional<bool> CopyIndicator;
  UblOptional<UblIdentifier> UUID;
  std::optional<XmlDate> IssueDate;
  std::optional<std::string> IssueTime;
  UblOptional<UblText> CustomerReference;
  UblOptional<UblCode> OrderTypeCode;
  std::unique_ptr<UblDocumentReference> DocumentReference;

  UblOrderReference();
  UblOrderReference(UblOrderReference&&) noexcept;
  UblOrderReference& operator=(UblOrderReference&&) noexcept;
  ~UblOrderReference();
};

// Has one slot for each kind of document that may be billed against. The type does not make the
// slots exclusive: several may be filled at once, or none. ubl_references takes at most one of
// them per record, looking at the invoice, then the credit note, then the self-billed invoice.
struct UblBillingReference : UblRecordMemory {
  std::unique_ptr<UblDocumentReference> InvoiceDocumentReference;
  // Stands second in the schema order but is tried third by ubl_references, after
  // CreditNoteDocumentReference. The order of members here is not an order of preference.
  std::unique_ptr<UblDocumentReference> SelfBilledInvoiceDocumentReference;
  std::unique_ptr<UblDocumentReference> CreditNoteDocumentReference;
  // ubl_references does not look at this slot or the ones below it. An entry that fills just a
  // debit note or reminder reference, for example, adds nothing to its result.
  std::unique_ptr<UblDocumentReference> SelfBilledCreditNoteDocumentReference;
  std::unique_ptr<UblDocumentReference> DebitNoteDocumentReference;
  std::unique_ptr<UblDocumentReference> ReminderDocumentReference;
  std::unique_ptr<UblDocumentReference> AdditionalDocumentReference;
  // Narrows the reference to particular lines of the billed document. An empty list leaves the
  // reference to the document as a whole.
  UblList<UblBillingReferenceLine> BillingReferenceLine;

  UblBillingReference();
  UblBillingReference(UblBillingReference&&) noexcept;
  UblBillingReference& operator=(UblBillingReference&&) noexcept;
  ~UblBillingReference();
};

// One line within a billed document. The amount may be left out, and the allowances and charges
// belong to that line and not to the current invoice.
struct UblBillingReferenceLine : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblAmount> Amount;
  UblList<UblAllowanceCharge> AllowanceCharge;

  UblBillingReferenceLine();
  UblBillingReferenceLine(UblBillingReferenceLine&&) noexcept;
  UblBillingReferenceLine& operator=(UblBillingReferenceLine&&) noexcept;
  ~UblBillingReferenceLine();
};

// A despatch advice line, reached from a transport handling unit. Three quantities besides the
// delivered one describe a mismatch: backorder, outstanding and oversupply. Each is optional, so
// an absent quantity is different from an explicit zero.
struct UblDespatchLine : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblIdentifier> UUID;
  UblList<UblText> Note;
  UblOptional<UblCode> LineStatusCode;
  UblOptional<UblQuantity> DeliveredQuantity;
  UblOptional<UblQuantity> BackorderQuantity;
  // A list of texts that explains BackorderQuantity. The two are separate members, so a reason can
  // appear without a quantity and the other way round; the same goes for OutstandingReason.
  UblList<UblText> BackorderReason;
  UblOptional<UblQuantity> OutstandingQuantity;
  UblList<UblText> OutstandingReason;
  UblOptional<UblQuantity> OversupplyQuantity;
  UblList<UblOrderLineReference> OrderLineReference;
  UblList<UblDocumentReference> DocumentReference;
  std::unique_ptr<UblItem> Item;
  UblList<UblShipment> Shipment;

  UblDespatchLine();
  UblDespatchLine(UblDespatchLine&&) noexcept;
  UblDespatchLine& operator=(UblDespatchLine&&) noexcept;
  ~UblDespatchLine();
};

// A receipt line, the receiving counterpart of UblDespatchLine. Note the reversed cardinalities:
// this record has one order line reference and a list of items, whereas a despatch line has a list
// of order line references and one item.
struct UblReceiptLine : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblIdentifier> UUID;
  UblList<UblText> Note;
  UblOptional<UblQuantity> ReceivedQuantity;
  UblOptional<UblQuantity> ShortQuantity;
  UblOptional<UblCode> ShortageActionCode;
  // Received, short, rejected and oversupplied quantities are independent values. If 100 units
  // were sent, 90 received and 5 of those rejected, the three numbers stand side by side, and the
  // record does not derive one from another.
  UblOptional<UblQuantity> RejectedQuantity;
  UblOptional<UblCode> RejectReasonCode;
  UblList<UblText> RejectReason;
  UblOptional<UblCode> RejectActionCode;
  UblOptional<UblCode> QuantityDiscrepancyCode;
  UblOptional<UblQuantity> OversupplyQuantity;
  std::optional<XmlDate> ReceivedDate;
  UblOptional<UblCode> TimingComplaintCode;
  UblOptional<UblText> TimingComplaint;
  std::unique_ptr<UblOrderLineReference> OrderLineReference;
  UblList<UblLineReference> DespatchLineReference;
  UblList<UblDocumentReference> DocumentReference;
  UblList<UblItem> Item;
  UblList<UblShipment> Shipment;

  UblReceiptLine();
  UblReceiptLine(UblReceiptLine&&) noexcept;
  UblReceiptLine& operator=(UblReceiptLine&&) noexcept;
  ~UblReceiptLine();
};

// Describes goods or a service. None of its members is required, so even the name may be missing
// and a display needs a fallback such as Description. The record links out to parties, documents,
// tax categories and hazard data, which makes it one of the wider nodes of the tree.
struct UblItem : UblRecordMemory {
  UblList<UblText> Description;
  UblOptional<UblQuantity> PackQuantity;
  UblOptional<UblNumeric> PackSizeNumeric;
  std::optional<bool> CatalogueIndicator;
  UblOptional<UblText> Name;
  std::optional<bool> HazardousRiskIndicator;
  UblList<UblText> AdditionalInformation;
  UblList<UblText> Keyword;
  UblList<UblText> BrandName;
  UblList<UblText> ModelName;
  // The identification members share one record type, and the member name alone tells who assigned
  // the number. Copying a value from one slot to another changes its meaning without any type
  // error.
  std::unique_ptr<UblItemIdentification> BuyersItemIdentification;
  std::unique_ptr<UblItemIdentification> SellersItemIdentification;
  // Manufacturers' and additional identifications are lists, while the buyer's, seller's, standard
  // and catalogue ones are single. Code that treats all of them uniformly has to wrap the single
  // ones.
  UblList<UblItemIdentification> ManufacturersItemIdentification;
  std::unique_ptr<UblItemIdentification> StandardItemIdentification;
  std::unique_ptr<UblItemIdentification> CatalogueItemIdentification;
  UblList<UblItemIdentification> AdditionalItemIdentification;
  std::unique_ptr<UblDocumentReference> CatalogueDocumentReference;
  UblList<UblDocumentReference> ItemSpecificationDocumentReference;
  std::unique_ptr<UblCountry> OriginCountry;
  UblList<UblCommodityClassification> CommodityClassification;
  UblList<UblTransactionConditions> TransactionConditions;
  UblList<UblHazardousItem> HazardousItem;
  // The tax categories that apply to the item. The element has its own name but the record is the
  // ordinary UblTaxCategory, so the same handling serves both this list and the category of a tax
  // subtotal.
  UblList<UblTaxCategory> ClassifiedTaxCategory;
  UblList<UblItemProperty> AdditionalItemProperty;
  UblList<UblParty> ManufacturerParty;
  std::unique_ptr<UblParty> InformationContentProviderParty;
  UblList<UblAddress> OriginAddress;
  // Individual physical pieces of the item, with serial or lot data, as opposed to the description
  // of the item in general above.
  UblList<UblItemInstance> ItemInstance;
  UblList<UblCertificate> Certificate;
  UblList<UblDimension> Dimension;

  UblItem();
  UblItem(UblItem&&) noexcept;
  UblItem& operator=(UblItem&&) noexcept;
  ~UblItem();
};

// An item number with optional details on how it is encoded and who issued it. PhysicalAttribute
// and MeasurementDimension qualify the number, for instance where size or colour is part of what
// is identified.
struct UblItemIdentification : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblIdentifier> ExtendedID;
  UblOptional<UblIdentifier> BarcodeSymbologyID;
  UblList<UblPhysicalAttribute> PhysicalAttribute;
  UblList<UblDimension> MeasurementDimension;
  // Leads to a full party record and so back into the large party subtree. Code that only wants
  // the number can stop at ID.
  std::unique_ptr<UblParty> IssuerParty;

  UblItemIdentification();
  UblItemIdentification(UblItemIdentification&&) noexcept;
  UblItemIdentification& operator=(UblItemIdentification&&) noexcept;
  ~UblItemIdentification();
};

// Four independent codes, all optional. A classification that carries no code at all is still a
// valid value of this type, so look at the specific code that is needed and not just at whether
// the list has an entry.
struct UblCommodityClassification : UblRecordMemory {
  UblOptional<UblCode> NatureCode;
  UblOptional<UblCode> CargoTypeCode;
  UblOptional<UblCode> CommodityCode;
  UblOptional<UblCode> ItemClassificationCode;

  UblCommodityClassification();
  UblCommodityClassification(UblCommodityClassification&&) noexcept;
  UblCommodityClassification& operator=(UblCommodityClassification&&) noexcept;
  ~UblCommodityClassification();
};

// A named property of an item. Only Name is required; the value may be a text, a quantity, a list
// of texts or a range, each in its own member. Code that shows a property should try these in
// turn, since a property with just a ValueQuantity has an empty Value.
struct UblItemProperty : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblText Name;
  UblOptional<UblCode> NameCode;
  UblOptional<UblText> TestMethod;
  UblOptional<UblText> Value;
  UblOptional<UblQuantity> ValueQuantity;
  UblList<UblText> ValueQualifier;
  UblOptional<UblCode> ImportanceCode;
  // Several values for one property, separate from the single Value. Both can be filled, and the
  // type sets no precedence between them.
  UblList<UblText> ListValue;
  std::unique_ptr<UblPeriod> UsabilityPeriod;
  UblList<UblItemPropertyGroup> ItemPropertyGroup;
  std::unique_ptr<UblDimension> RangeDimension;
  std::unique_ptr<UblItemPropertyRange> ItemPropertyRange;

  UblItemProperty();
  UblItemProperty(UblItemProperty&&) noexcept;
  UblItemProperty& operator=(UblItemProperty&&) noexcept;
  ~UblItemProperty();
};

// A group that the property belongs to. The group is repeated inside each property that is a
// member of it, and equal identifiers are what tie such properties together.
struct UblItemPropertyGroup : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblText> Name;
  UblOptional<UblCode> ImportanceCode;

  UblItemPropertyGroup();
  UblItemPropertyGroup(UblItemPropertyGroup&&) noexcept;
  UblItemPropertyGroup& operator=(UblItemPropertyGroup&&) noexcept;
  ~UblItemPropertyGroup();
};

// Lower and upper limit of a property value. Both are texts, so comparing them as strings would
// put "10" before "9"; convert them to numbers first where the property is numeric. An absent
// limit leaves that side open.
struct UblItemPropertyRange : UblRecordMemory {
  UblOptional<UblText> MinimumValue;
  UblOptional<UblText> MaximumValue;

  UblItemPropertyRange();
  UblItemPropertyRange(UblItemPropertyRange&&) noexcept;
  UblItemPropertyRange& operator=(UblItemPropertyRange&&) noexcept;
  ~UblItemPropertyRange();
};

// One traceable piece or batch of an item. The serial number is held here, while the lot data goes
// into its own record.
struct UblItemInstance : UblRecordMemory {
  UblOptional<UblIdentifier> ProductTraceID;
  std::optional<XmlDate> ManufactureDate;
  // Text beside ManufactureDate, which is a parsed date. The two are read as separate elements, so
  // the time may be there when the date is not.
  std::optional<std::string> ManufactureTime;
  std::optional<XmlDate> BestBeforeDate;
  UblOptional<UblIdentifier> RegistrationID;
  UblOptional<UblIdentifier> SerialID;
  UblList<UblItemProperty> AdditionalItemProperty;
  std::unique_ptr<UblLotIdentification> LotIdentification;

  UblItemInstance();
  UblItemInstance(UblItemInstance&&) noexcept;
  UblItemInstance& operator=(UblItemInstance&&) noexcept;
  ~UblItemInstance();
};

// The lot that an item instance comes from. Properties attached here hold for the whole lot, while
// the list of the same name in UblItemInstance holds for that instance.
struct UblLotIdentification : UblRecordMemory {
  UblOptional<UblIdentifier> LotNumberID;
  std::optional<XmlDate> ExpiryDate;
  UblList<UblItemProperty> AdditionalItemProperty;

  UblLotIdentification();
  UblLotIdentification(UblLotIdentification&&) noexcept;
  UblLotIdentification& operator=(UblLotIdentification&&) noexcept;
  ~UblLotIdentification();
};

// A certificate attached to an item. The type is required both as a code and as text, so the two
// appear side by side and neither stands in for the other.
struct UblCertificate : UblRecordMemory {
  UblIdentifier ID;
  UblCode CertificateTypeCode;
  UblText CertificateType;
  UblList<UblText> Remarks;
  std::unique_ptr<UblParty> IssuerParty;
  UblList<UblDocumentReference> DocumentReference;
  // Signatures are full records with a signatory party and possibly an attachment. An empty list
  // means that the document gives none for this certificate.
  UblList<UblSignature> Signature;

  UblCertificate();
  UblCertificate(UblCertificate&&) noexcept;
  UblCertificate& operator=(UblCertificate&&) noexcept;
  ~UblCertificate();
};

// Conditions of purchase or sale for an item, given as a code, as texts or by pointing to
// documents. Since nothing in the record is required, a reader of it should be ready for any one
// of these to be the only content.
struct UblTransactionConditions : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblCode> ActionCode;
  UblList<UblText> Description;
  UblList<UblDocumentReference> DocumentReference;

  UblTransactionConditions();
  UblTransactionConditions(UblTransactionConditions&&) noexcept;
  UblTransactionConditions& operator=(UblTransactionConditions&&) noexcept;
  ~UblTransactionConditions();
};

// One characteristic of an item identification. AttributeID says which characteristic is meant,
// and the codes and texts say what it is.
struct UblPhysicalAttribute : UblRecordMemory {
  UblIdentifier AttributeID;
  UblOptional<UblCode> PositionCode;
  UblOptional<UblCode> DescriptionCode;
  UblList<UblText> Description;

  UblPhysicalAttribute();
  UblPhysicalAttribute(UblPhysicalAttribute&&) noexcept;
  UblPhysicalAttribute& operator=(UblPhysicalAttribute&&) noexcept;
  ~UblPhysicalAttribute();
};

// A measured property: AttributeID names what is measured and Measure holds the result. The
// measure itself is optional, because a dimension may instead be stated as a minimum and a
// maximum. The same record serves sizes of goods, capacities of transport and the condition values
// in UblStatus.
struct UblDimension : UblRecordMemory {
  UblIdentifier AttributeID;
  UblOptional<UblMeasure> Measure;
  UblList<UblText> Description;
  // Together with MaximumMeasure this gives a tolerance or range. Each measure is a value of its
  // own, so check that the units agree before comparing the numbers.
  UblOptional<UblMeasure> MinimumMeasure;
  UblOptional<UblMeasure> MaximumMeasure;

  UblDimension();
  UblDimension(UblDimension&&) noexcept;
  UblDimension& operator=(UblDimension&&) noexcept;
  ~UblDimension();
};

// The unit in which goods are delivered. BatchQuantity is required and ConsumerUnitQuantity is
// not; for a box of 12 bottles the second would be the count of bottles, so a missing value must
// not be read as one.
struct UblDeliveryUnit : UblRecordMemory {
  UblQuantity BatchQuantity;
  UblOptional<UblQuantity> ConsumerUnitQuantity;
  std::optional<bool> HazardousRiskIndicator;

  UblDeliveryUnit();
  UblDeliveryUnit(UblDeliveryUnit&&) noexcept;
  UblDeliveryUnit& operator=(UblDeliveryUnit&&) noexcept;
  ~UblDeliveryUnit();
};

// Conditions that hold for an item at a place or in a quantity band, such as price, lead time and
// tax category. It is reached from UblPricingReference, where it gives the original conditions
// behind the price of a line.
struct UblItemLocationQuantity : UblRecordMemory {
  UblOptional<UblMeasure> LeadTimeMeasure;
  UblOptional<UblQuantity> MinimumQuantity;
  UblOptional<UblQuantity> MaximumQuantity;
  std::optional<bool> HazardousRiskIndicator;
  UblList<UblText> TradingRestrictions;
  // The territories where these conditions apply. They are addresses, so a country-wide rule shows
  // up as an address with little more than a country in it.
  UblList<UblAddress> ApplicableTerritoryAddress;
  std::unique_ptr<UblPrice> Price;
  UblList<UblDeliveryUnit> DeliveryUnit;
  UblList<UblTaxCategory> ApplicableTaxCategory;
  std::unique_ptr<UblPackage> Package;
  UblList<UblAllowanceCharge> AllowanceCharge;
  std::unique_ptr<UblDependentPriceReference> DependentPriceReference;

  UblItemLocationQuantity();
  UblItemLocationQuantity(UblItemLocationQuantity&&) noexcept;
  UblItemLocationQuantity& operator=(UblItemLocationQuantity&&) noexcept;
  ~UblItemLocationQuantity();
};

// A unit price with the quantity it refers to. PriceAmount is for BaseQuantity units and not
// necessarily for one: 120.00 with a base of 100 is 1.20 a piece. The record holds both numbers as
// given, so the division is for the code that uses them.
struct UblPrice : UblRecordMemory {
  UblAmount PriceAmount;
  // When this is absent the price is read as being for one unit. Guard against a zero before
  // dividing by it.
  UblOptional<UblQuantity> BaseQuantity;
  UblList<UblText> PriceChangeReason;
  UblOptional<UblCode> PriceTypeCode;
  UblOptional<UblText> PriceType;
  UblOptional<UblNumeric> OrderableUnitFactorRate;
  UblList<UblPeriod> ValidityPeriod;
  std::unique_ptr<UblPriceList> PriceList;
  // Allowances and charges on the price itself, apart from those on the line or on the document.
  // Adding all three levels together would mix amounts per unit with totals.
  UblList<UblAllowanceCharge> AllowanceCharge;
  std::unique_ptr<UblExchangeRate> PricingExchangeRate;

  UblPrice();
  UblPrice(UblPrice&&) noexcept;
  UblPrice& operator=(UblPrice&&) noexcept;
  ~UblPrice();
};

// The price of a line multiplied out over its quantity, with its own tax totals. It stands beside
// the line amount and does not replace it.
struct UblPriceExtension : UblRecordMemory {
  UblAmount Amount;
  UblList<UblTaxTotal> TaxTotal;

  UblPriceExtension();
  UblPriceExtension(UblPriceExtension&&) noexcept;
  UblPriceExtension& operator=(UblPriceExtension&&) noexcept;
  ~UblPriceExtension();
};

// Says where a price came from: the original conditions on one side, and alternative prices on the
// other. Neither is the price that is charged, which is in the Price member of the line.
struct UblPricingReference : UblRecordMemory {
  std::unique_ptr<UblItemLocationQuantity> OriginalItemLocationQuantity;
  UblList<UblPrice> AlternativeConditionPrice;

  UblPricingReference();
  UblPricingReference(UblPricingReference&&) noexcept;
  UblPricingReference& operator=(UblPricingReference&&) noexcept;
  ~UblPricingReference();
};

// The price list that a price was taken from. Lists can be chained through PreviousPriceList,
// newest first, and the end of the chain is a null pointer.
struct UblPriceList : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblCode> StatusCode;
  UblList<UblPeriod> ValidityPeriod;
  // Has to be a pointer, because a record cannot contain a value of its own type. Walk it with a
  // loop until null.
  std::unique_ptr<UblPriceList> PreviousPriceList;

  UblPriceList();
  UblPriceList(UblPriceList&&) noexcept;
  UblPriceList& operator=(UblPriceList&&) noexcept;
  ~UblPriceList();
};

// A price stated as a percentage of the price of another line. DependentLineReference names that
// line, so the percentage cannot be turned into money from this record alone.
struct UblDependentPriceReference : UblRecordMemory {
  UblOptional<UblNumeric> Percent;
  std::unique_ptr<UblAddress> LocationAddress;
  std::unique_ptr<UblLineReference> DependentLineReference;

  UblDependentPriceReference();
  UblDependentPriceReference(UblDependentPriceReference&&) noexcept;
  UblDependentPriceReference& operator=(UblDependentPriceReference&&) noexcept;
  ~UblDependentPriceReference();
};

// An exchange rate between two currencies. Both currency codes are required, but the rate is not:
// a record can name EUR and PLN with CalculationRate empty, so a conversion has to check for the
// rate first.
struct UblExchangeRate : UblRecordMemory {
  UblCode SourceCurrencyCode;
  // The base rates say how many units of each currency the rate is quoted for. With a source base
  // of 100, a rate for 1 unit is a hundredth of the quoted one.
  UblOptional<UblNumeric> SourceCurrencyBaseRate;
  UblCode TargetCurrencyCode;
  UblOptional<UblNumeric> TargetCurrencyBaseRate;
  UblOptional<UblIdentifier> ExchangeMarketID;
  UblOptional<UblNumeric> CalculationRate;
  // Tells whether the calculation rate is to be multiplied or divided by. Ignoring it can turn the
  // conversion upside down, for example 4.00 in place of 0.25.
  UblOptional<UblCode> MathematicOperatorCode;
  std::optional<XmlDate> Date;
  std::unique_ptr<UblContract> ForeignExchangeContract;

  UblExchangeRate();
  UblExchangeRate(UblExchangeRate&&) noexcept;
  UblExchangeRate& operator=(UblExchangeRate&&) noexcept;
  ~UblExchangeRate();
};

// An organisation or person in some role; the role comes from the member that holds the record.
// Nothing here is required. The name can stand in PartyName, in the registration name of a legal
// entity or in that of a tax scheme, so a lookup needs an order of fallback. Parties also nest
// through agents, head offices, service providers and powers of attorney.
struct UblParty : UblRecordMemory {
  std::optional<bool> MarkCareIndicator;
  std::optional<bool> MarkAttentionIndicator;
  UblOptional<UblIdentifier> WebsiteURI;
  UblOptional<UblIdentifier> LogoReferenceID;
  // The electronic address of the party for document delivery. It is separate from the
  // identifications below and from the tax and company numbers.
  UblOptional<UblIdentifier> EndpointID;
  UblOptional<UblCode> IndustryClassificationCode;
  // A list, since one party may be known under several numbers. To pick the right one, look at the
  // scheme of the identifier and not at its position.
  UblList<UblPartyIdentification> PartyIdentification;
  UblList<UblPartyName> PartyName;
  std::unique_ptr<UblLanguage> Language;
  std::unique_ptr<UblAddress> PostalAddress;
  std::unique_ptr<UblLocation> PhysicalLocation;
  // Tax registrations, one entry per scheme. A tax number is found in CompanyID of the entry whose
  // TaxScheme is the one wanted; taking the first entry is right only where there is a single one.
  UblList<UblPartyTaxScheme> PartyTaxScheme;
  UblList<UblPartyLegalEntity> PartyLegalEntity;
  std::unique_ptr<UblContact> Contact;
  UblList<UblPerson> Person;
  // Another whole party acting for this one. It may have an agent of its own, so recursion through
  // this member needs to end at null.
  std::unique_ptr<UblParty> AgentParty;
  UblList<UblServiceProviderParty> ServiceProviderParty;
  UblList<UblPowerOfAttorney> PowerOfAttorney;
  std::unique_ptr<UblFinancialAccount> FinancialAccount;

  UblParty();
  UblParty(UblParty&&) noexcept;
  UblParty& operator=(UblParty&&) noexcept;
  ~UblParty();
};

// Wraps a single identifier, because the schema repeats the enclosing element and not the
// identifier inside it. That is why UblParty has a list of these records and not a list of
// identifiers.
struct UblPartyIdentification : UblRecordMemory {
  UblIdentifier ID;

  UblPartyIdentification();
  UblPartyIdentification(UblPartyIdentification&&) noexcept;
  UblPartyIdentification& operator=(UblPartyIdentification&&) noexcept;
  ~UblPartyIdentification();
};

// Wraps one trading name. As with UblPartyIdentification, the wrapper exists so that the record
// tree matches the element tree one to one.
struct UblPartyName : UblRecordMemory {
  UblText Name;

  UblPartyName();
  UblPartyName(UblPartyName&&) noexcept;
  UblPartyName& operator=(UblPartyName&&) noexcept;
  ~UblPartyName();
};

// The registration of a party under one tax scheme. CompanyID here is the number given for tax
// purposes, while the member of the same name in UblPartyLegalEntity is the company register
// number. The two must not be mixed up even though their types are equal.
struct UblPartyTaxScheme : UblRecordMemory {
  UblOptional<UblText> RegistrationName;
  UblOptional<UblIdentifier> CompanyID;
  UblOptional<UblCode> TaxLevelCode;
  UblOptional<UblCode> ExemptionReasonCode;
  UblList<UblText> ExemptionReason;
  std::unique_ptr<UblAddress> RegistrationAddress;
  // Says which tax the registration is for. Without it, the number in CompanyID cannot be assigned
  // to a tax.
  std::unique_ptr<UblTaxScheme> TaxScheme;

  UblPartyTaxScheme();
  UblPartyTaxScheme(UblPartyTaxScheme&&) noexcept;
  UblPartyTaxScheme& operator=(UblPartyTaxScheme&&) noexcept;
  ~UblPartyTaxScheme();
};

// Identifies a tax, typically by a short code such as VAT. All members are optional, and the
// jurisdiction is given as a list of addresses.
struct UblTaxScheme : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> Name;
  UblOptional<UblCode> TaxTypeCode;
  UblOptional<UblCode> CurrencyCode;
  UblList<UblAddress> JurisdictionRegionAddress;

  UblTaxScheme();
  UblTaxScheme(UblTaxScheme&&) noexcept;
  UblTaxScheme& operator=(UblTaxScheme&&) noexcept;
  ~UblTaxScheme();
};

// The registered company behind a party: official name, company number, legal form and capital. A
// party has a list of these, where the extension record PlParty has just one.
struct UblPartyLegalEntity : UblRecordMemory {
  UblOptional<UblText> RegistrationName;
  UblOptional<UblIdentifier> CompanyID;
  // The registration and expiration dates are independent of each other. A missing expiration date
  // says only that the document gives none.
  std::optional<XmlDate> RegistrationDate;
  std::optional<XmlDate> RegistrationExpirationDate;
  UblOptional<UblCode> CompanyLegalFormCode;
  UblOptional<UblText> CompanyLegalForm;
  // Three-state like the other indicators: absent, false and true are different answers, and
  // absent should not be shown as a no.
  std::optional<bool> SoleProprietorshipIndicator;
  UblOptional<UblCode> CompanyLiquidationStatusCode;
  UblOptional<UblAmount> CorporateStockAmount;
  std::optional<bool> FullyPaidSharesIndicator;
  std::unique_ptr<UblAddress> RegistrationAddress;
  std::unique_ptr<UblCorporateRegistrationScheme> CorporateRegistrationScheme;
  // The head office is again a full party and can have legal entities itself, which closes a cycle
  // between UblParty and this record.
  std::unique_ptr<UblParty> HeadOfficeParty;
  UblList<UblShareholderParty> ShareholderParty;

  UblPartyLegalEntity();
  UblPartyLegalEntity(UblPartyLegalEntity&&) noexcept;
  UblPartyLegalEntity& operator=(UblPartyLegalEntity&&) noexcept;
  ~UblPartyLegalEntity();
};

// The register in which a company is entered. It has nearly the same shape as UblTaxScheme, but it
// explains the company number and not the tax number.
struct UblCorporateRegistrationScheme : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> Name;
  UblOptional<UblCode> CorporateRegistrationTypeCode;
  UblList<UblAddress> JurisdictionRegionAddress;

  UblCorporateRegistrationScheme();
  UblCorporateRegistrationScheme(UblCorporateRegistrationScheme&&) noexcept;
  UblCorporateRegistrationScheme& operator=(UblCorporateRegistrationScheme&&) noexcept;
  ~UblCorporateRegistrationScheme();
};

// A holder of shares in a legal entity. The percentage and the party are both optional, so a
// shareholder may be named without a share.
struct UblShareholderParty : UblRecordMemory {
  // Spelled as the element is spelled in the UBL 2.1 schema. Changing the spelling would break the
  // rule that a member is named after its element.
  UblOptional<UblNumeric> PartecipationPercent;
  std::unique_ptr<UblParty> Party;

  UblShareholderParty();
  UblShareholderParty(UblShareholderParty&&) noexcept;
  UblShareholderParty& operator=(UblShareholderParty&&) noexcept;
  ~UblShareholderParty();
};

// A party that provides some service to the enclosing party. The provider is a nested UblParty,
// and the service is described by a code, by texts or by both.
struct UblServiceProviderParty : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblCode> ServiceTypeCode;
  UblList<UblText> ServiceType;
  std::unique_ptr<UblParty> Party;
  std::unique_ptr<UblContact> SellerContact;

  UblServiceProviderParty();
  UblServiceProviderParty(UblServiceProviderParty&&) noexcept;
  UblServiceProviderParty& operator=(UblServiceProviderParty&&) noexcept;
  ~UblServiceProviderParty();
};

// An authority given by one party to another. It involves up to three kinds of party: the notary,
// the agent and a list of witnesses. MandateDocumentReference leads on to documents, whose issuer
// is again a party.
struct UblPowerOfAttorney : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  std::optional<XmlDate> IssueDate;
  std::optional<std::string> IssueTime;
  UblList<UblText> Description;
  std::unique_ptr<UblParty> NotaryParty;
  std::unique_ptr<UblParty> AgentParty;
  UblList<UblParty> WitnessParty;
  UblList<UblDocumentReference> MandateDocumentReference;

  UblPowerOfAttorney();
  UblPowerOfAttorney(UblPowerOfAttorney&&) noexcept;
  UblPowerOfAttorney& operator=(UblPowerOfAttorney&&) noexcept;
  ~UblPowerOfAttorney();
};

// The language of a party. ID and LocaleCode are separate ways of naming it, and either may be the
// only one given.
struct UblLanguage : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> Name;
  UblOptional<UblCode> LocaleCode;

  UblLanguage();
  UblLanguage(UblLanguage&&) noexcept;
  UblLanguage& operator=(UblLanguage&&) noexcept;
  ~UblLanguage();
};

// A party in the role of supplier. The party data proper is one level down, in Party; this record
// adds account numbers and contacts by task. A null Party leaves those numbers as the only clue to
// who the supplier is.
struct UblSupplierParty : UblRecordMemory {
  // The account number that the customer uses for this supplier. Compare SupplierAssignedAccountID
  // in UblCustomerParty, which goes in the other direction.
  UblOptional<UblIdentifier> CustomerAssignedAccountID;
  UblList<UblIdentifier> AdditionalAccountID;
  UblOptional<UblText> DataSendingCapability;
  std::unique_ptr<UblParty> Party;
  std::unique_ptr<UblContact> DespatchContact;
  // Contacts here are chosen by task and exist beside the Contact inside Party. Code that looks
  // for one address to write to should settle which of them it prefers.
  std::unique_ptr<UblContact> AccountingContact;
  std::unique_ptr<UblContact> SellerContact;

  UblSupplierParty();
  UblSupplierParty(UblSupplierParty&&) noexcept;
  UblSupplierParty& operator=(UblSupplierParty&&) noexcept;
  ~UblSupplierParty();
};

// A party in the role of customer, built like UblSupplierParty but with account numbers for both
// directions and with delivery and buyer contacts in place of despatch and seller ones. There is
// no common base for the two, so shared handling has to work on the inner Party.
struct UblCustomerParty : UblRecordMemory {
  UblOptional<UblIdentifier> CustomerAssignedAccountID;
  UblOptional<UblIdentifier> SupplierAssignedAccountID;
  UblList<UblIdentifier> AdditionalAccountID;
  std::unique_ptr<UblParty> Party;
  std::unique_ptr<UblContact> DeliveryContact;
  std::unique_ptr<UblContact> AccountingContact;
  std::unique_ptr<UblContact> BuyerContact;

  UblCustomerParty();
  UblCustomerParty(UblCustomerParty&&) noexcept;
  UblCustomerParty& operator=(UblCustomerParty&&) noexcept;
  ~UblCustomerParty();
};

// A natural person, for example a signatory, driver or crew member. It holds personal data such as
// date of birth, nationality and home address, all of it optional. The contact and bank account
// are separate records below it.
struct UblPerson : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> FirstName;
  UblOptional<UblText> FamilyName;
  UblOptional<UblText> Title;
  UblOptional<UblText> MiddleName;
  UblOptional<UblText> OtherName;
  UblOptional<UblText> NameSuffix;
  UblOptional<UblText> JobTitle;
  UblOptional<UblIdentifier> NationalityID;
  UblOptional<UblCode> GenderCode;
  // A parsed date, whereas the other personal details are texts, codes or identifiers.
  std::optional<XmlDate> BirthDate;
  UblOptional<UblText> BirthplaceName;
  UblOptional<UblText> OrganizationDepartment;
  std::unique_ptr<UblContact> Contact;
  std::unique_ptr<UblFinancialAccount> FinancialAccount;
  // Identity papers are given as document references, so the number of a paper is in the ID of the
  // reference and its kind in the document type members.
  UblList<UblDocumentReference> IdentityDocumentReference;
  std::unique_ptr<UblAddress> ResidenceAddress;

  UblPerson();
  UblPerson(UblPerson&&) noexcept;
  UblPerson& operator=(UblPerson&&) noexcept;
  ~UblPerson();
};

// How to reach someone. Telephone, fax and mail have members of their own; any further channel
// goes into OtherCommunication. Name may be a person or a department, since the type does not
// distinguish them.
struct UblContact : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> Name;
  UblOptional<UblText> Telephone;
  UblOptional<UblText> Telefax;
  UblOptional<UblText> ElectronicMail;
  UblList<UblText> Note;
  UblList<UblCommunication> OtherCommunication;

  UblContact();
  UblContact(UblContact&&) noexcept;
  UblContact& operator=(UblContact&&) noexcept;
  ~UblContact();
};

// One further channel of communication. Value is the number or address, and the channel it belongs
// to is told by the code or by the text, either of which may be absent.
struct UblCommunication : UblRecordMemory {
  UblOptional<UblCode> ChannelCode;
  UblOptional<UblText> Channel;
  UblOptional<UblText> Value;

  UblCommunication();
  UblCommunication(UblCommunication&&) noexcept;
  UblCommunication& operator=(UblCommunication&&) noexcept;
  ~UblCommunication();
};

// A postal address that can be given in structured members, in free AddressLine entries or in
// both. All members are optional, so an empty street does not mean an empty address: look at the
// lines as well before reporting that there is none.
struct UblAddress : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblCode> AddressTypeCode;
  UblOptional<UblCode> AddressFormatCode;
  UblOptional<UblText> Postbox;
  UblOptional<UblText> Floor;
  UblOptional<UblText> Room;
  UblOptional<UblText> StreetName;
  UblOptional<UblText> AdditionalStreetName;
  UblOptional<UblText> BlockName;
  UblOptional<UblText> BuildingName;
  // A text and not a number, since house numbers such as 12A or 3/5 are common.
  UblOptional<UblText> BuildingNumber;
  UblOptional<UblText> InhouseMail;
  UblOptional<UblText> Department;
  UblOptional<UblText> MarkAttention;
  UblOptional<UblText> MarkCare;
  UblOptional<UblText> PlotIdentification;
  UblOptional<UblText> CitySubdivisionName;
  UblOptional<UblText> CityName;
  UblOptional<UblText> PostalZone;
  UblOptional<UblText> CountrySubentity;
  // The coded form of CountrySubentity. Both name the region, and the document may give just one
  // of them.
  UblOptional<UblCode> CountrySubentityCode;
  UblOptional<UblText> Region;
  UblOptional<UblText> District;
  UblOptional<UblText> TimezoneOffset;
  UblList<UblAddressLine> AddressLine;
  // The country is a nested record, so reaching its code takes two checks: the pointer first, then
  // the optional code inside.
  std::unique_ptr<UblCountry> Country;
  UblList<UblLocationCoordinate> LocationCoordinate;

  UblAddress();
  UblAddress(UblAddress&&) noexcept;
  UblAddress& operator=(UblAddress&&) noexcept;
  ~UblAddress();
};

// One free line of an address. The order in the surrounding list is the order in which the lines
// are to be printed, so it must be kept.
struct UblAddressLine : UblRecordMemory {
  UblText Line;

  UblAddressLine();
  UblAddressLine(UblAddressLine&&) noexcept;
  UblAddressLine& operator=(UblAddressLine&&) noexcept;
  ~UblAddressLine();
};

// A country by code, by name or by both. Compare countries by IdentificationCode, because the name
// depends on the language of the document.
struct UblCountry : UblRecordMemory {
  UblOptional<UblCode> IdentificationCode;
  UblOptional<UblText> Name;

  UblCountry();
  UblCountry(UblCountry&&) noexcept;
  UblCountry& operator=(UblCountry&&) noexcept;
  ~UblCountry();
};

// One way of paying, such as a transfer or a card. The code is the only required member, and it
// decides which of the account records below is expected to be filled. The type does not enforce
// that match, so the pointer still has to be checked.
struct UblPaymentMeans : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblCode PaymentMeansCode;
  // A due date can stand here, in UblPaymentTerms and, for an invoice, in due_date of the
  // document. UblCreditNote has no due_date member, so for a credit note the date has to come from
  // one of the other places.
  std::optional<XmlDate> PaymentDueDate;
  UblOptional<UblCode> PaymentChannelCode;
  UblOptional<UblIdentifier> InstructionID;
  UblList<UblText> InstructionNote;
  // The payment references to quote with the transfer. This is a list, so a payment can carry more
  // than one.
  UblList<UblIdentifier> PaymentID;
  std::unique_ptr<UblCardAccount> CardAccount;
  std::unique_ptr<UblFinancialAccount> PayerFinancialAccount;
  // The account to be paid into. PayerFinancialAccount above is of the same type but is the
  // account the money leaves from, so a swap would not be caught by the compiler.
  std::unique_ptr<UblFinancialAccount> PayeeFinancialAccount;
  std::unique_ptr<UblCreditAccount> CreditAccount;
  std::unique_ptr<UblPaymentMandate> PaymentMandate;
  std::unique_ptr<UblTradeFinancing> TradeFinancing;

  UblPaymentMeans();
  UblPaymentMeans(UblPaymentMeans&&) noexcept;
  UblPaymentMeans& operator=(UblPaymentMeans&&) noexcept;
  ~UblPaymentMeans();
};

// A payment card. The card number and the network are required once the record exists; dates,
// issuer, chip data and holder are optional.
struct UblCardAccount : UblRecordMemory {
  UblIdentifier PrimaryAccountNumberID;
  UblIdentifier NetworkID;
  UblOptional<UblCode> CardTypeCode;
  std::optional<XmlDate> ValidityStartDate;
  // The end of validity as a full date. ValidityStartDate is independent of it, and either may be
  // absent.
  std::optional<XmlDate> ExpiryDate;
  UblOptional<UblIdentifier> IssuerID;
  UblOptional<UblIdentifier> IssueNumberID;
  UblOptional<UblIdentifier> CV2ID;
  UblOptional<UblCode> CardChipCode;
  UblOptional<UblIdentifier> ChipApplicationID;
  UblOptional<UblText> HolderName;

  UblCardAccount();
  UblCardAccount(UblCardAccount&&) noexcept;
  UblCardAccount& operator=(UblCardAccount&&) noexcept;
  ~UblCardAccount();
};

// An account identified by a single required number, with none of the bank details found in
// UblFinancialAccount.
struct UblCreditAccount : UblRecordMemory {
  UblIdentifier AccountID;

  UblCreditAccount();
  UblCreditAccount(UblCreditAccount&&) noexcept;
  UblCreditAccount& operator=(UblCreditAccount&&) noexcept;
  ~UblCreditAccount();
};

// The authority to collect money from a payer, as used for direct debit. It repeats the payer's
// account beside the one in UblPaymentMeans; the two are read from different elements and may
// differ.
struct UblPaymentMandate : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblCode> MandateTypeCode;
  // Limits the number of collections, while MaximumPaidAmount limits the money. An absent limit
  // means that none is stated and not that it is zero.
  UblOptional<UblNumeric> MaximumPaymentInstructionsNumeric;
  UblOptional<UblAmount> MaximumPaidAmount;
  UblOptional<UblIdentifier> SignatureID;
  std::unique_ptr<UblParty> PayerParty;
  std::unique_ptr<UblFinancialAccount> PayerFinancialAccount;
  std::unique_ptr<UblPeriod> ValidityPeriod;
  std::unique_ptr<UblPeriod> PaymentReversalPeriod;
  UblList<UblClause> Clause;

  UblPaymentMandate();
  UblPaymentMandate(UblPaymentMandate&&) noexcept;
  UblPaymentMandate& operator=(UblPaymentMandate&&) noexcept;
  ~UblPaymentMandate();
};

// Financing of the trade, for example by a letter of credit. The contract document has its own
// member, and other papers go into DocumentReference.
struct UblTradeFinancing : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblCode> FinancingInstrumentCode;
  std::unique_ptr<UblDocumentReference> ContractDocumentReference;
  UblList<UblDocumentReference> DocumentReference;
  std::unique_ptr<UblParty> FinancingParty;
  std::unique_ptr<UblFinancialAccount> FinancingFinancialAccount;
  UblList<UblClause> Clause;

  UblTradeFinancing();
  UblTradeFinancing(UblTradeFinancing&&) noexcept;
  UblTradeFinancing& operator=(UblTradeFinancing&&) noexcept;
  ~UblTradeFinancing();
};

// A bank account. The account number is in ID, and the bank is two steps away: the branch first,
// then its institution. Both steps are pointers and both can be null, so a lookup of the bank name
// has to stop at either one.
struct UblFinancialAccount : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> Name;
  UblOptional<UblText> AliasName;
  UblOptional<UblCode> AccountTypeCode;
  UblOptional<UblCode> AccountFormatCode;
  UblOptional<UblCode> CurrencyCode;
  UblList<UblText> PaymentNote;
  // Holds what is needed to identify the bank. Bank codes may be given for the branch itself or
  // for the institution above it, so it is worth looking at both.
  std::unique_ptr<UblBranch> FinancialInstitutionBranch;
  std::unique_ptr<UblCountry> Country;

  UblFinancialAccount();
  UblFinancialAccount(UblFinancialAccount&&) noexcept;
  UblFinancialAccount& operator=(UblFinancialAccount&&) noexcept;
  ~UblFinancialAccount();
};

// A branch of a bank with its own identifier, name and address. The institution to which it
// belongs is nested below it, not above it.
struct UblBranch : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> Name;
  std::unique_ptr<UblFinancialInstitution> FinancialInstitution;
  std::unique_ptr<UblAddress> Address;

  UblBranch();
  UblBranch(UblBranch&&) noexcept;
  UblBranch& operator=(UblBranch&&) noexcept;
  ~UblBranch();
};

// The bank as a whole. It repeats the members of UblBranch apart from the link upwards, so the
// address here is that of the institution and not of the branch.
struct UblFinancialInstitution : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> Name;
  std::unique_ptr<UblAddress> Address;

  UblFinancialInstitution();
  UblFinancialInstitution(UblFinancialInstitution&&) noexcept;
  UblFinancialInstitution& operator=(UblFinancialInstitution&&) noexcept;
  ~UblFinancialInstitution();
};

// A payment already made, listed in prepaid_payment of an invoice. Credit notes have no such list.
// The sum of these payments and PrepaidAmount in UblMonetaryTotal are separate statements of the
// document.
struct UblPayment : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblAmount> PaidAmount;
  // The day the money arrived, as against PaidDate, the day it was sent. Either may be the only
  // one given.
  std::optional<XmlDate> ReceivedDate;
  std::optional<XmlDate> PaidDate;
  std::optional<std::string> PaidTime;
  UblOptional<UblIdentifier> InstructionID;

  UblPayment();
  UblPayment(UblPayment&&) noexcept;
  UblPayment& operator=(UblPayment&&) noexcept;
  ~UblPayment();
};

// A clause of a contract as a list of texts, used by payment mandates and trade financing. The
// list usually holds language variants or paragraphs, so keep its order.
struct UblClause : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblList<UblText> Content;

  UblClause();
  UblClause(UblClause&&) noexcept;
  UblClause& operator=(UblClause&&) noexcept;
  ~UblClause();
};

// Terms of payment: free texts, discounts, penalties and due dates. All members are optional, and
// in many documents Note is the only one filled. The terms are tied to particular payment means
// through PaymentMeansID.
struct UblPaymentTerms : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  // Refers by value to the ID of UblPaymentMeans records in the same document. No pointer links
  // the two, so a lookup has to compare the identifiers and allow for no match.
  UblList<UblIdentifier> PaymentMeansID;
  UblOptional<UblIdentifier> PrepaidPaymentReferenceID;
  UblList<UblText> Note;
  UblOptional<UblCode> ReferenceEventCode;
  // A percentage, with the corresponding money amount in SettlementDiscountAmount. For a discount
  // of 2 percent on 500.00 the amount would be 10.00; the document may give one, both or neither.
  UblOptional<UblNumeric> SettlementDiscountPercent;
  UblOptional<UblNumeric> PenaltySurchargePercent;
  UblOptional<UblNumeric> PaymentPercent;
  UblOptional<UblAmount> Amount;
  UblOptional<UblAmount> SettlementDiscountAmount;
  UblOptional<UblAmount> PenaltyAmount;
  UblOptional<UblIdentifier> PaymentTermsDetailsURI;
  std::optional<XmlDate> PaymentDueDate;
  // The due date of one instalment, where each instalment has its own UblPaymentTerms entry.
  // PaymentPercent or Amount then gives the share that falls due.
  std::optional<XmlDate> InstallmentDueDate;
  UblOptional<UblText> InvoicingPartyReference;
  std::unique_ptr<UblPeriod> SettlementPeriod;
  std::unique_ptr<UblPeriod> PenaltyPeriod;
  std::unique_ptr<UblExchangeRate> ExchangeRate;
  std::unique_ptr<UblPeriod> ValidityPeriod;

  UblPaymentTerms();
  UblPaymentTerms(UblPaymentTerms&&) noexcept;
  UblPaymentTerms& operator=(UblPaymentTerms&&) noexcept;
  ~UblPaymentTerms();
};

// A reduction or a surcharge. Amounts are the same for both directions, and ChargeIndicator gives
// the sign: an Amount of 20.00 takes a total of 200.00 down to 180.00 when the indicator is false
// and up to 220.00 when it is true. The record occurs on documents, lines, prices and freight.
struct UblAllowanceCharge : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  // A plain bool, because the element is required; there is no absent state to test for here. The
  // extension record PlAllowanceCharge has it as an optional.
  bool ChargeIndicator;
  UblOptional<UblCode> AllowanceChargeReasonCode;
  UblList<UblText> AllowanceChargeReason;
  // The factor that leads from BaseAmount to Amount. Amount is required and stands by itself, so
  // the factor is an explanation and not something that has to be applied again.
  UblOptional<UblNumeric> MultiplierFactorNumeric;
  std::optional<bool> PrepaidIndicator;
  UblOptional<UblNumeric> SequenceNumeric;
  UblAmount Amount;
  UblOptional<UblAmount> BaseAmount;
  UblOptional<UblCode> AccountingCostCode;
  UblOptional<UblText> AccountingCost;
  UblOptional<UblAmount> PerUnitAmount;
  UblList<UblTaxCategory> TaxCategory;
  // Tax on this allowance or charge alone. It leads back to UblTaxTotal but not further to
  // allowances, so the chain ends there.
  std::unique_ptr<UblTaxTotal> TaxTotal;
  UblList<UblPaymentMeans> PaymentMeans;

  UblAllowanceCharge();
  UblAllowanceCharge(UblAllowanceCharge&&) noexcept;
  UblAllowanceCharge& operator=(UblAllowanceCharge&&) noexcept;
  ~UblAllowanceCharge();
};

// The total for one tax, broken down into subtotals. With subtotals of 23.00 and 8.00 the
// TaxAmount would be 31.00; the record carries all three numbers as given and does not compare
// them.
struct UblTaxTotal : UblRecordMemory {
  UblAmount TaxAmount;
  UblOptional<UblAmount> RoundingAmount;
  std::optional<bool> TaxEvidenceIndicator;
  // Tells whether the amounts it concerns already contain the tax. Treat an absent value as
  // unknown, because adding tax that is already included would count it twice.
  std::optional<bool> TaxIncludedIndicator;
  UblList<UblTaxSubtotal> TaxSubtotal;

  UblTaxTotal();
  UblTaxTotal(UblTaxTotal&&) noexcept;
  UblTaxTotal& operator=(UblTaxTotal&&) noexcept;
  ~UblTaxTotal();
};

// The share of a tax total that falls to one category: 100.00 taxable at 23 percent gives a
// TaxAmount of 23.00. Only the tax amount is required. The rate may stand here or in TaxCategory,
// so a lookup has to consider both places.
struct UblTaxSubtotal : UblRecordMemory {
  UblOptional<UblAmount> TaxableAmount;
  UblAmount TaxAmount;
  UblOptional<UblNumeric> CalculationSequenceNumeric;
  // The same tax expressed in the currency of the transaction. It is an additional figure and must
  // not be added to TaxAmount.
  UblOptional<UblAmount> TransactionCurrencyTaxAmount;
  UblOptional<UblNumeric> Percent;
  UblOptional<UblMeasure> BaseUnitMeasure;
  UblOptional<UblAmount> PerUnitAmount;
  UblOptional<UblText> TierRange;
  UblOptional<UblNumeric> TierRatePercent;
  std::unique_ptr<UblTaxCategory> TaxCategory;

  UblTaxSubtotal();
  UblTaxSubtotal(UblTaxSubtotal&&) noexcept;
  UblTaxSubtotal& operator=(UblTaxSubtotal&&) noexcept;
  ~UblTaxSubtotal();
};

// A tax category with its rate. A category for exempt goods has a reason in place of a rate, so an
// empty Percent has to be told apart from an explicit zero.
struct UblTaxCategory : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> Name;
  UblOptional<UblNumeric> Percent;
  UblOptional<UblMeasure> BaseUnitMeasure;
  UblOptional<UblAmount> PerUnitAmount;
  // The coded reason for an exemption, with a list of wordings in TaxExemptionReason. Either can
  // be given without the other.
  UblOptional<UblCode> TaxExemptionReasonCode;
  UblList<UblText> TaxExemptionReason;
  UblOptional<UblText> TierRange;
  UblOptional<UblNumeric> TierRatePercent;
  std::unique_ptr<UblTaxScheme> TaxScheme;

  UblTaxCategory();
  UblTaxCategory(UblTaxCategory&&) noexcept;
  UblTaxCategory& operator=(UblTaxCategory&&) noexcept;
  ~UblTaxCategory();
};

struct UblMonetaryTotal : UblRecordMemory {
  UblOptional<UblAmount> LineExtensionAmount;
  UblOptional<UblAmount> TaxExclusiveAmount;
  UblOptional<UblAmount> TaxInclusiveAmount;
  UblOptional<UblAmount> AllowanceTotalAmount;
  UblOptional<UblAmount> ChargeTotalAmount;
  // Already paid, and therefore subtracted on the way to PayableAmount. It is a single sum,
  // whereas the payments themselves are listed in prepaid_payment of an invoice.
  UblOptional<UblAmount> PrepaidAmount;
  // Small difference from rounding the payable amount. It can be negative as well as positive, so
  // it has to enter a check of the totals with its sign.
  UblOptional<UblAmount> PayableRoundingAmount;
  UblAmount PayableAmount;
  UblOptional<UblAmount> PayableAlternativeAmount;

  UblMonetaryTotal();
  UblMonetaryTotal(UblMonetaryTotal&&) noexcept;
  UblMonetaryTotal& operator=(UblMonetaryTotal&&) noexcept;
  ~UblMonetaryTotal();
};

// Names another document. The ID is required and the issue date is not, which is why
// ubl_references copies the first at once and tests the second before formatting it. The kind of
// document is told by the member that holds the reference, supported by the type code or text.
struct UblDocumentReference : UblRecordMemory {
  UblIdentifier ID;
  std::optional<bool> CopyIndicator;
  UblOptional<UblIdentifier> UUID;
  // When empty, the resulting InvoiceXmlReference has no issue_date either, and documents that
  // share a number cannot be told apart by date.
  std::optional<XmlDate> IssueDate;
  std::optional<std::string> IssueTime;
  UblOptional<UblCode> DocumentTypeCode;
  UblOptional<UblText> DocumentType;
  UblList<UblText> XPath;
  UblOptional<UblIdentifier> LanguageID;
  UblOptional<UblCode> LocaleCode;
  UblOptional<UblIdentifier> VersionID;
  UblOptional<UblCode> DocumentStatusCode;
  UblList<UblText> DocumentDescription;
  // The content of the document, embedded or linked. Most references need no content, so expect
  // null here.
  std::unique_ptr<UblAttachment> Attachment;
  std::unique_ptr<UblPeriod> ValidityPeriod;
  // Leads from a document back to a party. Together with MandateDocumentReference in
  // UblPowerOfAttorney this forms a cycle in the types.
  std::unique_ptr<UblParty> IssuerParty;
  std::unique_ptr<UblResultOfVerification> ResultOfVerification;

  UblDocumentReference();
  UblDocumentReference(UblDocumentReference&&) noexcept;
  UblDocumentReference& operator=(UblDocumentReference&&) noexcept;
  ~UblDocumentReference();
};

// Gives the content of a document in one of two ways: inside the XML as a binary object, or
// outside it by reference. The type permits both at once and also neither, so test each of them
// separately.
struct UblAttachment : UblRecordMemory {
  // Can be large, since the whole attached document sits in the tree. Moving the record is
  // preferable to rebuilding it, and copying is ruled out by the type anyway.
  UblOptional<UblBinaryObject> EmbeddedDocumentBinaryObject;
  std::unique_ptr<UblExternalReference> ExternalReference;

  UblAttachment();
  UblAttachment(UblAttachment&&) noexcept;
  UblAttachment& operator=(UblAttachment&&) noexcept;
  ~UblAttachment();
};

// Points to content outside the XML. URI is optional like the rest, so a record may describe a
// document by name and hash without saying where it is.
struct UblExternalReference : UblRecordMemory {
  UblOptional<UblIdentifier> URI;
  // Only usable together with HashAlgorithmMethod, which says how it was computed. If that member
  // is empty, the hash cannot be compared with anything.
  UblOptional<UblText> DocumentHash;
  UblOptional<UblText> HashAlgorithmMethod;
  // After this date the link may no longer work. The time of day is a separate text member.
  std::optional<XmlDate> ExpiryDate;
  std::optional<std::string> ExpiryTime;
  UblOptional<UblCode> MimeCode;
  UblOptional<UblCode> FormatCode;
  UblOptional<UblCode> EncodingCode;
  UblOptional<UblCode> CharacterSetCode;
  UblOptional<UblText> FileName;
  UblList<UblText> Description;

  UblExternalReference();
  UblExternalReference(UblExternalReference&&) noexcept;
  UblExternalReference& operator=(UblExternalReference&&) noexcept;
  ~UblExternalReference();
};

// A signature as described in the document: who signed, by which method and with what attachment.
// It carries the statements of the document and no result of a cryptographic check.
struct UblSignature : UblRecordMemory {
  UblIdentifier ID;
  UblList<UblText> Note;
  std::optional<XmlDate> ValidationDate;
  std::optional<std::string> ValidationTime;
  UblOptional<UblIdentifier> ValidatorID;
  UblOptional<UblText> CanonicalizationMethod;
  UblOptional<UblText> SignatureMethod;
  std::unique_ptr<UblParty> SignatoryParty;
  std::unique_ptr<UblAttachment> DigitalSignatureAttachment;
  // The document that the signature covers. Where it is null, the covered document follows from
  // the place at which the signature stands.
  std::unique_ptr<UblDocumentReference> OriginalDocumentReference;

  UblSignature();
  UblSignature(UblSignature&&) noexcept;
  UblSignature& operator=(UblSignature&&) noexcept;
  ~UblSignature();
};

// The result of a verification that somebody else carried out, as reported in the document.
// ValidationResultCode is optional, so a record without it says that a check took place but not
// how it ended.
struct UblResultOfVerification : UblRecordMemory {
  UblOptional<UblIdentifier> ValidatorID;
  UblOptional<UblCode> ValidationResultCode;
  std::optional<XmlDate> ValidationDate;
  std::optional<std::string> ValidationTime;
  UblOptional<UblText> ValidateProcess;
  UblOptional<UblText> ValidateTool;
  UblOptional<UblText> ValidateToolVersion;
  std::unique_ptr<UblParty> SignatoryParty;

  UblResultOfVerification();
  UblResultOfVerification(UblResultOfVerification&&) noexcept;
  UblResultOfVerification& operator=(UblResultOfVerification&&) noexcept;
  ~UblResultOfVerification();
};

// A project that the invoice belongs to. It occurs in UblInvoice through project_reference and has
// no place in UblCreditNote, so code that handles both document types must get the project from
// the invoice alone.
struct UblProjectReference : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblIdentifier> UUID;
  std::optional<XmlDate> IssueDate;
  UblList<UblWorkPhaseReference> WorkPhaseReference;

  UblProjectReference();
  UblProjectReference(UblProjectReference&&) noexcept;
  UblProjectReference& operator=(UblProjectReference&&) noexcept;
  ~UblProjectReference();
};

// A phase of work within a project, for partial billing. ProgressPercent is the state of the phase
// and says nothing about the amount billed.
struct UblWorkPhaseReference : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblCode> WorkPhaseCode;
  UblList<UblText> WorkPhase;
  UblOptional<UblNumeric> ProgressPercent;
  std::optional<XmlDate> StartDate;
  std::optional<XmlDate> EndDate;
  UblList<UblDocumentReference> WorkOrderDocumentReference;

  UblWorkPhaseReference();
  UblWorkPhaseReference(UblWorkPhaseReference&&) noexcept;
  UblWorkPhaseReference& operator=(UblWorkPhaseReference&&) noexcept;
  ~UblWorkPhaseReference();
};

// A contract with its dates, kind and documents. It is reached from exchange rates and
// consignments. Through ContractualDelivery it leads on to a delivery and from there to the whole
// transport part of the tree.
struct UblContract : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  std::optional<XmlDate> IssueDate;
  std::optional<std::string> IssueTime;
  // The nomination date belongs to the ordering of services under the contract and is separate
  // from the day of issue. NominationPeriod gives a span in place of a day.
  std::optional<XmlDate> NominationDate;
  std::optional<std::string> NominationTime;
  UblOptional<UblCode> ContractTypeCode;
  UblOptional<UblText> ContractType;
  UblList<UblText> Note;
  UblOptional<UblIdentifier> VersionID;
  UblList<UblText> Description;
  std::unique_ptr<UblPeriod> ValidityPeriod;
  UblList<UblDocumentReference> ContractDocumentReference;
  std::unique_ptr<UblPeriod> NominationPeriod;
  std::unique_ptr<UblDelivery> ContractualDelivery;

  UblContract();
  UblContract(UblContract&&) noexcept;
  UblContract& operator=(UblContract&&) noexcept;
  ~UblContract();
};

// A span of time. Both ends are optional, so a period may be open on either side or be given as a
// duration or a description only. Check the end that is needed before calculating with it.
struct UblPeriod : UblRecordMemory {
  std::optional<XmlDate> StartDate;
  std::optional<std::string> StartTime;
  std::optional<XmlDate> EndDate;
  std::optional<std::string> EndTime;
  // The length as a measure with a unit. If both dates are present as well, all three are separate
  // statements and may disagree.
  UblOptional<UblMeasure> DurationMeasure;
  // For an invoice period this code can say which event fixes the tax point. It is a list, so
  // several codes may be given.
  UblList<UblCode> DescriptionCode;
  UblList<UblText> Description;

  UblPeriod();
  UblPeriod(UblPeriod&&) noexcept;
  UblPeriod& operator=(UblPeriod&&) noexcept;
  ~UblPeriod();
};

// The state of a shipment, consignment or similar object at a given time. Lists of this record
// form a history, with ReferenceDate and SequenceID as the means to put the entries in order.
struct UblStatus : UblRecordMemory {
  UblOptional<UblCode> ConditionCode;
  std::optional<XmlDate> ReferenceDate;
  std::optional<std::string> ReferenceTime;
  UblList<UblText> Description;
  UblOptional<UblCode> StatusReasonCode;
  UblList<UblText> StatusReason;
  UblOptional<UblIdentifier> SequenceID;
  UblList<UblText> Text;
  std::optional<bool> IndicationIndicator;
  UblOptional<UblNumeric> Percent;
  UblOptional<UblNumeric> ReliabilityPercent;
  // Measured conditions, held as dimension records. The similar name ConditionCode above is a
  // coded state and not a measurement.
  UblList<UblDimension> Condition;

  UblStatus();
  UblStatus(UblStatus&&) noexcept;
  UblStatus& operator=(UblStatus&&) noexcept;
  ~UblStatus();
};

// One extension of the document, and the point where the standard part of the tree hands over to
// the Pl records. The identifying members describe who defined the extension; the data itself is
// in ExtensionContent.
struct UblExtension : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> Name;
  UblOptional<UblIdentifier> ExtensionAgencyID;
  UblOptional<UblText> ExtensionAgencyName;
  UblOptional<UblIdentifier> ExtensionVersionID;
  UblOptional<UblIdentifier> ExtensionAgencyURI;
  UblOptional<UblIdentifier> ExtensionURI;
  UblOptional<UblCode> ExtensionReasonCode;
  UblOptional<UblText> ExtensionReason;
  // The single pointer in this header whose pointee is not defined here. Testing it for null works
  // with the forward declaration alone, but following it needs the complete type.
  std::unique_ptr<PlExtensionElement> ExtensionContent;

  UblExtension();
  UblExtension(UblExtension&&) noexcept;
  UblExtension& operator=(UblExtension&&) noexcept;
  ~UblExtension();
};

// The container for all extensions of a document, held by ubl_extensions. Search the list for the
// entry wanted, since a document may carry several extensions in any order.
struct UblExtensions : UblRecordMemory {
  UblList<UblExtension> UBLExtension;

  UblExtensions();
  UblExtensions(UblExtensions&&) noexcept;
  UblExtensions& operator=(UblExtensions&&) noexcept;
  ~UblExtensions();
};

// A place, described by name, code, address or coordinates. Locations nest: a port may contain
// terminals as SubsidiaryLocation, and each of these is a full location again.
struct UblLocation : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblList<UblText> Description;
  UblList<UblText> Conditions;
  UblOptional<UblText> CountrySubentity;
  UblOptional<UblCode> CountrySubentityCode;
  UblOptional<UblCode> LocationTypeCode;
  UblOptional<UblIdentifier> InformationURI;
  UblOptional<UblText> Name;
  UblList<UblPeriod> ValidityPeriod;
  // The address is optional here, while the same place may be given elsewhere as a bare
  // UblAddress. UblDelivery, for instance, has both forms.
  std::unique_ptr<UblAddress> Address;
  UblList<UblLocation> SubsidiaryLocation;
  UblList<UblLocationCoordinate> LocationCoordinate;

  UblLocation();
  UblLocation(UblLocation&&) noexcept;
  UblLocation& operator=(UblLocation&&) noexcept;
  ~UblLocation();
};

// A geographic position split into degrees, minutes and a direction. To get a signed decimal
// number all three are needed: 52 degrees and 30 minutes north is 52.5, and the same figures south
// are -52.5. Each of them is optional, so check before converting.
struct UblLocationCoordinate : UblRecordMemory {
  UblOptional<UblCode> CoordinateSystemCode;
  UblOptional<UblMeasure> LatitudeDegreesMeasure;
  UblOptional<UblMeasure> LatitudeMinutesMeasure;
  UblOptional<UblCode> LatitudeDirectionCode;
  UblOptional<UblMeasure> LongitudeDegreesMeasure;
  UblOptional<UblMeasure> LongitudeMinutesMeasure;
  UblOptional<UblCode> LongitudeDirectionCode;
  UblOptional<UblMeasure> AltitudeMeasure;

  UblLocationCoordinate();
  UblLocationCoordinate(UblLocationCoordinate&&) noexcept;
  UblLocationCoordinate& operator=(UblLocationCoordinate&&) noexcept;
  ~UblLocationCoordinate();
};

// The sending of goods. Four moments are told apart: requested, estimated, actual and guaranteed,
// each as a date and a separate time. Use the actual one for what happened and the others for what
// was planned.
struct UblDespatch : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  std::optional<XmlDate> RequestedDespatchDate;
  std::optional<std::string> RequestedDespatchTime;
  std::optional<XmlDate> EstimatedDespatchDate;
  std::optional<std::string> EstimatedDespatchTime;
  std::optional<XmlDate> ActualDespatchDate;
  std::optional<std::string> ActualDespatchTime;
  std::optional<XmlDate> GuaranteedDespatchDate;
  std::optional<std::string> GuaranteedDespatchTime;
  UblOptional<UblIdentifier> ReleaseID;
  UblList<UblText> Instructions;
  // The place of despatch can be given as an address or as a location, which may contain an
  // address of its own. The record does not say which takes precedence.
  std::unique_ptr<UblAddress> DespatchAddress;
  std::unique_ptr<UblLocation> DespatchLocation;
  std::unique_ptr<UblParty> DespatchParty;
  std::unique_ptr<UblParty> CarrierParty;
  UblList<UblParty> NotifyParty;
  std::unique_ptr<UblContact> Contact;
  std::unique_ptr<UblPeriod> EstimatedDespatchPeriod;
  std::unique_ptr<UblPeriod> RequestedDespatchPeriod;

  UblDespatch();
  UblDespatch(UblDespatch&&) noexcept;
  UblDespatch& operator=(UblDespatch&&) noexcept;
  ~UblDespatch();
};

// The collection of goods. Earliest and latest mark the agreed window and actual the real moment.
// The record corresponds to UblDespatch on the sending side and UblDelivery on the receiving side.
struct UblPickup : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  std::optional<XmlDate> ActualPickupDate;
  std::optional<std::string> ActualPickupTime;
  std::optional<XmlDate> EarliestPickupDate;
  std::optional<std::string> EarliestPickupTime;
  std::optional<XmlDate> LatestPickupDate;
  std::optional<std::string> LatestPickupTime;
  std::unique_ptr<UblLocation> PickupLocation;
  std::unique_ptr<UblParty> PickupParty;

  UblPickup();
  UblPickup(UblPickup&&) noexcept;
  UblPickup& operator=(UblPickup&&) noexcept;
  ~UblPickup();
};

// The handing over of goods: when, where, by whom and to whom. It may name its shipment, and a
// shipment may name its delivery, so the two types refer to each other and a walk that follows
// both links needs a rule for where to stop.
struct UblDelivery : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblQuantity> Quantity;
  UblOptional<UblQuantity> MinimumQuantity;
  UblOptional<UblQuantity> MaximumQuantity;
  // The day on which the goods were actually delivered. LatestDeliveryDate is a deadline, so the
  // two must not be used in place of each other.
  std::optional<XmlDate> ActualDeliveryDate;
  std::optional<std::string> ActualDeliveryTime;
  std::optional<XmlDate> LatestDeliveryDate;
  std::optional<std::string> LatestDeliveryTime;
  UblOptional<UblIdentifier> ReleaseID;
  UblOptional<UblIdentifier> TrackingID;
  // The address may be here or inside DeliveryLocation. Code that needs the place of delivery
  // should look in both.
  std::unique_ptr<UblAddress> DeliveryAddress;
  std::unique_ptr<UblLocation> DeliveryLocation;
  std::unique_ptr<UblLocation> AlternativeDeliveryLocation;
  std::unique_ptr<UblPeriod> RequestedDeliveryPeriod;
  std::unique_ptr<UblPeriod> PromisedDeliveryPeriod;
  std::unique_ptr<UblPeriod> EstimatedDeliveryPeriod;
  std::unique_ptr<UblParty> CarrierParty;
  std::unique_ptr<UblParty> DeliveryParty;
  UblList<UblParty> NotifyParty;
  std::unique_ptr<UblDespatch> Despatch;
  UblList<UblDeliveryTerms> DeliveryTerms;
  // The smallest and largest units of delivery are single records, whereas UblPackage and
  // UblItemLocationQuantity keep lists of the same type.
  std::unique_ptr<UblDeliveryUnit> MinimumDeliveryUnit;
  std::unique_ptr<UblDeliveryUnit> MaximumDeliveryUnit;
  std::unique_ptr<UblShipment> Shipment;

  UblDelivery();
  UblDelivery(UblDelivery&&) noexcept;
  UblDelivery& operator=(UblDelivery&&) noexcept;
  ~UblDelivery();
};

// Terms of delivery, including who bears the risk of loss. The amount and the allowance or charge
// are the money side of these terms and are separate from the totals of the document.
struct UblDeliveryTerms : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblList<UblText> SpecialTerms;
  UblOptional<UblCode> LossRiskResponsibilityCode;
  UblList<UblText> LossRisk;
  UblOptional<UblAmount> Amount;
  std::unique_ptr<UblLocation> DeliveryLocation;
  std::unique_ptr<UblAllowanceCharge> AllowanceCharge;

  UblDeliveryTerms();
  UblDeliveryTerms(UblDeliveryTerms&&) noexcept;
  UblDeliveryTerms& operator=(UblDeliveryTerms&&) noexcept;
  ~UblDeliveryTerms();
};

// Goods that travel together. The quantities, weights and values are totals for the shipment,
// while the parts are found in the consignments, goods items and handling units. As the totals are
// given independently, they need not equal the sum of the parts.
struct UblShipment : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblCode> ShippingPriorityLevelCode;
  UblOptional<UblCode> HandlingCode;
  UblList<UblText> HandlingInstructions;
  UblList<UblText> Information;
  UblOptional<UblMeasure> GrossWeightMeasure;
  UblOptional<UblMeasure> NetWeightMeasure;
  // The weight without any packing, as against NetWeightMeasure. The names are close, so check
  // which one a calculation needs.
  UblOptional<UblMeasure> NetNetWeightMeasure;
  UblOptional<UblMeasure> GrossVolumeMeasure;
  UblOptional<UblMeasure> NetVolumeMeasure;
  UblOptional<UblQuantity> TotalGoodsItemQuantity;
  UblOptional<UblQuantity> TotalTransportHandlingUnitQuantity;
  UblOptional<UblAmount> InsuranceValueAmount;
  UblOptional<UblAmount> DeclaredCustomsValueAmount;
  UblOptional<UblAmount> DeclaredForCarriageValueAmount;
  UblOptional<UblAmount> DeclaredStatisticsValueAmount;
  UblOptional<UblAmount> FreeOnBoardValueAmount;
  UblList<UblText> SpecialInstructions;
  UblList<UblText> DeliveryInstructions;
  std::optional<bool> SplitConsignmentIndicator;
  UblOptional<UblQuantity> ConsignmentQuantity;
  UblList<UblConsignment> Consignment;
  // The link by which an invoice line can be reached from its own delivery: goods items carry a
  // list of invoice lines.
  UblList<UblGoodsItem> GoodsItem;
  UblList<UblShipmentStage> ShipmentStage;
  // Refers back to a delivery. When the shipment was itself reached from a delivery, the nested
  // one is a separate record and not a pointer to the outer one.
  std::unique_ptr<UblDelivery> Delivery;
  UblList<UblTransportHandlingUnit> TransportHandlingUnit;
  std::unique_ptr<UblAddress> ReturnAddress;
  std::unique_ptr<UblAddress> OriginAddress;
  std::unique_ptr<UblLocation> FirstArrivalPortLocation;
  std::unique_ptr<UblLocation> LastExitPortLocation;
  std::unique_ptr<UblCountry> ExportCountry;
  UblList<UblAllowanceCharge> FreightAllowanceCharge;

  UblShipment();
  UblShipment(UblShipment&&) noexcept;
  UblShipment& operator=(UblShipment&&) noexcept;
  ~UblShipment();
};

// Goods handed to a carrier under one transport contract. It is the widest record of the tree,
// because each participant, date and stage has a member of its own. Consignments nest through
// ChildConsignment and also contain whole shipments through ConsolidatedShipment.
struct UblConsignment : UblRecordMemory {
  UblIdentifier ID;
  // The same consignment may have a different number for each participant. These members hold the
  // numbers by who assigned them, so match a number against the right one and not against all.
  UblOptional<UblIdentifier> CarrierAssignedID;
  UblOptional<UblIdentifier> ConsigneeAssignedID;
  UblOptional<UblIdentifier> ConsignorAssignedID;
  UblOptional<UblIdentifier> FreightForwarderAssignedID;
  UblOptional<UblIdentifier> BrokerAssignedID;
  UblOptional<UblIdentifier> ContractedCarrierAssignedID;
  UblOptional<UblIdentifier> PerformingCarrierAssignedID;
  UblList<UblText> SummaryDescription;
  UblOptional<UblAmount> TotalInvoiceAmount;
  UblOptional<UblAmount> DeclaredCustomsValueAmount;
  UblList<UblText> TariffDescription;
  UblOptional<UblCode> TariffCode;
  UblOptional<UblAmount> InsurancePremiumAmount;
  UblOptional<UblMeasure> GrossWeightMeasure;
  UblOptional<UblMeasure> NetWeightMeasure;
  UblOptional<UblMeasure> NetNetWeightMeasure;
  UblOptional<UblMeasure> ChargeableWeightMeasure;
  UblOptional<UblMeasure> GrossVolumeMeasure;
  UblOptional<UblMeasure> NetVolumeMeasure;
  UblOptional<UblMeasure> LoadingLengthMeasure;
  UblList<UblText> Remarks;
  // The indicators from here on are independent of each other, so several kinds of cargo may be
  // marked at once. An absent indicator is not the same as a denial.
  std::optional<bool> HazardousRiskIndicator;
  std::optional<bool> AnimalFoodIndicator;
  std::optional<bool> HumanFoodIndicator;
  std::optional<bool> LivestockIndicator;
  std::optional<bool> BulkCargoIndicator;
  std::optional<bool> ContainerizedIndicator;
  std::optional<bool> GeneralCargoIndicator;
  std::optional<bool> SpecialSecurityIndicator;
  std::optional<bool> ThirdPartyPayerIndicator;
  UblList<UblText> CarrierServiceInstructions;
  UblList<UblText> CustomsClearanceServiceInstructions;
  UblList<UblText> ForwarderServiceInstructions;
  UblList<UblText> SpecialServiceInstructions;
  UblOptional<UblIdentifier> SequenceID;
  UblOptional<UblCode> ShippingPriorityLevelCode;
  UblOptional<UblCode> HandlingCode;
  UblList<UblText> HandlingInstructions;
  UblList<UblText> Information;
  UblOptional<UblQuantity> TotalGoodsItemQuantity;
  UblOptional<UblQuantity> TotalTransportHandlingUnitQuantity;
  UblOptional<UblAmount> InsuranceValueAmount;
  UblOptional<UblAmount> DeclaredForCarriageValueAmount;
  UblOptional<UblAmount> DeclaredStatisticsValueAmount;
  UblOptional<UblAmount> FreeOnBoardValueAmount;
  UblList<UblText> SpecialInstructions;
  std::optional<bool> SplitConsignmentIndicator;
  UblList<UblText> DeliveryInstructions;
  UblOptional<UblQuantity> ConsignmentQuantity;
  std::optional<bool> ConsolidatableIndicator;
  UblList<UblText> HaulageInstructions;
  UblOptional<UblIdentifier> LoadingSequenceID;
  UblOptional<UblQuantity> ChildConsignmentQuantity;
  UblOptional<UblQuantity> TotalPackagesQuantity;
  UblList<UblShipment> ConsolidatedShipment;
  UblList<UblCustomsDeclaration> CustomsDeclaration;
  // Events are split into requested and planned, for pickup and for delivery. Further events,
  // including those that happened, go into the TransportEvent list.
  std::unique_ptr<UblTransportEvent> RequestedPickupTransportEvent;
  std::unique_ptr<UblTransportEvent> RequestedDeliveryTransportEvent;
  std::unique_ptr<UblTransportEvent> PlannedPickupTransportEvent;
  std::unique_ptr<UblTransportEvent> PlannedDeliveryTransportEvent;
  UblList<UblStatus> Status;
  // A consignment within this one. ChildConsignmentQuantity is a figure of its own and need not
  // match the length of this list.
  UblList<UblConsignment> ChildConsignment;
  // The participants from here on are each a separate full party, even when one company fills
  // several roles. Equality has to be established from identifiers, since no record is shared
  // between two owners.
  std::unique_ptr<UblParty> ConsigneeParty;
  std::unique_ptr<UblParty> ExporterParty;
  std::unique_ptr<UblParty> ConsignorParty;
  std::unique_ptr<UblParty> ImporterParty;
  std::unique_ptr<UblParty> CarrierParty;
  std::unique_ptr<UblParty> FreightForwarderParty;
  std::unique_ptr<UblParty> NotifyParty;
  std::unique_ptr<UblParty> OriginalDespatchParty;
  std::unique_ptr<UblParty> FinalDeliveryParty;
  std::unique_ptr<UblParty> PerformingCarrierParty;
  std::unique_ptr<UblParty> SubstituteCarrierParty;
  std::unique_ptr<UblParty> LogisticsOperatorParty;
  std::unique_ptr<UblParty> TransportAdvisorParty;
  std::unique_ptr<UblParty> HazardousItemNotificationParty;
  std::unique_ptr<UblParty> InsuranceParty;
  std::unique_ptr<UblParty> MortgageHolderParty;
  std::unique_ptr<UblParty> BillOfLadingHolderParty;
  std::unique_ptr<UblCountry> OriginalDepartureCountry;
  std::unique_ptr<UblCountry> FinalDestinationCountry;
  UblList<UblCountry> TransitCountry;
  std::unique_ptr<UblContract> TransportContract;
  UblList<UblTransportEvent> TransportEvent;
  std::unique_ptr<UblTransportationService> OriginalDespatchTransportationService;
  std::unique_ptr<UblTransportationService> FinalDeliveryTransportationService;
  std::unique_ptr<UblDeliveryTerms> DeliveryTerms;
  // Payment terms by purpose: general, collect, disbursement and prepaid. They share one type, so
  // only the member name separates them.
  std::unique_ptr<UblPaymentTerms> PaymentTerms;
  std::unique_ptr<UblPaymentTerms> CollectPaymentTerms;
  std::unique_ptr<UblPaymentTerms> DisbursementPaymentTerms;
  std::unique_ptr<UblPaymentTerms> PrepaidPaymentTerms;
  UblList<UblAllowanceCharge> FreightAllowanceCharge;
  UblList<UblAllowanceCharge> ExtraAllowanceCharge;
  // The journey is divided into main carriage and the stages before and after it. Putting the
  // route together means taking the pre-carriage first, then this list, then the on-carriage.
  UblList<UblShipmentStage> MainCarriageShipmentStage;
  UblList<UblShipmentStage> PreCarriageShipmentStage;
  UblList<UblShipmentStage> OnCarriageShipmentStage;
  UblList<UblTransportHandlingUnit> TransportHandlingUnit;
  std::unique_ptr<UblLocation> FirstArrivalPortLocation;
  std::unique_ptr<UblLocation> LastExitPortLocation;

  UblConsignment();
  UblConsignment(UblConsignment&&) noexcept;
  UblConsignment& operator=(UblConsignment&&) noexcept;
  ~UblConsignment();
};

// Goods within a shipment or package, with customs values and weights. The record joins the
// transport side of the tree to the invoice side through InvoiceLine, and it nests through
// ContainedGoodsItem.
struct UblGoodsItem : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblIdentifier> SequenceNumberID;
  UblList<UblText> Description;
  std::optional<bool> HazardousRiskIndicator;
  // The values from here on serve different purposes, such as customs, carriage, statistics and
  // insurance. They describe the same goods and must not be added up.
  UblOptional<UblAmount> DeclaredCustomsValueAmount;
  UblOptional<UblAmount> DeclaredForCarriageValueAmount;
  UblOptional<UblAmount> DeclaredStatisticsValueAmount;
  UblOptional<UblAmount> FreeOnBoardValueAmount;
  UblOptional<UblAmount> InsuranceValueAmount;
  UblOptional<UblAmount> ValueAmount;
  UblOptional<UblMeasure> GrossWeightMeasure;
  UblOptional<UblMeasure> NetWeightMeasure;
  UblOptional<UblMeasure> NetNetWeightMeasure;
  UblOptional<UblMeasure> ChargeableWeightMeasure;
  UblOptional<UblMeasure> GrossVolumeMeasure;
  UblOptional<UblMeasure> NetVolumeMeasure;
  UblOptional<UblQuantity> Quantity;
  UblOptional<UblCode> PreferenceCriterionCode;
  UblOptional<UblIdentifier> RequiredCustomsID;
  UblOptional<UblCode> CustomsStatusCode;
  UblOptional<UblQuantity> CustomsTariffQuantity;
  std::optional<bool> CustomsImportClassifiedIndicator;
  UblOptional<UblQuantity> ChargeableQuantity;
  UblOptional<UblQuantity> ReturnableQuantity;
  UblOptional<UblIdentifier> TraceID;
  UblList<UblItem> Item;
  UblList<UblGoodsItemContainer> GoodsItemContainer;
  UblList<UblAllowanceCharge> FreightAllowanceCharge;
  // Whole invoice lines inside a goods item, which completes the cycle from an invoice line
  // through its delivery and shipment. These lines are separate records and not references to the
  // lines of the outer document.
  UblList<UblInvoiceLine> InvoiceLine;
  UblList<UblTemperature> Temperature;
  // Goods packed within these goods. A count of all goods has to descend through this list as well
  // as the one in the shipment.
  UblList<UblGoodsItem> ContainedGoodsItem;
  std::unique_ptr<UblAddress> OriginAddress;
  std::unique_ptr<UblDelivery> Delivery;
  std::unique_ptr<UblPickup> Pickup;
  std::unique_ptr<UblDespatch> Despatch;
  UblList<UblDimension> MeasurementDimension;
  UblList<UblPackage> ContainingPackage;
  std::unique_ptr<UblDocumentReference> ShipmentDocumentReference;
  // The permitted range of temperature. The Temperature list above gives further values, each
  // named by its AttributeID.
  std::unique_ptr<UblTemperature> MinimumTemperature;
  std::unique_ptr<UblTemperature> MaximumTemperature;

  UblGoodsItem();
  UblGoodsItem(UblGoodsItem&&) noexcept;
  UblGoodsItem& operator=(UblGoodsItem&&) noexcept;
  ~UblGoodsItem();
};

// Says how much of a goods item travels in which container. Goods that are split over two
// containers have two of these records, each with its own quantity.
struct UblGoodsItemContainer : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblQuantity> Quantity;
  UblList<UblTransportEquipment> TransportEquipment;

  UblGoodsItemContainer();
  UblGoodsItemContainer(UblGoodsItemContainer&&) noexcept;
  UblGoodsItemContainer& operator=(UblGoodsItemContainer&&) noexcept;
  ~UblGoodsItemContainer();
};

// A customs declaration by number, with the party that issued it. The content of the declaration
// is not modelled here.
struct UblCustomsDeclaration : UblRecordMemory {
  UblIdentifier ID;
  std::unique_ptr<UblParty> IssuerParty;

  UblCustomsDeclaration();
  UblCustomsDeclaration(UblCustomsDeclaration&&) noexcept;
  UblCustomsDeclaration& operator=(UblCustomsDeclaration&&) noexcept;
  ~UblCustomsDeclaration();
};

// One leg of a journey with one means of transport. Most members are events named for their role,
// and they share the type UblTransportEvent, so only the member name separates a loading from an
// unloading. A leg normally fills just a few of them.
struct UblShipmentStage : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblCode> TransportModeCode;
  UblOptional<UblCode> TransportMeansTypeCode;
  UblOptional<UblCode> TransitDirectionCode;
  // Marks a leg before the main carriage, as OnCarriageIndicator marks one after it. The type does
  // not prevent both from being true.
  std::optional<bool> PreCarriageIndicator;
  std::optional<bool> OnCarriageIndicator;
  std::optional<XmlDate> EstimatedDeliveryDate;
  std::optional<std::string> EstimatedDeliveryTime;
  std::optional<XmlDate> RequiredDeliveryDate;
  std::optional<std::string> RequiredDeliveryTime;
  UblOptional<UblIdentifier> LoadingSequenceID;
  UblOptional<UblIdentifier> SuccessiveSequenceID;
  UblList<UblText> Instructions;
  UblList<UblText> DemurrageInstructions;
  UblOptional<UblQuantity> CrewQuantity;
  UblOptional<UblQuantity> PassengerQuantity;
  std::unique_ptr<UblPeriod> TransitPeriod;
  UblList<UblParty> CarrierParty;
  std::unique_ptr<UblTransportMeans> TransportMeans;
  // Ports of loading, unloading and transshipment are locations, whereas the events below say when
  // something happened there and may name a location of their own.
  std::unique_ptr<UblLocation> LoadingPortLocation;
  std::unique_ptr<UblLocation> UnloadingPortLocation;
  std::unique_ptr<UblLocation> TransshipPortLocation;
  std::unique_ptr<UblTransportEvent> LoadingTransportEvent;
  std::unique_ptr<UblTransportEvent> ExaminationTransportEvent;
  std::unique_ptr<UblTransportEvent> AvailabilityTransportEvent;
  std::unique_ptr<UblTransportEvent> ExportationTransportEvent;
  std::unique_ptr<UblTransportEvent> DischargeTransportEvent;
  std::unique_ptr<UblTransportEvent> WarehousingTransportEvent;
  std::unique_ptr<UblTransportEvent> TakeoverTransportEvent;
  std::unique_ptr<UblTransportEvent> OptionalTakeoverTransportEvent;
  std::unique_ptr<UblTransportEvent> DropoffTransportEvent;
  std::unique_ptr<UblTransportEvent> ActualPickupTransportEvent;
  std::unique_ptr<UblTransportEvent> DeliveryTransportEvent;
  std::unique_ptr<UblTransportEvent> ReceiptTransportEvent;
  std::unique_ptr<UblTransportEvent> StorageTransportEvent;
  std::unique_ptr<UblTransportEvent> AcceptanceTransportEvent;
  std::unique_ptr<UblParty> TerminalOperatorParty;
  std::unique_ptr<UblParty> CustomsAgentParty;
  std::unique_ptr<UblPeriod> EstimatedTransitPeriod;
  UblList<UblAllowanceCharge> FreightAllowanceCharge;
  std::unique_ptr<UblLocation> FreightChargeLocation;
  // One of the lists among the mostly single events. Detentions can happen more than once on a
  // leg, so code that gathers all events has to deal with both forms.
  UblList<UblTransportEvent> DetentionTransportEvent;
  std::unique_ptr<UblTransportEvent> RequestedDepartureTransportEvent;
  std::unique_ptr<UblTransportEvent> RequestedArrivalTransportEvent;
  UblList<UblTransportEvent> RequestedWaypointTransportEvent;
  std::unique_ptr<UblTransportEvent> PlannedDepartureTransportEvent;
  std::unique_ptr<UblTransportEvent> PlannedArrivalTransportEvent;
  UblList<UblTransportEvent> PlannedWaypointTransportEvent;
  std::unique_ptr<UblTransportEvent> ActualDepartureTransportEvent;
  // Single, although the requested and planned waypoints are lists. Take care when handling the
  // three in the same way.
  std::unique_ptr<UblTransportEvent> ActualWaypointTransportEvent;
  std::unique_ptr<UblTransportEvent> ActualArrivalTransportEvent;
  UblList<UblTransportEvent> TransportEvent;
  std::unique_ptr<UblTransportEvent> EstimatedDepartureTransportEvent;
  std::unique_ptr<UblTransportEvent> EstimatedArrivalTransportEvent;
  // Persons are listed by task. Passengers, drivers and crew are lists, while the reporting
  // person, security officer, master and surgeon are single records.
  UblList<UblPerson> PassengerPerson;
  UblList<UblPerson> DriverPerson;
  std::unique_ptr<UblPerson> ReportingPerson;
  UblList<UblPerson> CrewMemberPerson;
  std::unique_ptr<UblPerson> SecurityOfficerPerson;
  std::unique_ptr<UblPerson> MasterPerson;
  std::unique_ptr<UblPerson> ShipsSurgeonPerson;

  UblShipmentStage();
  UblShipmentStage(UblShipmentStage&&) noexcept;
  UblShipmentStage& operator=(UblShipmentStage&&) noexcept;
  ~UblShipmentStage();
};

// Something that happened or is planned to happen during transport. The record does not say which
// of the two: that comes from the member that holds it and, where given, from CompletionIndicator.
struct UblTransportEvent : UblRecordMemory {
  UblOptional<UblIdentifier> IdentificationID;
  std::optional<XmlDate> OccurrenceDate;
  std::optional<std::string> OccurrenceTime;
  UblOptional<UblCode> TransportEventTypeCode;
  UblList<UblText> Description;
  std::optional<bool> CompletionIndicator;
  // Leads from an event back to a whole shipment, which has stages with further events. A walk
  // that follows this link can go very deep.
  std::unique_ptr<UblShipment> ReportedShipment;
  UblList<UblStatus> CurrentStatus;
  UblList<UblContact> Contact;
  // A nested location record, not to be confused with the member of the same name in UblStowage,
  // which is a list of texts.
  std::unique_ptr<UblLocation> Location;
  std::unique_ptr<UblSignature> Signature;
  UblList<UblPeriod> Period;

  UblTransportEvent();
  UblTransportEvent(UblTransportEvent&&) noexcept;
  UblTransportEvent& operator=(UblTransportEvent&&) noexcept;
  ~UblTransportEvent();
};

// A transport service offered or used, held by a consignment for the original despatch and for the
// final delivery. The service code is the one required member. Equipment and goods are sorted into
// what the service uses, supports and does not support.
struct UblTransportationService : UblRecordMemory {
  UblCode TransportServiceCode;
  UblOptional<UblCode> TariffClassCode;
  UblOptional<UblText> Priority;
  UblOptional<UblCode> FreightRateClassCode;
  UblList<UblText> TransportationServiceDescription;
  UblOptional<UblIdentifier> TransportationServiceDetailsURI;
  std::optional<XmlDate> NominationDate;
  std::optional<std::string> NominationTime;
  UblOptional<UblText> Name;
  UblOptional<UblNumeric> SequenceNumeric;
  UblList<UblTransportEquipment> TransportEquipment;
  UblList<UblTransportEquipment> SupportedTransportEquipment;
  // Lists what the service cannot handle. An item that appears in none of the three equipment
  // lists is simply not mentioned, so do not conclude that it is supported.
  UblList<UblTransportEquipment> UnsupportedTransportEquipment;
  UblList<UblCommodityClassification> CommodityClassification;
  UblList<UblCommodityClassification> SupportedCommodityClassification;
  UblList<UblCommodityClassification> UnsupportedCommodityClassification;
  std::unique_ptr<UblDimension> TotalCapacityDimension;
  UblList<UblShipmentStage> ShipmentStage;
  UblList<UblTransportEvent> TransportEvent;
  std::unique_ptr<UblParty> ResponsibleTransportServiceProviderParty;
  UblList<UblEnvironmentalEmission> EnvironmentalEmission;
  std::unique_ptr<UblPeriod> EstimatedDurationPeriod;
  UblList<UblServiceFrequency> ScheduledServiceFrequency;

  UblTransportationService();
  UblTransportationService(UblTransportationService&&) noexcept;
  UblTransportationService& operator=(UblTransportationService&&) noexcept;
  ~UblTransportationService();
};

// A weekday on which a service runs. A service on three days of the week has three of these
// records in ScheduledServiceFrequency.
struct UblServiceFrequency : UblRecordMemory {
  UblCode WeekDayCode;

  UblServiceFrequency();
  UblServiceFrequency(UblServiceFrequency&&) noexcept;
  UblServiceFrequency& operator=(UblServiceFrequency&&) noexcept;
  ~UblServiceFrequency();
};

// Terms for the haulage of transport equipment, given as texts with an optional reference and
// address. It occurs in UblTransportEquipment as HaulageTradingTerms.
struct UblTradingTerms : UblRecordMemory {
  UblList<UblText> Information;
  UblOptional<UblText> Reference;
  std::unique_ptr<UblAddress> ApplicableAddress;

  UblTradingTerms();
  UblTradingTerms(UblTradingTerms&&) noexcept;
  UblTradingTerms& operator=(UblTradingTerms&&) noexcept;
  ~UblTradingTerms();
};

// Dangerous goods data for an item. The UN number, the hazard class and the placard details are
// all optional, so no single member can serve as proof that the data is complete. Quantities here
// concern the dangerous substance and not necessarily the whole item.
struct UblHazardousItem : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> PlacardNotation;
  UblOptional<UblText> PlacardEndorsement;
  UblList<UblText> AdditionalInformation;
  // The UN number of the substance, which is separate from HazardClassID. One names the substance
  // and the other the class of danger.
  UblOptional<UblCode> UNDGCode;
  UblOptional<UblCode> EmergencyProceduresCode;
  UblOptional<UblCode> MedicalFirstAidGuideCode;
  UblOptional<UblText> TechnicalName;
  UblOptional<UblText> CategoryName;
  UblOptional<UblCode> HazardousCategoryCode;
  UblOptional<UblIdentifier> UpperOrangeHazardPlacardID;
  UblOptional<UblIdentifier> LowerOrangeHazardPlacardID;
  UblOptional<UblIdentifier> MarkingID;
  UblOptional<UblIdentifier> HazardClassID;
  UblOptional<UblMeasure> NetWeightMeasure;
  UblOptional<UblMeasure> NetVolumeMeasure;
  UblOptional<UblQuantity> Quantity;
  std::unique_ptr<UblParty> ContactParty;
  UblList<UblSecondaryHazard> SecondaryHazard;
  UblList<UblHazardousGoodsTransit> HazardousGoodsTransit;
  // Emergency and flash point temperatures have members of their own; any other goes into
  // AdditionalTemperature and is recognised by its AttributeID.
  std::unique_ptr<UblTemperature> EmergencyTemperature;
  std::unique_ptr<UblTemperature> FlashpointTemperature;
  UblList<UblTemperature> AdditionalTemperature;

  UblHazardousItem();
  UblHazardousItem(UblHazardousItem&&) noexcept;
  UblHazardousItem& operator=(UblHazardousItem&&) noexcept;
  ~UblHazardousItem();
};

// A further danger beside the main one of a hazardous item, with placard details of its own.
// Despite its name, Extension is a list of texts here and has nothing to do with UblExtension.
struct UblSecondaryHazard : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblText> PlacardNotation;
  UblOptional<UblText> PlacardEndorsement;
  UblOptional<UblCode> EmergencyProceduresCode;
  UblList<UblText> Extension;

  UblSecondaryHazard();
  UblSecondaryHazard(UblSecondaryHazard&&) noexcept;
  UblSecondaryHazard& operator=(UblSecondaryHazard&&) noexcept;
  ~UblSecondaryHazard();
};

// Rules for moving dangerous goods: emergency card, packing, regulation and authorisation codes,
// with a range of temperature. It is used for items, equipment and handling units alike.
struct UblHazardousGoodsTransit : UblRecordMemory {
  UblOptional<UblCode> TransportEmergencyCardCode;
  UblOptional<UblCode> PackingCriteriaCode;
  UblOptional<UblCode> HazardousRegulationCode;
  UblOptional<UblCode> InhalationToxicityZoneCode;
  UblOptional<UblCode> TransportAuthorizationCode;
  // The maximum comes before the minimum here, the reverse of UblTransportEquipment. Positional
  // handling of the two pointers would mix them up.
  std::unique_ptr<UblTemperature> MaximumTemperature;
  std::unique_ptr<UblTemperature> MinimumTemperature;

  UblHazardousGoodsTransit();
  UblHazardousGoodsTransit(UblHazardousGoodsTransit&&) noexcept;
  UblHazardousGoodsTransit& operator=(UblHazardousGoodsTransit&&) noexcept;
  ~UblHazardousGoodsTransit();
};

// A temperature, where both the attribute and the measure are required. The unit belongs to the
// measure, so 20 in Celsius and 68 in Fahrenheit are the same temperature although the numbers
// differ.
struct UblTemperature : UblRecordMemory {
  UblIdentifier AttributeID;
  UblMeasure Measure;
  UblList<UblText> Description;

  UblTemperature();
  UblTemperature(UblTemperature&&) noexcept;
  UblTemperature& operator=(UblTemperature&&) noexcept;
  ~UblTemperature();
};

// The emission caused by a transport service. The type code and the value are required, and the
// method by which the value was found is listed below it.
struct UblEnvironmentalEmission : UblRecordMemory {
  UblCode EnvironmentalEmissionTypeCode;
  UblMeasure ValueMeasure;
  UblList<UblText> Description;
  UblList<UblEmissionCalculationMethod> EmissionCalculationMethod;

  UblEnvironmentalEmission();
  UblEnvironmentalEmission(UblEnvironmentalEmission&&) noexcept;
  UblEnvironmentalEmission& operator=(UblEnvironmentalEmission&&) noexcept;
  ~UblEnvironmentalEmission();
};

// How an emission was calculated and between which two places. The distance itself is not a
// member, so it has to be known from elsewhere.
struct UblEmissionCalculationMethod : UblRecordMemory {
  UblOptional<UblCode> CalculationMethodCode;
  UblOptional<UblCode> FullnessIndicationCode;
  std::unique_ptr<UblLocation> MeasurementFromLocation;
  std::unique_ptr<UblLocation> MeasurementToLocation;

  UblEmissionCalculationMethod();
  UblEmissionCalculationMethod(UblEmissionCalculationMethod&&) noexcept;
  UblEmissionCalculationMethod& operator=(UblEmissionCalculationMethod&&) noexcept;
  ~UblEmissionCalculationMethod();
};

// A container, trailer or similar unit. It can have other equipment attached to it and can be
// linked with equipment through ContainedInTransportEquipment, and it holds packages and goods
// items, each of which can lead back to equipment. A walk through the tree should therefore follow
// one direction only.
struct UblTransportEquipment : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblList<UblIdentifier> ReferencedConsignmentID;
  UblOptional<UblCode> TransportEquipmentTypeCode;
  UblOptional<UblCode> ProviderTypeCode;
  UblOptional<UblCode> OwnerTypeCode;
  UblOptional<UblCode> SizeTypeCode;
  UblOptional<UblCode> DispositionCode;
  UblOptional<UblCode> FullnessIndicationCode;
  // Says whether cooling is switched on. RefrigeratedIndicator is a separate statement, so
  // equipment may be marked as refrigerated with the cooling off.
  std::optional<bool> RefrigerationOnIndicator;
  UblList<UblText> Information;
  std::optional<bool> ReturnabilityIndicator;
  std::optional<bool> LegalStatusIndicator;
  // A percentage as a plain number. Whether a fraction or a figure up to 100 is meant does not
  // follow from the type.
  UblOptional<UblNumeric> AirFlowPercent;
  UblOptional<UblNumeric> HumidityPercent;
  std::optional<bool> AnimalFoodApprovedIndicator;
  std::optional<bool> HumanFoodApprovedIndicator;
  std::optional<bool> DangerousGoodsApprovedIndicator;
  std::optional<bool> RefrigeratedIndicator;
  UblOptional<UblText> Characteristics;
  UblList<UblText> DamageRemarks;
  UblList<UblText> Description;
  UblList<UblText> SpecialTransportRequirements;
  UblOptional<UblMeasure> GrossWeightMeasure;
  UblOptional<UblMeasure> GrossVolumeMeasure;
  UblOptional<UblMeasure> TareWeightMeasure;
  UblOptional<UblCode> TrackingDeviceCode;
  std::optional<bool> PowerIndicator;
  UblOptional<UblIdentifier> TraceID;
  UblList<UblDimension> MeasurementDimension;
  UblList<UblTransportEquipmentSeal> TransportEquipmentSeal;
  std::unique_ptr<UblTemperature> MinimumTemperature;
  std::unique_ptr<UblTemperature> MaximumTemperature;
  std::unique_ptr<UblParty> ProviderParty;
  std::unique_ptr<UblParty> LoadingProofParty;
  // A supplier record and not a plain party like its neighbours, so the name and address are one
  // level further down, in its Party.
  std::unique_ptr<UblSupplierParty> SupplierParty;
  std::unique_ptr<UblParty> OwnerParty;
  std::unique_ptr<UblParty> OperatingParty;
  std::unique_ptr<UblLocation> LoadingLocation;
  std::unique_ptr<UblLocation> UnloadingLocation;
  std::unique_ptr<UblLocation> StorageLocation;
  // Events are grouped by purpose into lists, unlike the mostly single events of UblShipmentStage.
  // The general TransportEvent list takes the rest.
  UblList<UblTransportEvent> PositioningTransportEvent;
  UblList<UblTransportEvent> QuarantineTransportEvent;
  UblList<UblTransportEvent> DeliveryTransportEvent;
  UblList<UblTransportEvent> PickupTransportEvent;
  UblList<UblTransportEvent> HandlingTransportEvent;
  UblList<UblTransportEvent> LoadingTransportEvent;
  UblList<UblTransportEvent> TransportEvent;
  std::unique_ptr<UblTransportMeans> ApplicableTransportMeans;
  UblList<UblTradingTerms> HaulageTradingTerms;
  UblList<UblHazardousGoodsTransit> HazardousGoodsTransit;
  UblList<UblTransportHandlingUnit> PackagedTransportHandlingUnit;
  UblList<UblAllowanceCharge> ServiceAllowanceCharge;
  UblList<UblAllowanceCharge> FreightAllowanceCharge;
  // Equipment coupled to this one, such as a trailer to another. It is different from equipment
  // that contains or is contained.
  UblList<UblTransportEquipment> AttachedTransportEquipment;
  std::unique_ptr<UblDelivery> Delivery;
  std::unique_ptr<UblPickup> Pickup;
  std::unique_ptr<UblDespatch> Despatch;
  UblList<UblDocumentReference> ShipmentDocumentReference;
  UblList<UblTransportEquipment> ContainedInTransportEquipment;
  UblList<UblPackage> Package;
  UblList<UblGoodsItem> GoodsItem;

  UblTransportEquipment();
  UblTransportEquipment(UblTransportEquipment&&) noexcept;
  UblTransportEquipment& operator=(UblTransportEquipment&&) noexcept;
  ~UblTransportEquipment();
};

// A seal on a piece of transport equipment. The seal number is required. Condition is free text,
// and SealStatusCode is the coded counterpart that a program can compare.
struct UblTransportEquipmentSeal : UblRecordMemory {
  UblIdentifier ID;
  UblOptional<UblCode> SealIssuerTypeCode;
  UblOptional<UblText> Condition;
  UblOptional<UblCode> SealStatusCode;
  UblOptional<UblText> SealingPartyType;

  UblTransportEquipmentSeal();
  UblTransportEquipmentSeal(UblTransportEquipmentSeal&&) noexcept;
  UblTransportEquipmentSeal& operator=(UblTransportEquipmentSeal&&) noexcept;
  ~UblTransportEquipmentSeal();
};

// The vehicle or vessel that does the carrying. Four pointers stand for air, road, rail and sea,
// and the one that is set shows the mode. The type does not stop several from being set, so test
// them in a fixed order.
struct UblTransportMeans : UblRecordMemory {
  UblOptional<UblIdentifier> JourneyID;
  UblOptional<UblIdentifier> RegistrationNationalityID;
  UblList<UblText> RegistrationNationality;
  UblOptional<UblCode> DirectionCode;
  UblOptional<UblCode> TransportMeansTypeCode;
  UblOptional<UblCode> TradeServiceCode;
  std::unique_ptr<UblStowage> Stowage;
  // Which of these four is not null also decides where the identifier is found: AircraftID,
  // LicensePlateID, TrainID or VesselID.
  std::unique_ptr<UblAirTransport> AirTransport;
  std::unique_ptr<UblRoadTransport> RoadTransport;
  std::unique_ptr<UblRailTransport> RailTransport;
  std::unique_ptr<UblMaritimeTransport> MaritimeTransport;
  std::unique_ptr<UblParty> OwnerParty;
  UblList<UblDimension> MeasurementDimension;

  UblTransportMeans();
  UblTransportMeans(UblTransportMeans&&) noexcept;
  UblTransportMeans& operator=(UblTransportMeans&&) noexcept;
  ~UblTransportMeans();
};

// Transport by air, reduced to the identifier of the aircraft. It is a record of its own so that
// its presence alone marks the mode.
struct UblAirTransport : UblRecordMemory {
  UblIdentifier AircraftID;

  UblAirTransport();
  UblAirTransport(UblAirTransport&&) noexcept;
  UblAirTransport& operator=(UblAirTransport&&) noexcept;
  ~UblAirTransport();
};

// Transport by road, with the licence plate as its required content.
struct UblRoadTransport : UblRecordMemory {
  UblIdentifier LicensePlateID;

  UblRoadTransport();
  UblRoadTransport(UblRoadTransport&&) noexcept;
  UblRoadTransport& operator=(UblRoadTransport&&) noexcept;
  ~UblRoadTransport();
};

// Transport by rail. The train is required and the single car optional, so goods can be assigned
// to a train without naming the car.
struct UblRailTransport : UblRecordMemory {
  UblIdentifier TrainID;
  UblOptional<UblIdentifier> RailCarID;

  UblRailTransport();
  UblRailTransport(UblRailTransport&&) noexcept;
  UblRailTransport& operator=(UblRailTransport&&) noexcept;
  ~UblRailTransport();
};

// Transport by sea. Unlike the records for air, road and rail, this one has no required
// identifier: a vessel may be given by name or radio call sign alone.
struct UblMaritimeTransport : UblRecordMemory {
  UblOptional<UblIdentifier> VesselID;
  UblOptional<UblText> VesselName;
  UblOptional<UblIdentifier> RadioCallSignID;
  UblList<UblText> ShipsRequirements;
  UblOptional<UblMeasure> GrossTonnageMeasure;
  UblOptional<UblMeasure> NetTonnageMeasure;
  std::unique_ptr<UblDocumentReference> RegistryCertificateDocumentReference;
  std::unique_ptr<UblLocation> RegistryPortLocation;

  UblMaritimeTransport();
  UblMaritimeTransport(UblMaritimeTransport&&) noexcept;
  UblMaritimeTransport& operator=(UblMaritimeTransport&&) noexcept;
  ~UblMaritimeTransport();
};

// Where goods are stowed on board. Location is a list of texts in this record, such as a deck or
// bay description, and not a UblLocation.
struct UblStowage : UblRecordMemory {
  UblOptional<UblIdentifier> LocationID;
  UblList<UblText> Location;
  UblList<UblDimension> MeasurementDimension;

  UblStowage();
  UblStowage(UblStowage&&) noexcept;
  UblStowage& operator=(UblStowage&&) noexcept;
  ~UblStowage();
};

// A package, which can hold further packages and goods items and can name the equipment that it is
// in. With 3 boxes of 10 packets each, the outer record has Quantity 3 and the inner one its own
// quantity, so counting the content means multiplying on the way down.
struct UblPackage : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblQuantity> Quantity;
  // Tells whether the packing is to be returned. An absent value leaves that open.
  std::optional<bool> ReturnableMaterialIndicator;
  UblOptional<UblCode> PackageLevelCode;
  UblOptional<UblCode> PackagingTypeCode;
  UblList<UblText> PackingMaterial;
  UblOptional<UblIdentifier> TraceID;
  UblList<UblPackage> ContainedPackage;
  // A link to the equipment around the package, held as an owned record. It is not a back pointer
  // to an enclosing equipment record, and freeing the package frees it as well.
  std::unique_ptr<UblTransportEquipment> ContainingTransportEquipment;
  UblList<UblGoodsItem> GoodsItem;
  UblList<UblDimension> MeasurementDimension;
  UblList<UblDeliveryUnit> DeliveryUnit;
  std::unique_ptr<UblDelivery> Delivery;
  std::unique_ptr<UblPickup> Pickup;
  std::unique_ptr<UblDespatch> Despatch;

  UblPackage();
  UblPackage(UblPackage&&) noexcept;
  UblPackage& operator=(UblPackage&&) noexcept;
  ~UblPackage();
};

// A pallet or other unit handled as a whole. It brings together despatch lines, receipt lines,
// packages and goods items, and it can refer to whole shipments. Totals and lists are independent
// statements, so TotalPackageQuantity is not a substitute for the size of the package lists.
struct UblTransportHandlingUnit : UblRecordMemory {
  UblOptional<UblIdentifier> ID;
  UblOptional<UblCode> TransportHandlingUnitTypeCode;
  UblOptional<UblCode> HandlingCode;
  UblList<UblText> HandlingInstructions;
  std::optional<bool> HazardousRiskIndicator;
  UblOptional<UblQuantity> TotalGoodsItemQuantity;
  UblOptional<UblQuantity> TotalPackageQuantity;
  UblList<UblText> DamageRemarks;
  UblList<UblText> ShippingMarks;
  UblOptional<UblIdentifier> TraceID;
  UblList<UblDespatchLine> HandlingUnitDespatchLine;
  // Packages actually on the unit, beside the more general Package list at the end. Going through
  // both may meet the same package twice.
  UblList<UblPackage> ActualPackage;
  UblList<UblReceiptLine> ReceivedHandlingUnitReceiptLine;
  UblList<UblTransportEquipment> TransportEquipment;
  UblList<UblTransportMeans> TransportMeans;
  UblList<UblHazardousGoodsTransit> HazardousGoodsTransit;
  UblList<UblDimension> MeasurementDimension;
  std::unique_ptr<UblTemperature> MinimumTemperature;
  std::unique_ptr<UblTemperature> MaximumTemperature;
  UblList<UblGoodsItem> GoodsItem;
  // The space taken up on the floor, with the pallet space below it. Both are dimensions and
  // therefore carry an AttributeID of their own.
  std::unique_ptr<UblDimension> FloorSpaceMeasurementDimension;
  std::unique_ptr<UblDimension> PalletSpaceMeasurementDimension;
  UblList<UblDocumentReference> ShipmentDocumentReference;
  UblList<UblStatus> Status;
  UblList<UblCustomsDeclaration> CustomsDeclaration;
  UblList<UblShipment> ReferencedShipment;
  UblList<UblPackage> Package;

  UblTransportHandlingUnit();
  UblTransportHandlingUnit(UblTransportHandlingUnit&&) noexcept;
  UblTransportHandlingUnit& operator=(UblTransportHandlingUnit&&) noexcept;
  ~UblTransportHandlingUnit();
};

// An allowance or charge in the Polish extension. It is looser than UblAllowanceCharge: the
// indicator and the amount are optional, the reason is a single text and there is one tax category
// in place of a list. Code for the two records cannot be shared member by member.
struct PlAllowanceCharge : UblRecordMemory {
  // May be absent, so the direction of the amount may be unknown. The test if (charge_indicator)
  // is true for a value of false as well, because it asks only for presence; use the dereferenced
  // value for the sign.
  std::optional<bool> charge_indicator;
  UblOptional<UblCode> allowance_charge_reason_code;
  UblOptional<UblText> allowance_charge_reason;
  UblOptional<UblNumeric> multiplier_factor_numeric;
  UblOptional<UblAmount> amount;
  UblOptional<UblAmount> base_amount;
  std::unique_ptr<PlTaxCategory> tax_category;
  std::unique_ptr<PlTaxTotal> tax_total;

  PlAllowanceCharge();
  PlAllowanceCharge(PlAllowanceCharge&&) noexcept;
  PlAllowanceCharge& operator=(PlAllowanceCharge&&) noexcept;
  ~PlAllowanceCharge();
};

// The tax category of an item in the extension. It has no exemption reason, which is the
// difference from PlTaxCategory.
struct PlClassifiedTaxCategory : UblRecordMemory {
  UblOptional<UblIdentifier> id;
  UblOptional<UblNumeric> percent;
  std::unique_ptr<PlIdentification> tax_scheme;

  PlClassifiedTaxCategory();
  PlClassifiedTaxCategory(PlClassifiedTaxCategory&&) noexcept;
  PlClassifiedTaxCategory& operator=(PlClassifiedTaxCategory&&) noexcept;
  ~PlClassifiedTaxCategory();
};

// The tax category of an amount in the extension, with a single exemption reason where
// UblTaxCategory has a list. The tax scheme is a bare identification, so there is no name or type
// code to fall back on.
struct PlTaxCategory : UblRecordMemory {
  UblOptional<UblIdentifier> id;
  UblOptional<UblNumeric> percent;
  UblOptional<UblCode> tax_exemption_reason_code;
  UblOptional<UblText> tax_exemption_reason;
  std::unique_ptr<PlIdentification> tax_scheme;

  PlTaxCategory();
  PlTaxCategory(PlTaxCategory&&) noexcept;
  PlTaxCategory& operator=(PlTaxCategory&&) noexcept;
  ~PlTaxCategory();
};

// One category's share of a tax total, with the gross amount as an extra beside the net and the
// tax. For 100.00 net at 23 percent the members would be 123.00, 100.00 and 23.00. All three are
// optional, so a missing one may have to be derived from the other two.
struct PlTaxSubtotal : UblRecordMemory {
  UblOptional<UblAmount> tax_inclusive_amount;
  UblOptional<UblAmount> taxable_amount;
  UblOptional<UblAmount> tax_amount;
  std::unique_ptr<PlTaxCategory> tax_category;

  PlTaxSubtotal();
  PlTaxSubtotal(PlTaxSubtotal&&) noexcept;
  PlTaxSubtotal& operator=(PlTaxSubtotal&&) noexcept;
  ~PlTaxSubtotal();
};

// A tax total in the extension. Even tax_amount is optional here, while UblTaxTotal requires its
// amount. The gross figure follows the tax figure, the reverse of the order in PlTaxSubtotal.
struct PlTaxTotal : UblRecordMemory {
  UblOptional<UblAmount> tax_amount;
  UblOptional<UblAmount> tax_inclusive_amount;
  UblList<PlTaxSubtotal> tax_subtotal;

  PlTaxTotal();
  PlTaxTotal(PlTaxTotal&&) noexcept;
  PlTaxTotal& operator=(PlTaxTotal&&) noexcept;
  ~PlTaxTotal();
};

// The container for all points of supply on a utility bill, such as electricity or gas. It forms
// the top of a chain of lists: points, then meters, then readings.
struct PlUtilityConsumptionPoints : UblRecordMemory {
  UblList<PlUtilityConsumptionPoint> utility_consumption_point;

  PlUtilityConsumptionPoints();
  PlUtilityConsumptionPoints(PlUtilityConsumptionPoints&&) noexcept;
  PlUtilityConsumptionPoints& operator=(PlUtilityConsumptionPoints&&) noexcept;
  ~PlUtilityConsumptionPoints();
};

// One point of supply with its address and meters. The identifier is required; the address may be
// null, for instance where the number of the point is enough.
struct PlUtilityConsumptionPoint : UblRecordMemory {
  UblIdentifier id;
  UblOptional<UblText> description;
  std::unique_ptr<PlPostalAddress> postal_address;
  UblList<PlUtilityMeter> utility_meter;

  PlUtilityConsumptionPoint();
  PlUtilityConsumptionPoint(PlUtilityConsumptionPoint&&) noexcept;
  PlUtilityConsumptionPoint& operator=(PlUtilityConsumptionPoint&&) noexcept;
  ~PlUtilityConsumptionPoint();
};

// One meter with its readings. The number is held as text, so leading zeros survive and it must be
// compared as text.
struct PlUtilityMeter : UblRecordMemory {
  UblText meter_number;
  // Several readings may belong to one meter, for example one for each tariff zone. Their
  // consumption adds up only if they concern the same kind of quantity.
  UblList<PlMeterReading> meter_reading;

  PlUtilityMeter();
  PlUtilityMeter(PlUtilityMeter&&) noexcept;
  PlUtilityMeter& operator=(PlUtilityMeter&&) noexcept;
  ~PlUtilityMeter();
};

// A name with an optional value, the reduced form of UblItemProperty. A name without a value is
// allowed and differs from an empty text.
struct PlAdditionalItemProperty : UblRecordMemory {
  UblText name;
  UblOptional<UblText> value;

  PlAdditionalItemProperty();
  PlAdditionalItemProperty(PlAdditionalItemProperty&&) noexcept;
  PlAdditionalItemProperty& operator=(PlAdditionalItemProperty&&) noexcept;
  ~PlAdditionalItemProperty();
};

// A bare identifier in an element of its own. The type is reused for item numbers and for tax
// schemes, so the member that holds it gives it its meaning.
struct PlIdentification : UblRecordMemory {
  UblIdentifier id;

  PlIdentification();
  PlIdentification(PlIdentification&&) noexcept;
  PlIdentification& operator=(PlIdentification&&) noexcept;
  ~PlIdentification();
};

// Keeps just the item classification code out of the four codes in UblCommodityClassification. Its
// reader has another name, read_pl_ext_item_classification.
struct PlCommodityClassification : UblRecordMemory {
  UblOptional<UblCode> item_classification_code;

  PlCommodityClassification();
  PlCommodityClassification(PlCommodityClassification&&) noexcept;
  PlCommodityClassification& operator=(PlCommodityClassification&&) noexcept;
  ~PlCommodityClassification();
};

// The head data of a document as given in the extension: number, dates, parties, delivery, payment
// and lines. It mixes both families of records: the parties and lines are Pl types, while the
// period, delivery and payment members are the standard Ubl ones.
struct PlDocumentData : UblRecordMemory {
  UblOptional<UblIdentifier> id;
  std::optional<XmlDate> issue_date;
  std::optional<XmlDate> due_date;
  UblList<UblText> note;
  std::optional<XmlDate> tax_point_date;
  std::unique_ptr<UblPeriod> invoice_period;
  // Supplier and customer have one and the same type here, unlike UblSupplierParty and
  // UblCustomerParty. The compiler will not notice if the two are exchanged.
  std::unique_ptr<PlRoleParty> accounting_supplier_party;
  std::unique_ptr<PlRoleParty> accounting_customer_party;
  std::unique_ptr<UblDelivery> delivery;
  UblList<UblPaymentMeans> payment_means;
  // A single set of terms, whereas UblInvoice keeps a list of the same type.
  std::unique_ptr<UblPaymentTerms> payment_terms;
  UblList<PlInvoiceLine> invoice_line;

  PlDocumentData();
  PlDocumentData(PlDocumentData&&) noexcept;
  PlDocumentData& operator=(PlDocumentData&&) noexcept;
  ~PlDocumentData();
};

// Totals that belong to a correction: gross data, allowances, tax and the monetary total. It has
// the same members as PlOriginalInvoiceData apart from the lines. The reader for it is called
// read_pl_ext_additional_totals.
struct PlInvoiceCorrection : UblRecordMemory {
  std::unique_ptr<PlAdditionalInvoiceGrossData> additional_invoice_gross_data;
  UblList<PlAllowanceCharge> allowance_charge;
  UblList<PlTaxTotal> tax_total;
  std::unique_ptr<PlMonetaryTotal> legal_monetary_total;

  PlInvoiceCorrection();
  PlInvoiceCorrection(PlInvoiceCorrection&&) noexcept;
  PlInvoiceCorrection& operator=(PlInvoiceCorrection&&) noexcept;
  ~PlInvoiceCorrection();
};

// The figures of the invoice before its correction, with its lines. Set against the corrected
// figures, they give the difference: 123.00 before and 100.00 after would make -23.00. The record
// holds just its own side of that calculation.
struct PlOriginalInvoiceData : UblRecordMemory {
  std::unique_ptr<PlAdditionalInvoiceGrossData> additional_invoice_gross_data;
  UblList<PlAllowanceCharge> allowance_charge;
  UblList<PlTaxTotal> tax_total;
  std::unique_ptr<PlMonetaryTotal> legal_monetary_total;
  // The only member that PlInvoiceCorrection does not have. The two types are otherwise parallel
  // but unrelated, so code for both has to be a template or written twice.
  UblList<PlInvoiceLine> invoice_line;

  PlOriginalInvoiceData();
  PlOriginalInvoiceData(PlOriginalInvoiceData&&) noexcept;
  PlOriginalInvoiceData& operator=(PlOriginalInvoiceData&&) noexcept;
  ~PlOriginalInvoiceData();
};

// The totals of the extension. As in UblMonetaryTotal, the payable amount is the one required
// figure, but there is no payable amount in an alternative currency.
struct PlMonetaryTotal : UblRecordMemory {
  UblOptional<UblAmount> line_extension_amount;
  UblOptional<UblAmount> tax_exclusive_amount;
  UblOptional<UblAmount> tax_inclusive_amount;
  UblOptional<UblAmount> allowance_total_amount;
  UblOptional<UblAmount> charge_total_amount;
  UblOptional<UblAmount> prepaid_amount;
  UblOptional<UblAmount> payable_rounding_amount;
  UblAmount payable_amount;

  PlMonetaryTotal();
  PlMonetaryTotal(PlMonetaryTotal&&) noexcept;
  PlMonetaryTotal& operator=(PlMonetaryTotal&&) noexcept;
  ~PlMonetaryTotal();
};

// Data for invoices that are calculated from gross prices. The way of calculating is given as
// text, and the lines, allowances and tax are repeated here in their gross form.
struct PlAdditionalInvoiceGrossData : UblRecordMemory {
  UblOptional<UblText> calculation_method;
  UblList<PlAllowanceCharge> allowance_charge;
  // One tax total here, but a list in the records for corrections and original invoice data.
  std::unique_ptr<PlTaxTotal> tax_total;
  UblList<PlInvoiceLine> invoice_line;

  PlAdditionalInvoiceGrossData();
  PlAdditionalInvoiceGrossData(PlAdditionalInvoiceGrossData&&) noexcept;
  PlAdditionalInvoiceGrossData& operator=(PlAdditionalInvoiceGrossData&&) noexcept;
  ~PlAdditionalInvoiceGrossData();
};

// A plain wrapper around a list of invoice lines. Its reader is read_pl_ext_invoice_line_list,
// named after the content and not after this record.
struct PlAdditionalInvoiceDataNetto : UblRecordMemory {
  UblList<PlInvoiceLine> invoice_line;

  PlAdditionalInvoiceDataNetto();
  PlAdditionalInvoiceDataNetto(PlAdditionalInvoiceDataNetto&&) noexcept;
  PlAdditionalInvoiceDataNetto& operator=(PlAdditionalInvoiceDataNetto&&) noexcept;
  ~PlAdditionalInvoiceDataNetto();
};

// An invoice line in the extension, with both a net and a gross amount. The identifier alone is
// required. Nested lines have a type of their own, PlSubInvoiceLine, so a recursive function needs
// one step for this type and another for the nested one.
struct PlInvoiceLine : UblRecordMemory {
  UblIdentifier id;
  UblList<UblText> note;
  UblOptional<UblQuantity> invoiced_quantity;
  UblOptional<UblAmount> line_extension_amount;
  // The line amount with tax. It stands beside the net amount, so a document can give either or
  // both, and the two must not be added.
  UblOptional<UblAmount> line_extension_gross_amount;
  UblOptional<UblText> accounting_cost;
  std::unique_ptr<PlPeriod> invoice_period;
  UblList<PlAllowanceCharge> allowance_charge;
  std::unique_ptr<PlTaxTotal> tax_total;
  std::unique_ptr<PlItem> item;
  std::unique_ptr<PlPrice> price;
  // A list at this level, while PlSubInvoiceLine holds at most one further line below itself.
  UblList<PlSubInvoiceLine> sub_invoice_line;

  PlInvoiceLine();
  PlInvoiceLine(PlInvoiceLine&&) noexcept;
  PlInvoiceLine& operator=(PlInvoiceLine&&) noexcept;
  ~PlInvoiceLine();
};

// A line below an invoice line. It has the members of PlInvoiceLine with two differences: the tax
// total stands before the allowances, and the next level is a single pointer and not a list.
// Nesting therefore continues as a chain.
struct PlSubInvoiceLine : UblRecordMemory {
  UblIdentifier id;
  UblList<UblText> note;
  UblOptional<UblQuantity> invoiced_quantity;
  UblOptional<UblAmount> line_extension_amount;
  UblOptional<UblAmount> line_extension_gross_amount;
  UblOptional<UblText> accounting_cost;
  std::unique_ptr<PlPeriod> invoice_period;
  std::unique_ptr<PlTaxTotal> tax_total;
  UblList<PlAllowanceCharge> allowance_charge;
  std::unique_ptr<PlItem> item;
  std::unique_ptr<PlPrice> price;
  // The next line further down, or null at the end of the chain. A loop is enough to walk it; no
  // recursion is needed.
  std::unique_ptr<PlSubInvoiceLine> sub_invoice_line;

  PlSubInvoiceLine();
  PlSubInvoiceLine(PlSubInvoiceLine&&) noexcept;
  PlSubInvoiceLine& operator=(PlSubInvoiceLine&&) noexcept;
  ~PlSubInvoiceLine();
};

// An item in the extension, a reduced form of UblItem. The identifications for buyer, seller and
// standard are bare numbers, and the country of origin is a record with just a code.
struct PlItem : UblRecordMemory {
  UblList<UblText> description;
  UblOptional<UblText> name;
  std::unique_ptr<PlIdentification> buyers_item_identification;
  std::unique_ptr<PlIdentification> sellers_item_identification;
  std::unique_ptr<PlIdentification> standard_item_identification;
  std::unique_ptr<PlOriginCountry> origin_country;
  UblList<PlCommodityClassification> commodity_classification;
  // A list, although an item normally has a single rate of tax. Decide what to do with a second
  // entry before taking the first.
  UblList<PlClassifiedTaxCategory> classified_tax_category;
  UblList<PlAdditionalItemProperty> additional_item_property;

  PlItem();
  PlItem(PlItem&&) noexcept;
  PlItem& operator=(PlItem&&) noexcept;
  ~PlItem();
};

// A price in the extension, net and gross side by side. Neither is required, unlike PriceAmount in
// UblPrice. The base quantity holds for both: 246.00 gross for 100 units is 2.46 for one.
struct PlPrice : UblRecordMemory {
  UblOptional<UblAmount> price_amount;
  UblOptional<UblAmount> gross_price_amount;
  UblOptional<UblQuantity> base_quantity;
  UblList<PlAllowanceCharge> allowance_charge;

  PlPrice();
  PlPrice(PlPrice&&) noexcept;
  PlPrice& operator=(PlPrice&&) noexcept;
  ~PlPrice();
};

// The same content as UblPeriod with snake_case names. The types are not related, so one cannot be
// passed where the other is expected, and PlDocumentData in fact uses the Ubl one.
struct PlPeriod : UblRecordMemory {
  std::optional<XmlDate> start_date;
  std::optional<std::string> start_time;
  std::optional<XmlDate> end_date;
  std::optional<std::string> end_time;
  UblOptional<UblMeasure> duration_measure;
  UblList<UblCode> description_code;
  UblList<UblText> description;

  PlPeriod();
  PlPeriod(PlPeriod&&) noexcept;
  PlPeriod& operator=(PlPeriod&&) noexcept;
  ~PlPeriod();
};

// The country of origin as a required code. PlCountry, used in addresses, has the code as an
// optional with a name beside it.
struct PlOriginCountry : UblRecordMemory {
  UblCode identification_code;

  PlOriginCountry();
  PlOriginCountry(PlOriginCountry&&) noexcept;
  PlOriginCountry& operator=(PlOriginCountry&&) noexcept;
  ~PlOriginCountry();
};

// A party in the extension, cut down from UblParty to names, address, tax numbers, legal entity
// and contact. It contains no further parties, so it does not recurse. The legal entity is a
// single record here and a list there.
struct PlParty : UblRecordMemory {
  UblList<PlPartyName> party_name;
  std::unique_ptr<PlPostalAddress> postal_address;
  UblList<PlPartyTaxScheme> party_tax_scheme;
  std::unique_ptr<PlPartyLegalEntity> party_legal_entity;
  std::unique_ptr<PlContact> contact;

  PlParty();
  PlParty(PlParty&&) noexcept;
  PlParty& operator=(PlParty&&) noexcept;
  ~PlParty();
};

// One name of a party, wrapped as in UblPartyName because the schema repeats the enclosing
// element.
struct PlPartyName : UblRecordMemory {
  UblText name;

  PlPartyName();
  PlPartyName(PlPartyName&&) noexcept;
  PlPartyName& operator=(PlPartyName&&) noexcept;
  ~PlPartyName();
};

// A postal address in the extension. It has neither a building number nor free address lines, so
// such details have to appear within the street members.
struct PlPostalAddress : UblRecordMemory {
  UblOptional<UblIdentifier> id;
  UblOptional<UblText> street_name;
  UblOptional<UblText> additional_street_name;
  UblOptional<UblText> city_name;
  UblOptional<UblText> postal_zone;
  std::unique_ptr<PlCountry> country;

  PlPostalAddress();
  PlPostalAddress(PlPostalAddress&&) noexcept;
  PlPostalAddress& operator=(PlPostalAddress&&) noexcept;
  ~PlPostalAddress();
};

// A country in an address, by code, by name or by both. Prefer the code for comparisons, and be
// ready for it to be absent.
struct PlCountry : UblRecordMemory {
  UblOptional<UblCode> identification_code;
  UblOptional<UblText> name;

  PlCountry();
  PlCountry(PlCountry&&) noexcept;
  PlCountry& operator=(PlCountry&&) noexcept;
  ~PlCountry();
};

// A tax number with its scheme. Both are optional, and the number is hard to interpret when the
// scheme is null.
struct PlPartyTaxScheme : UblRecordMemory {
  UblOptional<UblIdentifier> company_id;
  std::unique_ptr<PlIdentification> tax_scheme;

  PlPartyTaxScheme();
  PlPartyTaxScheme(PlPartyTaxScheme&&) noexcept;
  PlPartyTaxScheme& operator=(PlPartyTaxScheme&&) noexcept;
  ~PlPartyTaxScheme();
};

// The registered name, number and legal form of a party. The number is the one from the company
// register, as against company_id in PlPartyTaxScheme.
struct PlPartyLegalEntity : UblRecordMemory {
  UblOptional<UblText> registration_name;
  UblOptional<UblIdentifier> company_id;
  UblOptional<UblText> company_legal_form;

  PlPartyLegalEntity();
  PlPartyLegalEntity(PlPartyLegalEntity&&) noexcept;
  PlPartyLegalEntity& operator=(PlPartyLegalEntity&&) noexcept;
  ~PlPartyLegalEntity();
};

// Name, telephone and mail of a contact. There is no fax number and no list of other channels as
// in UblContact.
struct PlContact : UblRecordMemory {
  UblOptional<UblText> name;
  UblOptional<UblText> telephone;
  UblOptional<UblText> electronic_mail;

  PlContact();
  PlContact(PlContact&&) noexcept;
  PlContact& operator=(PlContact&&) noexcept;
  ~PlContact();
};

// Adds one level between a role and its party, as UblSupplierParty does, but without account
// numbers or contacts. Reaching the name takes two pointers: the role record and then the party
// inside it.
struct PlRoleParty : UblRecordMemory {
  std::unique_ptr<PlParty> party;

  PlRoleParty();
  PlRoleParty(PlRoleParty&&) noexcept;
  PlRoleParty& operator=(PlRoleParty&&) noexcept;
  ~PlRoleParty();
};

// Further parties of the transaction, the seller and the receiver, in addition to those in the
// main document. Either can be given alone.
struct PlAdditionalAddressData : UblRecordMemory {
  std::unique_ptr<PlRoleParty> seller_supplier_party;
  std::unique_ptr<PlRoleParty> receiver_party;

  PlAdditionalAddressData();
  PlAdditionalAddressData(PlAdditionalAddressData&&) noexcept;
  PlAdditionalAddressData& operator=(PlAdditionalAddressData&&) noexcept;
  ~PlAdditionalAddressData();
};

// Two readings of a meter, the previous and the latest, with dates and quantities. These four are
// required, so the consumption can be derived: 1200 before and 1350 now make 150. Where
// corrected_consumption_quantity is present, it states a consumption of its own beside that
// difference.
struct PlMeterReading : UblRecordMemory {
  UblOptional<UblText> meter_reading_type;
  // Dates and quantities are held by value and not in optionals, so they offer no way to test for
  // absence. Use them only after the record has been read successfully.
  XmlDate previous_meter_reading_date;
  UblQuantity previous_meter_quantity;
  XmlDate latest_meter_reading_date;
  UblQuantity latest_meter_quantity;
  // How the reading was taken, for example measured or estimated. It is given separately for each
  // of the two readings, since they may differ.
  UblOptional<UblText> previous_meter_reading_method;
  UblOptional<UblText> latest_meter_reading_method;
  UblOptional<UblQuantity> corrected_consumption_quantity;
  // The mix of fuels behind the energy supplied. It hangs on the reading and not on the meter, so
  // it can change from one reading to the next.
  std::unique_ptr<PlFuelMix> fuel_mix;

  PlMeterReading();
  PlMeterReading(PlMeterReading&&) noexcept;
  PlMeterReading& operator=(PlMeterReading&&) noexcept;
  ~PlMeterReading();
};

// A wrapper around the shares of the fuels. The percentages should come to 100 in a complete list,
// but the record does not add them up.
struct PlFuelMix : UblRecordMemory {
  UblList<PlFuelType> fuel_type;

  PlFuelMix();
  PlFuelMix(PlFuelMix&&) noexcept;
  PlFuelMix& operator=(PlFuelMix&&) noexcept;
  ~PlFuelMix();
};

// One fuel with its share. The code is required; the percentage is optional, so a fuel can be
// listed without a share.
struct PlFuelType : UblRecordMemory {
  UblCode fuel_type_code;
  UblOptional<UblText> name;
  UblOptional<UblNumeric> percentage;

  PlFuelType();
  PlFuelType(PlFuelType&&) noexcept;
  PlFuelType& operator=(PlFuelType&&) noexcept;
  ~PlFuelType();
};

// The root record of an invoice and the owner of the whole tree below it. Just the number and the
// issue date are required basic values. Parties, totals and order data hang on pointers, so even a
// central one such as legal_monetary_total has to be checked before use.
struct UblInvoice : UblRecordMemory {
  // Entry to the Polish extension data: the container, its list of extensions, and from there the
  // content. Documents that need no extension leave this null.
  std::unique_ptr<UblExtensions> ubl_extensions;
  UblOptional<UblIdentifier> ubl_version_id;
  // Together with profile_id this tells by which rules the document was made. Inspect both before
  // applying checks that hold for one kind of document only.
  UblOptional<UblIdentifier> customization_id;
  UblOptional<UblIdentifier> profile_id;
  UblOptional<UblIdentifier> profile_execution_id;
  UblIdentifier id;
  std::optional<bool> copy_indicator;
  UblOptional<UblIdentifier> uuid;
  XmlDate issue_date;
  std::optional<std::string> issue_time;
  // An optional that UblCreditNote lacks. Generic code over both root types cannot name this
  // member without a test for its existence.
  std::optional<XmlDate> due_date;
  UblOptional<UblCode> invoice_type_code;
  UblList<UblText> note;
  std::optional<XmlDate> tax_point_date;
  // The currency of the amounts in the document. Tax, pricing and payment each have a currency
  // member of their own for the cases where they differ from it.
  UblOptional<UblCode> document_currency_code;
  UblOptional<UblCode> tax_currency_code;
  UblOptional<UblCode> pricing_currency_code;
  UblOptional<UblCode> payment_currency_code;
  UblOptional<UblCode> payment_alternative_currency_code;
  UblOptional<UblCode> accounting_cost_code;
  UblOptional<UblText> accounting_cost;
  // The number of lines as stated by the sender. It is separate from the size of invoice_line, so
  // it can serve as a cross-check but not as a loop bound.
  UblOptional<UblNumeric> line_count_numeric;
  UblOptional<UblText> buyer_reference;
  UblList<UblPeriod> invoice_period;
  std::unique_ptr<UblOrderReference> order_reference;
  // The source of the corrected invoices for ubl_references. The member must keep the same name
  // and type here and in UblCreditNote, because the template there reads it from either root.
  UblList<UblBillingReference> billing_reference;
  UblList<UblDocumentReference> despatch_document_reference;
  UblList<UblDocumentReference> receipt_document_reference;
  UblList<UblDocumentReference> statement_document_reference;
  UblList<UblDocumentReference> originator_document_reference;
  UblList<UblDocumentReference> contract_document_reference;
  UblList<UblDocumentReference> additional_document_reference;
  UblList<UblProjectReference> project_reference;
  UblList<UblSignature> signature;
  std::unique_ptr<UblSupplierParty> accounting_supplier_party;
  std::unique_ptr<UblCustomerParty> accounting_customer_party;
  std::unique_ptr<UblParty> payee_party;
  std::unique_ptr<UblCustomerParty> buyer_customer_party;
  std::unique_ptr<UblSupplierParty> seller_supplier_party;
  // A party that represents the seller in tax matters. It is a bare UblParty, so it is reached one
  // level sooner than the supplier, whose party lies within a wrapper.
  std::unique_ptr<UblParty> tax_representative_party;
  UblList<UblDelivery> delivery;
  std::unique_ptr<UblDeliveryTerms> delivery_terms;
  UblList<UblPaymentMeans> payment_means;
  UblList<UblPaymentTerms> payment_terms;
  UblList<UblPayment> prepaid_payment;
  UblList<UblAllowanceCharge> allowance_charge;
  std::unique_ptr<UblExchangeRate> tax_exchange_rate;
  std::unique_ptr<UblExchangeRate> pricing_exchange_rate;
  std::unique_ptr<UblExchangeRate> payment_exchange_rate;
  std::unique_ptr<UblExchangeRate> payment_alternative_exchange_rate;
  // A list, because a document in a foreign currency may state its tax a second time in the
  // currency for accounting. Adding the entries together would count the tax twice.
  UblList<UblTaxTotal> tax_total;
  UblList<UblTaxTotal> withholding_tax_total;
  std::unique_ptr<UblMonetaryTotal> legal_monetary_total;
  // The lines at the top level only. Sub-lines hang below their parents in SubInvoiceLine.
  UblList<UblInvoiceLine> invoice_line;

  UblInvoice();
  UblInvoice(UblInvoice&&) noexcept;
  UblInvoice& operator=(UblInvoice&&) noexcept;
  ~UblInvoice();
};

// The root record of a credit note. It shares most members with UblInvoice but has no base in
// common with it, and it differs in places that matter: no due date, no project, no prepaid
// payments, no withholding tax, a list of delivery terms and a list of discrepancy responses.
// Shared code should be a template limited to the common members.
struct UblCreditNote : UblRecordMemory {
  std::unique_ptr<UblExtensions> ubl_extensions;
  UblOptional<UblIdentifier> ubl_version_id;
  UblOptional<UblIdentifier> customization_id;
  UblOptional<UblIdentifier> profile_id;
  UblOptional<UblIdentifier> profile_execution_id;
  UblIdentifier id;
  std::optional<bool> copy_indicator;
  UblOptional<UblIdentifier> uuid;
  XmlDate issue_date;
  std::optional<std::string> issue_time;
  // Stands before the type code and the notes here, after them in UblInvoice. The order follows
  // each document's own schema.
  std::optional<XmlDate> tax_point_date;
  UblOptional<UblCode> credit_note_type_code;
  UblList<UblText> note;
  UblOptional<UblCode> document_currency_code;
  UblOptional<UblCode> tax_currency_code;
  UblOptional<UblCode> pricing_currency_code;
  UblOptional<UblCode> payment_currency_code;
  UblOptional<UblCode> payment_alternative_currency_code;
  UblOptional<UblCode> accounting_cost_code;
  UblOptional<UblText> accounting_cost;
  UblOptional<UblNumeric> line_count_numeric;
  UblOptional<UblText> buyer_reference;
  UblList<UblPeriod> invoice_period;
  // States why the credit was given, for the document as a whole. Single lines have a list of the
  // same kind.
  UblList<UblResponse> discrepancy_response;
  std::unique_ptr<UblOrderReference> order_reference;
  UblList<UblBillingReference> billing_reference;
  UblList<UblDocumentReference> despatch_document_reference;
  UblList<UblDocumentReference> receipt_document_reference;
  UblList<UblDocumentReference> contract_document_reference;
  UblList<UblDocumentReference> additional_document_reference;
  UblList<UblDocumentReference> statement_document_reference;
  UblList<UblDocumentReference> originator_document_reference;
  UblList<UblSignature> signature;
  std::unique_ptr<UblSupplierParty> accounting_supplier_party;
  std::unique_ptr<UblCustomerParty> accounting_customer_party;
  std::unique_ptr<UblParty> payee_party;
  std::unique_ptr<UblCustomerParty> buyer_customer_party;
  std::unique_ptr<UblSupplierParty> seller_supplier_party;
  std::unique_ptr<UblParty> tax_representative_party;
  UblList<UblDelivery> delivery;
  // A list in the credit note but a single pointer in the invoice, which is the kind of difference
  // that makes a shared template fail to compile.
  UblList<UblDeliveryTerms> delivery_terms;
  UblList<UblPaymentMeans> payment_means;
  UblList<UblPaymentTerms> payment_terms;
  std::unique_ptr<UblExchangeRate> tax_exchange_rate;
  std::unique_ptr<UblExchangeRate> pricing_exchange_rate;
  std::unique_ptr<UblExchangeRate> payment_exchange_rate;
  std::unique_ptr<UblExchangeRate> payment_alternative_exchange_rate;
  UblList<UblAllowanceCharge> allowance_charge;
  UblList<UblTaxTotal> tax_total;
  std::unique_ptr<UblMonetaryTotal> legal_monetary_total;
  // Lines have a type and a name of their own here. Generic code needs an accessor that returns
  // invoice_line or credit_note_line depending on the root.
  UblList<UblCreditNoteLine> credit_note_line;

  UblCreditNote();
  UblCreditNote(UblCreditNote&&) noexcept;
  UblCreditNote& operator=(UblCreditNote&&) noexcept;
  ~UblCreditNote();
};

// Each reader takes the matched element and gives its record or the first error.
CodecResult<UblInvoiceLine> read_ubl_invoice_line(const XmlElement& element);
// The named readers return the record by value inside the result. Records cannot be copied, so
// take the value out with std::move once the result has been tested, as the reference code does
// for documents.
CodecResult<UblCreditNoteLine> read_ubl_credit_note_line(const XmlElement& element);
CodecResult<UblResponse> read_ubl_response(const XmlElement& element);
CodecResult<UblOrderLineReference> read_ubl_order_line_reference(const XmlElement& element);
CodecResult<UblLineReference> read_ubl_line_reference(const XmlElement& element);
CodecResult<UblOrderReference> read_ubl_order_reference(const XmlElement& element);
// Gives the record from which ubl_references picks one document. A reader that left one of its
// first three slots unset would change which invoice is reported as corrected.
CodecResult<UblBillingReference> read_ubl_billing_reference(const XmlElement& element);
CodecResult<UblBillingReferenceLine> read_ubl_billing_reference_line(const XmlElement& element);
CodecResult<UblDespatchLine> read_ubl_despatch_line(const XmlElement& element);
CodecResult<UblReceiptLine> read_ubl_receipt_line(const XmlElement& element);
CodecResult<UblItem> read_ubl_item(const XmlElement& element);
CodecResult<UblItemIdentification> read_ubl_item_identification(const XmlElement& element);
CodecResult<UblCommodityClassification> read_ubl_commodity_classification(const XmlElement& element);
CodecResult<UblItemProperty> read_ubl_item_property(const XmlElement& element);
CodecResult<UblItemPropertyGroup> read_ubl_item_property_group(const XmlElement& element);
CodecResult<UblItemPropertyRange> read_ubl_item_property_range(const XmlElement& element);
CodecResult<UblItemInstance> read_ubl_item_instance(const XmlElement& element);
CodecResult<UblLotIdentification> read_ubl_lot_identification(const XmlElement& element);
CodecResult<UblCertificate> read_ubl_certificate(const XmlElement& element);
CodecResult<UblTransactionConditions> read_ubl_transaction_conditions(const XmlElement& element);
CodecResult<UblPhysicalAttribute> read_ubl_physical_attribute(const XmlElement& element);
CodecResult<UblDimension> read_ubl_dimension(const XmlElement& element);
CodecResult<UblDeliveryUnit> read_ubl_delivery_unit(const XmlElement& element);
CodecResult<UblItemLocationQuantity> read_ubl_item_location_quantity(const XmlElement& element);
CodecResult<UblPrice> read_ubl_price(const XmlElement& element);
CodecResult<UblPriceExtension> read_ubl_price_extension(const XmlElement& element);
CodecResult<UblPricingReference> read_ubl_pricing_reference(const XmlElement& element);
CodecResult<UblPriceList> read_ubl_price_list(const XmlElement& element);
CodecResult<UblDependentPriceReference> read_ubl_dependent_price_reference(const XmlElement& element);
CodecResult<UblExchangeRate> read_ubl_exchange_rate(const XmlElement& element);
CodecResult<UblParty> read_ubl_party(const XmlElement& element);
CodecResult<UblPartyIdentification> read_ubl_party_identification(const XmlElement& element);
CodecResult<UblPartyName> read_ubl_party_name(const XmlElement& element);
CodecResult<UblPartyTaxScheme> read_ubl_party_tax_scheme(const XmlElement& element);
CodecResult<UblTaxScheme> read_ubl_tax_scheme(const XmlElement& element);
CodecResult<UblPartyLegalEntity> read_ubl_party_legal_entity(const XmlElement& element);
CodecResult<UblCorporateRegistrationScheme> read_ubl_corporate_registration_scheme(const XmlElement& element);
CodecResult<UblShareholderParty> read_ubl_shareholder_party(const XmlElement& element);
CodecResult<UblServiceProviderParty> read_ubl_service_provider_party(const XmlElement& element);
CodecResult<UblPowerOfAttorney> read_ubl_power_of_attorney(const XmlElement& element);
CodecResult<UblLanguage> read_ubl_language(const XmlElement& element);
CodecResult<UblSupplierParty> read_ubl_supplier_party(const XmlElement& element);
CodecResult<UblCustomerParty> read_ubl_customer_party(const XmlElement& element);
CodecResult<UblPerson> read_ubl_person(const XmlElement& element);
CodecResult<UblContact> read_ubl_contact(const XmlElement& element);
CodecResult<UblCommunication> read_ubl_communication(const XmlElement& element);
CodecResult<UblAddress> read_ubl_address(const XmlElement& element);
CodecResult<UblAddressLine> read_ubl_address_line(const XmlElement& element);
CodecResult<UblCountry> read_ubl_country(const XmlElement& element);
CodecResult<UblPaymentMeans> read_ubl_payment_means(const XmlElement& element);
CodecResult<UblCardAccount> read_ubl_card_account(const XmlElement& element);
CodecResult<UblCreditAccount> read_ubl_credit_account(const XmlElement& element);
CodecResult<UblPaymentMandate> read_ubl_payment_mandate(const XmlElement& element);
CodecResult<UblTradeFinancing> read_ubl_trade_financing(const XmlElement& element);
CodecResult<UblFinancialAccount> read_ubl_financial_account(const XmlElement& element);
CodecResult<UblBranch> read_ubl_branch(const XmlElement& element);
CodecResult<UblFinancialInstitution> read_ubl_financial_institution(const XmlElement& element);
CodecResult<UblPayment> read_ubl_payment(const XmlElement& element);
CodecResult<UblClause> read_ubl_clause(const XmlElement& element);
CodecResult<UblPaymentTerms> read_ubl_payment_terms(const XmlElement& element);
CodecResult<UblAllowanceCharge> read_ubl_allowance_charge(const XmlElement& element);
CodecResult<UblTaxTotal> read_ubl_tax_total(const XmlElement& element);
CodecResult<UblTaxSubtotal> read_ubl_tax_subtotal(const XmlElement& element);
CodecResult<UblTaxCategory> read_ubl_tax_category(const XmlElement& element);
CodecResult<UblMonetaryTotal> read_ubl_monetary_total(const XmlElement& element);
// One reader serves each place where a document is named. The caller's choice of member decides
// whether the result is a contract, an order, a receipt or a billed invoice.
CodecResult<UblDocumentReference> read_ubl_document_reference(const XmlElement& element);
CodecResult<UblAttachment> read_ubl_attachment(const XmlElement& element);
CodecResult<UblExternalReference> read_ubl_external_reference(const XmlElement& element);
CodecResult<UblSignature> read_ubl_signature(const XmlElement& element);
CodecResult<UblResultOfVerification> read_ubl_result_of_verification(const XmlElement& element);
CodecResult<UblProjectReference> read_ubl_project_reference(const XmlElement& element);
CodecResult<UblWorkPhaseReference> read_ubl_work_phase_reference(const XmlElement& element);
CodecResult<UblContract> read_ubl_contract(const XmlElement& element);
CodecResult<UblPeriod> read_ubl_period(const XmlElement& element);
CodecResult<UblStatus> read_ubl_status(const XmlElement& element);
CodecResult<UblExtension> read_ubl_extension(const XmlElement& element);
CodecResult<UblExtensions> read_ubl_extensions(const XmlElement& element);
CodecResult<UblLocation> read_ubl_location(const XmlElement& element);
CodecResult<UblLocationCoordinate> read_ubl_location_coordinate(const XmlElement& element);
CodecResult<UblDespatch> read_ubl_despatch(const XmlElement& element);
CodecResult<UblPickup> read_ubl_pickup(const XmlElement& element);
CodecResult<UblDelivery> read_ubl_delivery(const XmlElement& element);
CodecResult<UblDeliveryTerms> read_ubl_delivery_terms(const XmlElement& element);
// Shipments, consignments and goods items contain each other, so their readers depend on one
// another. Having all declarations in this header lets them be called in any order.
CodecResult<UblShipment> read_ubl_shipment(const XmlElement& element);
CodecResult<UblConsignment> read_ubl_consignment(const XmlElement& element);
CodecResult<UblGoodsItem> read_ubl_goods_item(const XmlElement& element);
CodecResult<UblGoodsItemContainer> read_ubl_goods_item_container(const XmlElement& element);
CodecResult<UblCustomsDeclaration> read_ubl_customs_declaration(const XmlElement& element);
CodecResult<UblShipmentStage> read_ubl_shipment_stage(const XmlElement& element);
CodecResult<UblTransportEvent> read_ubl_transport_event(const XmlElement& element);
CodecResult<UblTransportationService> read_ubl_transportation_service(const XmlElement& element);
CodecResult<UblServiceFrequency> read_ubl_service_frequency(const XmlElement& element);
CodecResult<UblTradingTerms> read_ubl_trading_terms(const XmlElement& element);
CodecResult<UblHazardousItem> read_ubl_hazardous_item(const XmlElement& element);
CodecResult<UblSecondaryHazard> read_ubl_secondary_hazard(const XmlElement& element);
CodecResult<UblHazardousGoodsTransit> read_ubl_hazardous_goods_transit(const XmlElement& element);
CodecResult<UblTemperature> read_ubl_temperature(const XmlElement& element);
CodecResult<UblEnvironmentalEmission> read_ubl_environmental_emission(const XmlElement& element);
CodecResult<UblEmissionCalculationMethod> read_ubl_emission_calculation_method(const XmlElement& element);
CodecResult<UblTransportEquipment> read_ubl_transport_equipment(const XmlElement& element);
CodecResult<UblTransportEquipmentSeal> read_ubl_transport_equipment_seal(const XmlElement& element);
CodecResult<UblTransportMeans> read_ubl_transport_means(const XmlElement& element);
CodecResult<UblAirTransport> read_ubl_air_transport(const XmlElement& element);
CodecResult<UblRoadTransport> read_ubl_road_transport(const XmlElement& element);
CodecResult<UblRailTransport> read_ubl_rail_transport(const XmlElement& element);
CodecResult<UblMaritimeTransport> read_ubl_maritime_transport(const XmlElement& element);
CodecResult<UblStowage> read_ubl_stowage(const XmlElement& element);
CodecResult<UblPackage> read_ubl_package(const XmlElement& element);
CodecResult<UblTransportHandlingUnit> read_ubl_transport_handling_unit(const XmlElement& element);
// From here on the readers are those for the Pl records. Their prefix is read_pl_ext, and the rest
// of the name mostly follows the record, with a few exceptions noted where they occur.
CodecResult<PlAllowanceCharge> read_pl_ext_allowance_charge(const XmlElement& element);
CodecResult<PlClassifiedTaxCategory> read_pl_ext_classified_tax_category(const XmlElement& element);
CodecResult<PlTaxCategory> read_pl_ext_tax_category(const XmlElement& element);
CodecResult<PlTaxSubtotal> read_pl_ext_tax_subtotal(const XmlElement& element);
CodecResult<PlTaxTotal> read_pl_ext_tax_total(const XmlElement& element);
CodecResult<PlUtilityConsumptionPoints> read_pl_ext_utility_consumption_points(const XmlElement& element);
CodecResult<PlUtilityConsumptionPoint> read_pl_ext_utility_consumption_point(const XmlElement& element);
CodecResult<PlUtilityMeter> read_pl_ext_utility_meter(const XmlElement& element);
CodecResult<PlAdditionalItemProperty> read_pl_ext_additional_item_property(const XmlElement& element);
CodecResult<PlIdentification> read_pl_ext_identification(const XmlElement& element);
// The name says item classification although the record is PlCommodityClassification. Search by
// the return type to find it.
CodecResult<PlCommodityClassification> read_pl_ext_item_classification(const XmlElement& element);
CodecResult<PlDocumentData> read_pl_ext_document_data(const XmlElement& element);
// Produces the totals without lines. The reader below it handles the variant with lines, so the
// two names differ where the record names, correction and original data, do not hint at it.
CodecResult<PlInvoiceCorrection> read_pl_ext_additional_totals(const XmlElement& element);
CodecResult<PlOriginalInvoiceData> read_pl_ext_additional_totals_with_lines(const XmlElement& element);
CodecResult<PlMonetaryTotal> read_pl_ext_monetary_total(const XmlElement& element);
CodecResult<PlAdditionalInvoiceGrossData> read_pl_ext_invoice_gross_data(const XmlElement& element);
// Returns a record whose sole content is the list of lines, and not a list itself.
CodecResult<PlAdditionalInvoiceDataNetto> read_pl_ext_invoice_line_list(const XmlElement& element);
CodecResult<PlInvoiceLine> read_pl_ext_invoice_line(const XmlElement& element);
CodecResult<PlSubInvoiceLine> read_pl_ext_sub_invoice_line(const XmlElement& element);
CodecResult<PlItem> read_pl_ext_item(const XmlElement& element);
CodecResult<PlPrice> read_pl_ext_price(const XmlElement& element);
CodecResult<PlPeriod> read_pl_ext_period(const XmlElement& element);
CodecResult<PlOriginCountry> read_pl_ext_origin_country(const XmlElement& element);
CodecResult<PlParty> read_pl_ext_party(const XmlElement& element);
CodecResult<PlPartyName> read_pl_ext_party_name(const XmlElement& element);
CodecResult<PlPostalAddress> read_pl_ext_postal_address(const XmlElement& element);
CodecResult<PlCountry> read_pl_ext_country(const XmlElement& element);
CodecResult<PlPartyTaxScheme> read_pl_ext_party_tax_scheme(const XmlElement& element);
CodecResult<PlPartyLegalEntity> read_pl_ext_party_legal_entity(const XmlElement& element);
CodecResult<PlContact> read_pl_ext_contact(const XmlElement& element);
// Used for all roles of a party in the extension: supplier, customer, seller and receiver give the
// same record type.
CodecResult<PlRoleParty> read_pl_ext_role_party(const XmlElement& element);
CodecResult<PlAdditionalAddressData> read_pl_ext_additional_address_data(const XmlElement& element);
CodecResult<PlMeterReading> read_pl_ext_meter_reading(const XmlElement& element);
CodecResult<PlFuelMix> read_pl_ext_fuel_mix(const XmlElement& element);
CodecResult<PlFuelType> read_pl_ext_fuel_type(const XmlElement& element);
// The two root readers stand at the end of the list. They take an element that has already been
// matched, so choosing between invoice and credit note comes before the call.
CodecResult<UblInvoice> read_ubl_invoice(const XmlElement& element);
CodecResult<UblCreditNote> read_ubl_credit_note(const XmlElement& element);

// The same readers, into a default-constructed record in place.
CodecResult<void> read_into(const XmlElement& element, UblInvoiceLine& record);
// Overloads chosen by the type of the second argument. That lets generic code fill a record where
// it already lives, for example inside its parent, without building a temporary and moving it. The
// return value carries just success or an error, so use the record only after a success.
CodecResult<void> read_into(const XmlElement& element, UblCreditNoteLine& record);
CodecResult<void> read_into(const XmlElement& element, UblResponse& record);
CodecResult<void> read_into(const XmlElement& element, UblOrderLineReference& record);
CodecResult<void> read_into(const XmlElement& element, UblLineReference& record);
CodecResult<void> read_into(const XmlElement& element, UblOrderReference& record);
// Expects an empty record like the other overloads. Passing one that already has content could
// leave old references beside the new ones.
CodecResult<void> read_into(const XmlElement& element, UblBillingReference& record);
CodecResult<void> read_into(const XmlElement& element, UblBillingReferenceLine& record);
CodecResult<void> read_into(const XmlElement& element, UblDespatchLine& record);
CodecResult<void> read_into(const XmlElement& element, UblReceiptLine& record);
CodecResult<void> read_into(const XmlElement& element, UblItem& record);
CodecResult<void> read_into(const XmlElement& element, UblItemIdentification& record);
CodecResult<void> read_into(const XmlElement& element, UblCommodityClassification& record);
CodecResult<void> read_into(const XmlElement& element, UblItemProperty& record);
CodecResult<void> read_into(const XmlElement& element, UblItemPropertyGroup& record);
CodecResult<void> read_into(const XmlElement& element, UblItemPropertyRange& record);
CodecResult<void> read_into(const XmlElement& element, UblItemInstance& record);
CodecResult<void> read_into(const XmlElement& element, UblLotIdentification& record);
CodecResult<void> read_into(const XmlElement& element, UblCertificate& record);
CodecResult<void> read_into(const XmlElement& element, UblTransactionConditions& record);
CodecResult<void> read_into(const XmlElement& element, UblPhysicalAttribute& record);
CodecResult<void> read_into(const XmlElement& element, UblDimension& record);
CodecResult<void> read_into(const XmlElement& element, UblDeliveryUnit& record);
CodecResult<void> read_into(const XmlElement& element, UblItemLocationQuantity& record);
CodecResult<void> read_into(const XmlElement& element, UblPrice& record);
CodecResult<void> read_into(const XmlElement& element, UblPriceExtension& record);
CodecResult<void> read_into(const XmlElement& element, UblPricingReference& record);
CodecResult<void> read_into(const XmlElement& element, UblPriceList& record);
CodecResult<void> read_into(const XmlElement& element, UblDependentPriceReference& record);
CodecResult<void> read_into(const XmlElement& element, UblExchangeRate& record);
CodecResult<void> read_into(const XmlElement& element, UblParty& record);
CodecResult<void> read_into(const XmlElement& element, UblPartyIdentification& record);
CodecResult<void> read_into(const XmlElement& element, UblPartyName& record);
CodecResult<void> read_into(const XmlElement& element, UblPartyTaxScheme& record);
CodecResult<void> read_into(const XmlElement& element, UblTaxScheme& record);
CodecResult<void> read_into(const XmlElement& element, UblPartyLegalEntity& record);
CodecResult<void> read_into(const XmlElement& element, UblCorporateRegistrationScheme& record);
CodecResult<void> read_into(const XmlElement& element, UblShareholderParty& record);
CodecResult<void> read_into(const XmlElement& element, UblServiceProviderParty& record);
CodecResult<void> read_into(const XmlElement& element, UblPowerOfAttorney& record);
CodecResult<void> read_into(const XmlElement& element, UblLanguage& record);
CodecResult<void> read_into(const XmlElement& element, UblSupplierParty& record);
CodecResult<void> read_into(const XmlElement& element, UblCustomerParty& record);
CodecResult<void> read_into(const XmlElement& element, UblPerson& record);
CodecResult<void> read_into(const XmlElement& element, UblContact& record);
CodecResult<void> read_into(const XmlElement& element, UblCommunication& record);
CodecResult<void> read_into(const XmlElement& element, UblAddress& record);
CodecResult<void> read_into(const XmlElement& element, UblAddressLine& record);
CodecResult<void> read_into(const XmlElement& element, UblCountry& record);
CodecResult<void> read_into(const XmlElement& element, UblPaymentMeans& record);
CodecResult<void> read_into(const XmlElement& element, UblCardAccount& record);
CodecResult<void> read_into(const XmlElement& element, UblCreditAccount& record);
CodecResult<void> read_into(const XmlElement& element, UblPaymentMandate& record);
CodecResult<void> read_into(const XmlElement& element, UblTradeFinancing& record);
CodecResult<void> read_into(const XmlElement& element, UblFinancialAccount& record);
CodecResult<void> read_into(const XmlElement& element, UblBranch& record);
CodecResult<void> read_into(const XmlElement& element, UblFinancialInstitution& record);
CodecResult<void> read_into(const XmlElement& element, UblPayment& record);
CodecResult<void> read_into(const XmlElement& element, UblClause& record);
CodecResult<void> read_into(const XmlElement& element, UblPaymentTerms& record);
CodecResult<void> read_into(const XmlElement& element, UblAllowanceCharge& record);
CodecResult<void> read_into(const XmlElement& element, UblTaxTotal& record);
CodecResult<void> read_into(const XmlElement& element, UblTaxSubtotal& record);
CodecResult<void> read_into(const XmlElement& element, UblTaxCategory& record);
CodecResult<void> read_into(const XmlElement& element, UblMonetaryTotal& record);
CodecResult<void> read_into(const XmlElement& element, UblDocumentReference& record);
CodecResult<void> read_into(const XmlElement& element, UblAttachment& record);
CodecResult<void> read_into(const XmlElement& element, UblExternalReference& record);
CodecResult<void> read_into(const XmlElement& element, UblSignature& record);
CodecResult<void> read_into(const XmlElement& element, UblResultOfVerification& record);
CodecResult<void> read_into(const XmlElement& element, UblProjectReference& record);
CodecResult<void> read_into(const XmlElement& element, UblWorkPhaseReference& record);
CodecResult<void> read_into(const XmlElement& element, UblContract& record);
CodecResult<void> read_into(const XmlElement& element, UblPeriod& record);
CodecResult<void> read_into(const XmlElement& element, UblStatus& record);
CodecResult<void> read_into(const XmlElement& element, UblExtension& record);
CodecResult<void> read_into(const XmlElement& element, UblExtensions& record);
CodecResult<void> read_into(const XmlElement& element, UblLocation& record);
CodecResult<void> read_into(const XmlElement& element, UblLocationCoordinate& record);
CodecResult<void> read_into(const XmlElement& element, UblDespatch& record);
CodecResult<void> read_into(const XmlElement& element, UblPickup& record);
CodecResult<void> read_into(const XmlElement& element, UblDelivery& record);
CodecResult<void> read_into(const XmlElement& element, UblDeliveryTerms& record);
CodecResult<void> read_into(const XmlElement& element, UblShipment& record);
CodecResult<void> read_into(const XmlElement& element, UblConsignment& record);
CodecResult<void> read_into(const XmlElement& element, UblGoodsItem& record);
CodecResult<void> read_into(const XmlElement& element, UblGoodsItemContainer& record);
CodecResult<void> read_into(const XmlElement& element, UblCustomsDeclaration& record);
CodecResult<void> read_into(const XmlElement& element, UblShipmentStage& record);
CodecResult<void> read_into(const XmlElement& element, UblTransportEvent& record);
CodecResult<void> read_into(const XmlElement& element, UblTransportationService& record);
CodecResult<void> read_into(const XmlElement& element, UblServiceFrequency& record);
CodecResult<void> read_into(const XmlElement& element, UblTradingTerms& record);
CodecResult<void> read_into(const XmlElement& element, UblHazardousItem& record);
CodecResult<void> read_into(const XmlElement& element, UblSecondaryHazard& record);
CodecResult<void> read_into(const XmlElement& element, UblHazardousGoodsTransit& record);
CodecResult<void> read_into(const XmlElement& element, UblTemperature& record);
CodecResult<void> read_into(const XmlElement& element, UblEnvironmentalEmission& record);
CodecResult<void> read_into(const XmlElement& element, UblEmissionCalculationMethod& record);
CodecResult<void> read_into(const XmlElement& element, UblTransportEquipment& record);
CodecResult<void> read_into(const XmlElement& element, UblTransportEquipmentSeal& record);
CodecResult<void> read_into(const XmlElement& element, UblTransportMeans& record);
CodecResult<void> read_into(const XmlElement& element, UblAirTransport& record);
CodecResult<void> read_into(const XmlElement& element, UblRoadTransport& record);
CodecResult<void> read_into(const XmlElement& element, UblRailTransport& record);
CodecResult<void> read_into(const XmlElement& element, UblMaritimeTransport& record);
CodecResult<void> read_into(const XmlElement& element, UblStowage& record);
CodecResult<void> read_into(const XmlElement& element, UblPackage& record);
CodecResult<void> read_into(const XmlElement& element, UblTransportHandlingUnit& record);
// The overloads for the extension records have the same name as those for the standard ones. A
// template can therefore treat both families alike, in spite of the different prefixes of the
// named readers.
CodecResult<void> read_into(const XmlElement& element, PlAllowanceCharge& record);
CodecResult<void> read_into(const XmlElement& element, PlClassifiedTaxCategory& record);
CodecResult<void> read_into(const XmlElement& element, PlTaxCategory& record);
CodecResult<void> read_into(const XmlElement& element, PlTaxSubtotal& record);
CodecResult<void> read_into(const XmlElement& element, PlTaxTotal& record);
CodecResult<void> read_into(const XmlElement& element, PlUtilityConsumptionPoints& record);
CodecResult<void> read_into(const XmlElement& element, PlUtilityConsumptionPoint& record);
CodecResult<void> read_into(const XmlElement& element, PlUtilityMeter& record);
CodecResult<void> read_into(const XmlElement& element, PlAdditionalItemProperty& record);
CodecResult<void> read_into(const XmlElement& element, PlIdentification& record);
CodecResult<void> read_into(const XmlElement& element, PlCommodityClassification& record);
CodecResult<void> read_into(const XmlElement& element, PlDocumentData& record);
CodecResult<void> read_into(const XmlElement& element, PlInvoiceCorrection& record);
CodecResult<void> read_into(const XmlElement& element, PlOriginalInvoiceData& record);
CodecResult<void> read_into(const XmlElement& element, PlMonetaryTotal& record);
CodecResult<void> read_into(const XmlElement& element, PlAdditionalInvoiceGrossData& record);
CodecResult<void> read_into(const XmlElement& element, PlAdditionalInvoiceDataNetto& record);
CodecResult<void> read_into(const XmlElement& element, PlInvoiceLine& record);
CodecResult<void> read_into(const XmlElement& element, PlSubInvoiceLine& record);
CodecResult<void> read_into(const XmlElement& element, PlItem& record);
CodecResult<void> read_into(const XmlElement& element, PlPrice& record);
CodecResult<void> read_into(const XmlElement& element, PlPeriod& record);
CodecResult<void> read_into(const XmlElement& element, PlOriginCountry& record);
CodecResult<void> read_into(const XmlElement& element, PlParty& record);
CodecResult<void> read_into(const XmlElement& element, PlPartyName& record);
CodecResult<void> read_into(const XmlElement& element, PlPostalAddress& record);
CodecResult<void> read_into(const XmlElement& element, PlCountry& record);
CodecResult<void> read_into(const XmlElement& element, PlPartyTaxScheme& record);
CodecResult<void> read_into(const XmlElement& element, PlPartyLegalEntity& record);
CodecResult<void> read_into(const XmlElement& element, PlContact& record);
CodecResult<void> read_into(const XmlElement& element, PlRoleParty& record);
CodecResult<void> read_into(const XmlElement& element, PlAdditionalAddressData& record);
CodecResult<void> read_into(const XmlElement& element, PlMeterReading& record);
CodecResult<void> read_into(const XmlElement& element, PlFuelMix& record);
CodecResult<void> read_into(const XmlElement& element, PlFuelType& record);
// The overloads for the root records let a document be read straight into its final place, which
// suits a caller that owns a variant or another holder of the root.
CodecResult<void> read_into(const XmlElement& element, UblInvoice& record);
CodecResult<void> read_into(const XmlElement& element, UblCreditNote& record);

// The readers by record type, for the generic child readers.
inline CodecResult<UblInvoiceLine> read_element(const XmlElement& e, std::type_identity<UblInvoiceLine>) {
  // Functions cannot be overloaded on their return type, so an empty tag argument selects the
  // reader: read_element(e, std::type_identity<UblInvoiceLine>{}) comes here. The tag has no data
  // and is left unnamed.
  return read_ubl_invoice_line(e);
}
// There is no conversion between the tags of two different records. A type without an overload is
// thus a compile error and cannot end up at a reader for something else.
inline CodecResult<UblCreditNoteLine> read_element(const XmlElement& e, std::type_identity<UblCreditNoteLine>) {
  return read_ubl_credit_note_line(e);
}
// The functions are inline because they are defined in a header. Without that, each source file
// that includes it would define them again and linking would fail.
inline CodecResult<UblResponse> read_element(const XmlElement& e, std::type_identity<UblResponse>) {
  return read_ubl_response(e);
}
inline CodecResult<UblOrderLineReference> read_element(const XmlElement& e, std::type_identity<UblOrderLineReference>) {
  return read_ubl_order_line_reference(e);
}
inline CodecResult<UblLineReference> read_element(const XmlElement& e, std::type_identity<UblLineReference>) {
  return read_ubl_line_reference(e);
}
inline CodecResult<UblOrderReference> read_element(const XmlElement& e, std::type_identity<UblOrderReference>) {
  return read_ubl_order_reference(e);
}
// Argument-dependent lookup also considers the namespace of the type inside the tag. A template
// can therefore find these overloads when it is instantiated, even if it was defined before them.
inline CodecResult<UblBillingReference> read_element(const XmlElement& e, std::type_identity<UblBillingReference>) {
  return read_ubl_billing_reference(e);
}
inline CodecResult<UblBillingReferenceLine> read_element(const XmlElement& e, std::type_identity<UblBillingReferenceLine>) {
  return read_ubl_billing_reference_line(e);
}
inline CodecResult<UblDespatchLine> read_element(const XmlElement& e, std::type_identity<UblDespatchLine>) {
  return read_ubl_despatch_line(e);
}
inline CodecResult<UblReceiptLine> read_element(const XmlElement& e, std::type_identity<UblReceiptLine>) {
  return read_ubl_receipt_line(e);
}
inline CodecResult<UblItem> read_element(const XmlElement& e, std::type_identity<UblItem>) {
  return read_ubl_item(e);
}
inline CodecResult<UblItemIdentification> read_element(const XmlElement& e, std::type_identity<UblItemIdentification>) {
  return read_ubl_item_identification(e);
}
inline CodecResult<UblCommodityClassification> read_element(const XmlElement& e, std::type_identity<UblCommodityClassification>) {
  return read_ubl_commodity_classification(e);
}
inline CodecResult<UblItemProperty> read_element(const XmlElement& e, std::type_identity<UblItemProperty>) {
  return read_ubl_item_property(e);
}
inline CodecResult<UblItemPropertyGroup> read_element(const XmlElement& e, std::type_identity<UblItemPropertyGroup>) {
  return read_ubl_item_property_group(e);
}
inline CodecResult<UblItemPropertyRange> read_element(const XmlElement& e, std::type_identity<UblItemPropertyRange>) {
  return read_ubl_item_property_range(e);
}
inline CodecResult<UblItemInstance> read_element(const XmlElement& e, std::type_identity<UblItemInstance>) {
  return read_ubl_item_instance(e);
}
inline CodecResult<UblLotIdentification> read_element(const XmlElement& e, std::type_identity<UblLotIdentification>) {
  return read_ubl_lot_identification(e);
}
inline CodecResult<UblCertificate> read_element(const XmlElement& e, std::type_identity<UblCertificate>) {
  return read_ubl_certificate(e);
}
inline CodecResult<UblTransactionConditions> read_element(const XmlElement& e, std::type_identity<UblTransactionConditions>) {
  return read_ubl_transaction_conditions(e);
}
inline CodecResult<UblPhysicalAttribute> read_element(const XmlElement& e, std::type_identity<UblPhysicalAttribute>) {
  return read_ubl_physical_attribute(e);
}
inline CodecResult<UblDimension> read_element(const XmlElement& e, std::type_identity<UblDimension>) {
  return read_ubl_dimension(e);
}
inline CodecResult<UblDeliveryUnit> read_element(const XmlElement& e, std::type_identity<UblDeliveryUnit>) {
  return read_ubl_delivery_unit(e);
}
inline CodecResult<UblItemLocationQuantity> read_element(const XmlElement& e, std::type_identity<UblItemLocationQuantity>) {
  return read_ubl_item_location_quantity(e);
}
// Forwards and nothing else: the result, error included, reaches the caller as the named reader
// gave it. The same is true of the other overloads.
inline CodecResult<UblPrice> read_element(const XmlElement& e, std::type_identity<UblPrice>) {
  return read_ubl_price(e);
}
inline CodecResult<UblPriceExtension> read_element(const XmlElement& e, std::type_identity<UblPriceExtension>) {
  return read_ubl_price_extension(e);
}
inline CodecResult<UblPricingReference> read_element(const XmlElement& e, std::type_identity<UblPricingReference>) {
  return read_ubl_pricing_reference(e);
}
inline CodecResult<UblPriceList> read_element(const XmlElement& e, std::type_identity<UblPriceList>) {
  return read_ubl_price_list(e);
}
inline CodecResult<UblDependentPriceReference> read_element(const XmlElement& e, std::type_identity<UblDependentPriceReference>) {
  return read_ubl_dependent_price_reference(e);
}
inline CodecResult<UblExchangeRate> read_element(const XmlElement& e, std::type_identity<UblExchangeRate>) {
  return read_ubl_exchange_rate(e);
}
// Enables the same generic child reader for a single party held by pointer and for a list of
// parties, because the tag depends on the record and not on how it is stored.
inline CodecResult<UblParty> read_element(const XmlElement& e, std::type_identity<UblParty>) {
  return read_ubl_party(e);
}
inline CodecResult<UblPartyIdentification> read_element(const XmlElement& e, std::type_identity<UblPartyIdentification>) {
  return read_ubl_party_identification(e);
}
inline CodecResult<UblPartyName> read_element(const XmlElement& e, std::type_identity<UblPartyName>) {
  return read_ubl_party_name(e);
}
inline CodecResult<UblPartyTaxScheme> read_element(const XmlElement& e, std::type_identity<UblPartyTaxScheme>) {
  return read_ubl_party_tax_scheme(e);
}
inline CodecResult<UblTaxScheme> read_element(const XmlElement& e, std::type_identity<UblTaxScheme>) {
  return read_ubl_tax_scheme(e);
}
inline CodecResult<UblPartyLegalEntity> read_element(const XmlElement& e, std::type_identity<UblPartyLegalEntity>) {
  return read_ubl_party_legal_entity(e);
}
inline CodecResult<UblCorporateRegistrationScheme> read_element(const XmlElement& e, std::type_identity<UblCorporateRegistrationScheme>) {
  return read_ubl_corporate_registration_scheme(e);
}
inline CodecResult<UblShareholderParty> read_element(const XmlElement& e, std::type_identity<UblShareholderParty>) {
  return read_ubl_shareholder_party(e);
}
inline CodecResult<UblServiceProviderParty> read_element(const XmlElement& e, std::type_identity<UblServiceProviderParty>) {
  return read_ubl_service_provider_party(e);
}
inline CodecResult<UblPowerOfAttorney> read_element(const XmlElement& e, std::type_identity<UblPowerOfAttorney>) {
  return read_ubl_power_of_attorney(e);
}
inline CodecResult<UblLanguage> read_element(const XmlElement& e, std::type_identity<UblLanguage>) {
  return read_ubl_language(e);
}
inline CodecResult<UblSupplierParty> read_element(const XmlElement& e, std::type_identity<UblSupplierParty>) {
  return read_ubl_supplier_party(e);
}
inline CodecResult<UblCustomerParty> read_element(const XmlElement& e, std::type_identity<UblCustomerParty>) {
  return read_ubl_customer_party(e);
}
inline CodecResult<UblPerson> read_element(const XmlElement& e, std::type_identity<UblPerson>) {
  return read_ubl_person(e);
}
inline CodecResult<UblContact> read_element(const XmlElement& e, std::type_identity<UblContact>) {
  return read_ubl_contact(e);
}
inline CodecResult<UblCommunication> read_element(const XmlElement& e, std::type_identity<UblCommunication>) {
  return read_ubl_communication(e);
}
inline CodecResult<UblAddress> read_element(const XmlElement& e, std::type_identity<UblAddress>) {
  return read_ubl_address(e);
}
inline CodecResult<UblAddressLine> read_element(const XmlElement& e, std::type_identity<UblAddressLine>) {
  return read_ubl_address_line(e);
}
inline CodecResult<UblCountry> read_element(const XmlElement& e, std::type_identity<UblCountry>) {
  return read_ubl_country(e);
}
inline CodecResult<UblPaymentMeans> read_element(const XmlElement& e, std::type_identity<UblPaymentMeans>) {
  return read_ubl_payment_means(e);
}
inline CodecResult<UblCardAccount> read_element(const XmlElement& e, std::type_identity<UblCardAccount>) {
  return read_ubl_card_account(e);
}
inline CodecResult<UblCreditAccount> read_element(const XmlElement& e, std::type_identity<UblCreditAccount>) {
  return read_ubl_credit_account(e);
}
inline CodecResult<UblPaymentMandate> read_element(const XmlElement& e, std::type_identity<UblPaymentMandate>) {
  return read_ubl_payment_mandate(e);
}
inline CodecResult<UblTradeFinancing> read_element(const XmlElement& e, std::type_identity<UblTradeFinancing>) {
  return read_ubl_trade_financing(e);
}
inline CodecResult<UblFinancialAccount> read_element(const XmlElement& e, std::type_identity<UblFinancialAccount>) {
  return read_ubl_financial_account(e);
}
inline CodecResult<UblBranch> read_element(const XmlElement& e, std::type_identity<UblBranch>) {
  return read_ubl_branch(e);
}
inline CodecResult<UblFinancialInstitution> read_element(const XmlElement& e, std::type_identity<UblFinancialInstitution>) {
  return read_ubl_financial_institution(e);
}
inline CodecResult<UblPayment> read_element(const XmlElement& e, std::type_identity<UblPayment>) {
  return read_ubl_payment(e);
}
inline CodecResult<UblClause> read_element(const XmlElement& e, std::type_identity<UblClause>) {
  return read_ubl_clause(e);
}
inline CodecResult<UblPaymentTerms> read_element(const XmlElement& e, std::type_identity<UblPaymentTerms>) {
  return read_ubl_payment_terms(e);
}
inline CodecResult<UblAllowanceCharge> read_element(const XmlElement& e, std::type_identity<UblAllowanceCharge>) {
  return read_ubl_allowance_charge(e);
}
inline CodecResult<UblTaxTotal> read_element(const XmlElement& e, std::type_identity<UblTaxTotal>) {
  return read_ubl_tax_total(e);
}
inline CodecResult<UblTaxSubtotal> read_element(const XmlElement& e, std::type_identity<UblTaxSubtotal>) {
  return read_ubl_tax_subtotal(e);
}
inline CodecResult<UblTaxCategory> read_element(const XmlElement& e, std::type_identity<UblTaxCategory>) {
  return read_ubl_tax_category(e);
}
inline CodecResult<UblMonetaryTotal> read_element(const XmlElement& e, std::type_identity<UblMonetaryTotal>) {
  return read_ubl_monetary_total(e);
}
// Serves members with many different element names. The generic code has to supply the name of the
// element, since the tag tells only what kind of record to build.
inline CodecResult<UblDocumentReference> read_element(const XmlElement& e, std::type_identity<UblDocumentReference>) {
  return read_ubl_document_reference(e);
}
inline CodecResult<UblAttachment> read_element(const XmlElement& e, std::type_identity<UblAttachment>) {
  return read_ubl_attachment(e);
}
inline CodecResult<UblExternalReference> read_element(const XmlElement& e, std::type_identity<UblExternalReference>) {
  return read_ubl_external_reference(e);
}
inline CodecResult<UblSignature> read_element(const XmlElement& e, std::type_identity<UblSignature>) {
  return read_ubl_signature(e);
}
inline CodecResult<UblResultOfVerification> read_element(const XmlElement& e, std::type_identity<UblResultOfVerification>) {
  return read_ubl_result_of_verification(e);
}
inline CodecResult<UblProjectReference> read_element(const XmlElement& e, std::type_identity<UblProjectReference>) {
  return read_ubl_project_reference(e);
}
inline CodecResult<UblWorkPhaseReference> read_element(const XmlElement& e, std::type_identity<UblWorkPhaseReference>) {
  return read_ubl_work_phase_reference(e);
}
inline CodecResult<UblContract> read_element(const XmlElement& e, std::type_identity<UblContract>) {
  return read_ubl_contract(e);
}
inline CodecResult<UblPeriod> read_element(const XmlElement& e, std::type_identity<UblPeriod>) {
  return read_ubl_period(e);
}
inline CodecResult<UblStatus> read_element(const XmlElement& e, std::type_identity<UblStatus>) {
  return read_ubl_status(e);
}
// Handles a single extension; the container around the list has its own overload just below. The
// singular and plural names are easy to confuse.
inline CodecResult<UblExtension> read_element(const XmlElement& e, std::type_identity<UblExtension>) {
  return read_ubl_extension(e);
}
inline CodecResult<UblExtensions> read_element(const XmlElement& e, std::type_identity<UblExtensions>) {
  return read_ubl_extensions(e);
}
inline CodecResult<UblLocation> read_element(const XmlElement& e, std::type_identity<UblLocation>) {
  return read_ubl_location(e);
}
inline CodecResult<UblLocationCoordinate> read_element(const XmlElement& e, std::type_identity<UblLocationCoordinate>) {
  return read_ubl_location_coordinate(e);
}
inline CodecResult<UblDespatch> read_element(const XmlElement& e, std::type_identity<UblDespatch>) {
  return read_ubl_despatch(e);
}
inline CodecResult<UblPickup> read_element(const XmlElement& e, std::type_identity<UblPickup>) {
  return read_ubl_pickup(e);
}
inline CodecResult<UblDelivery> read_element(const XmlElement& e, std::type_identity<UblDelivery>) {
  return read_ubl_delivery(e);
}
inline CodecResult<UblDeliveryTerms> read_element(const XmlElement& e, std::type_identity<UblDeliveryTerms>) {
  return read_ubl_delivery_terms(e);
}
inline CodecResult<UblShipment> read_element(const XmlElement& e, std::type_identity<UblShipment>) {
  return read_ubl_shipment(e);
}
inline CodecResult<UblConsignment> read_element(const XmlElement& e, std::type_identity<UblConsignment>) {
  return read_ubl_consignment(e);
}
inline CodecResult<UblGoodsItem> read_element(const XmlElement& e, std::type_identity<UblGoodsItem>) {
  return read_ubl_goods_item(e);
}
inline CodecResult<UblGoodsItemContainer> read_element(const XmlElement& e, std::type_identity<UblGoodsItemContainer>) {
  return read_ubl_goods_item_container(e);
}
inline CodecResult<UblCustomsDeclaration> read_element(const XmlElement& e, std::type_identity<UblCustomsDeclaration>) {
  return read_ubl_customs_declaration(e);
}
inline CodecResult<UblShipmentStage> read_element(const XmlElement& e, std::type_identity<UblShipmentStage>) {
  return read_ubl_shipment_stage(e);
}
inline CodecResult<UblTransportEvent> read_element(const XmlElement& e, std::type_identity<UblTransportEvent>) {
  return read_ubl_transport_event(e);
}
inline CodecResult<UblTransportationService> read_element(const XmlElement& e, std::type_identity<UblTransportationService>) {
  return read_ubl_transportation_service(e);
}
inline CodecResult<UblServiceFrequency> read_element(const XmlElement& e, std::type_identity<UblServiceFrequency>) {
  return read_ubl_service_frequency(e);
}
inline CodecResult<UblTradingTerms> read_element(const XmlElement& e, std::type_identity<UblTradingTerms>) {
  return read_ubl_trading_terms(e);
}
inline CodecResult<UblHazardousItem> read_element(const XmlElement& e, std::type_identity<UblHazardousItem>) {
  return read_ubl_hazardous_item(e);
}
inline CodecResult<UblSecondaryHazard> read_element(const XmlElement& e, std::type_identity<UblSecondaryHazard>) {
  return read_ubl_secondary_hazard(e);
}
inline CodecResult<UblHazardousGoodsTransit> read_element(const XmlElement& e, std::type_identity<UblHazardousGoodsTransit>) {
  return read_ubl_hazardous_goods_transit(e);
}
inline CodecResult<UblTemperature> read_element(const XmlElement& e, std::type_identity<UblTemperature>) {
  return read_ubl_temperature(e);
}
inline CodecResult<UblEnvironmentalEmission> read_element(const XmlElement& e, std::type_identity<UblEnvironmentalEmission>) {
  return read_ubl_environmental_emission(e);
}
inline CodecResult<UblEmissionCalculationMethod> read_element(const XmlElement& e, std::type_identity<UblEmissionCalculationMethod>) {
  return read_ubl_emission_calculation_method(e);
}
inline CodecResult<UblTransportEquipment> read_element(const XmlElement& e, std::type_identity<UblTransportEquipment>) {
  return read_ubl_transport_equipment(e);
}
inline CodecResult<UblTransportEquipmentSeal> read_element(const XmlElement& e, std::type_identity<UblTransportEquipmentSeal>) {
  return read_ubl_transport_equipment_seal(e);
}
inline CodecResult<UblTransportMeans> read_element(const XmlElement& e, std::type_identity<UblTransportMeans>) {
  return read_ubl_transport_means(e);
}
inline CodecResult<UblAirTransport> read_element(const XmlElement& e, std::type_identity<UblAirTransport>) {
  return read_ubl_air_transport(e);
}
inline CodecResult<UblRoadTransport> read_element(const XmlElement& e, std::type_identity<UblRoadTransport>) {
  return read_ubl_road_transport(e);
}
inline CodecResult<UblRailTransport> read_element(const XmlElement& e, std::type_identity<UblRailTransport>) {
  return read_ubl_rail_transport(e);
}
inline CodecResult<UblMaritimeTransport> read_element(const XmlElement& e, std::type_identity<UblMaritimeTransport>) {
  return read_ubl_maritime_transport(e);
}
inline CodecResult<UblStowage> read_element(const XmlElement& e, std::type_identity<UblStowage>) {
  return read_ubl_stowage(e);
}
inline CodecResult<UblPackage> read_element(const XmlElement& e, std::type_identity<UblPackage>) {
  return read_ubl_package(e);
}
inline CodecResult<UblTransportHandlingUnit> read_element(const XmlElement& e, std::type_identity<UblTransportHandlingUnit>) {
  return read_ubl_transport_handling_unit(e);
}
// The extension records join the same overload set here. Generic code needs no case for them,
// although their readers are named read_pl_ext.
inline CodecResult<PlAllowanceCharge> read_element(const XmlElement& e, std::type_identity<PlAllowanceCharge>) {
  return read_pl_ext_allowance_charge(e);
}
inline CodecResult<PlClassifiedTaxCategory> read_element(const XmlElement& e, std::type_identity<PlClassifiedTaxCategory>) {
  return read_pl_ext_classified_tax_category(e);
}
inline CodecResult<PlTaxCategory> read_element(const XmlElement& e, std::type_identity<PlTaxCategory>) {
  return read_pl_ext_tax_category(e);
}
inline CodecResult<PlTaxSubtotal> read_element(const XmlElement& e, std::type_identity<PlTaxSubtotal>) {
  return read_pl_ext_tax_subtotal(e);
}
inline CodecResult<PlTaxTotal> read_element(const XmlElement& e, std::type_identity<PlTaxTotal>) {
  return read_pl_ext_tax_total(e);
}
inline CodecResult<PlUtilityConsumptionPoints> read_element(const XmlElement& e, std::type_identity<PlUtilityConsumptionPoints>) {
  return read_pl_ext_utility_consumption_points(e);
}
inline CodecResult<PlUtilityConsumptionPoint> read_element(const XmlElement& e, std::type_identity<PlUtilityConsumptionPoint>) {
  return read_pl_ext_utility_consumption_point(e);
}
inline CodecResult<PlUtilityMeter> read_element(const XmlElement& e, std::type_identity<PlUtilityMeter>) {
  return read_pl_ext_utility_meter(e);
}
inline CodecResult<PlAdditionalItemProperty> read_element(const XmlElement& e, std::type_identity<PlAdditionalItemProperty>) {
  return read_pl_ext_additional_item_property(e);
}
inline CodecResult<PlIdentification> read_element(const XmlElement& e, std::type_identity<PlIdentification>) {
  return read_pl_ext_identification(e);
}
// One of the places where the tag and the reader have different names: the commodity
// classification record comes from the item classification reader.
inline CodecResult<PlCommodityClassification> read_element(const XmlElement& e, std::type_identity<PlCommodityClassification>) {
  return read_pl_ext_item_classification(e);
}
inline CodecResult<PlDocumentData> read_element(const XmlElement& e, std::type_identity<PlDocumentData>) {
  return read_pl_ext_document_data(e);
}
// A correction is read by the reader for additional totals. Keep this pairing apart from the next
// one, whose reader name differs by its ending alone.
inline CodecResult<PlInvoiceCorrection> read_element(const XmlElement& e, std::type_identity<PlInvoiceCorrection>) {
  return read_pl_ext_additional_totals(e);
}
// The variant with lines. Exchanging the two calls would not compile, since each reader returns
// its own record type.
inline CodecResult<PlOriginalInvoiceData> read_element(const XmlElement& e, std::type_identity<PlOriginalInvoiceData>) {
  return read_pl_ext_additional_totals_with_lines(e);
}
inline CodecResult<PlMonetaryTotal> read_element(const XmlElement& e, std::type_identity<PlMonetaryTotal>) {
  return read_pl_ext_monetary_total(e);
}
inline CodecResult<PlAdditionalInvoiceGrossData> read_element(const XmlElement& e, std::type_identity<PlAdditionalInvoiceGrossData>) {
  return read_pl_ext_invoice_gross_data(e);
}
// The record with the net invoice data comes from the line list reader, since a list of lines is
// all that it contains.
inline CodecResult<PlAdditionalInvoiceDataNetto> read_element(const XmlElement& e, std::type_identity<PlAdditionalInvoiceDataNetto>) {
  return read_pl_ext_invoice_line_list(e);
}
inline CodecResult<PlInvoiceLine> read_element(const XmlElement& e, std::type_identity<PlInvoiceLine>) {
  return read_pl_ext_invoice_line(e);
}
inline CodecResult<PlSubInvoiceLine> read_element(const XmlElement& e, std::type_identity<PlSubInvoiceLine>) {
  return read_pl_ext_sub_invoice_line(e);
}
inline CodecResult<PlItem> read_element(const XmlElement& e, std::type_identity<PlItem>) {
  return read_pl_ext_item(e);
}
inline CodecResult<PlPrice> read_element(const XmlElement& e, std::type_identity<PlPrice>) {
  return read_pl_ext_price(e);
}
inline CodecResult<PlPeriod> read_element(const XmlElement& e, std::type_identity<PlPeriod>) {
  return read_pl_ext_period(e);
}
inline CodecResult<PlOriginCountry> read_element(const XmlElement& e, std::type_identity<PlOriginCountry>) {
  return read_pl_ext_origin_country(e);
}
inline CodecResult<PlParty> read_element(const XmlElement& e, std::type_identity<PlParty>) {
  return read_pl_ext_party(e);
}
inline CodecResult<PlPartyName> read_element(const XmlElement& e, std::type_identity<PlPartyName>) {
  return read_pl_ext_party_name(e);
}
inline CodecResult<PlPostalAddress> read_element(const XmlElement& e, std::type_identity<PlPostalAddress>) {
  return read_pl_ext_postal_address(e);
}
inline CodecResult<PlCountry> read_element(const XmlElement& e, std::type_identity<PlCountry>) {
  return read_pl_ext_country(e);
}
inline CodecResult<PlPartyTaxScheme> read_element(const XmlElement& e, std::type_identity<PlPartyTaxScheme>) {
  return read_pl_ext_party_tax_scheme(e);
}
inline CodecResult<PlPartyLegalEntity> read_element(const XmlElement& e, std::type_identity<PlPartyLegalEntity>) {
  return read_pl_ext_party_legal_entity(e);
}
inline CodecResult<PlContact> read_element(const XmlElement& e, std::type_identity<PlContact>) {
  return read_pl_ext_contact(e);
}
inline CodecResult<PlRoleParty> read_element(const XmlElement& e, std::type_identity<PlRoleParty>) {
  return read_pl_ext_role_party(e);
}
inline CodecResult<PlAdditionalAddressData> read_element(const XmlElement& e, std::type_identity<PlAdditionalAddressData>) {
  return read_pl_ext_additional_address_data(e);
}
inline CodecResult<PlMeterReading> read_element(const XmlElement& e, std::type_identity<PlMeterReading>) {
  return read_pl_ext_meter_reading(e);
}
inline CodecResult<PlFuelMix> read_element(const XmlElement& e, std::type_identity<PlFuelMix>) {
  return read_pl_ext_fuel_mix(e);
}
inline CodecResult<PlFuelType> read_element(const XmlElement& e, std::type_identity<PlFuelType>) {
  return read_pl_ext_fuel_type(e);
}
// The root records have overloads too, so code that detects the root of a document can read it by
// type like any nested record.
inline CodecResult<UblInvoice> read_element(const XmlElement& e, std::type_identity<UblInvoice>) {
  return read_ubl_invoice(e);
}
// Last of the set. A new record type needs its entry here as well as a named reader and a
// read_into overload, or generic code will not compile for it.
inline CodecResult<UblCreditNote> read_element(const XmlElement& e, std::type_identity<UblCreditNote>) {
  return read_ubl_credit_note(e);
}

}  // namespace vestrano::invoice_xml
