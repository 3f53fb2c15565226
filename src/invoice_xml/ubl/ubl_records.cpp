// The special members of the UBL aggregate records, defined once.
// Written by tools/ubl_records.py from tools/ubl_records.txt.
#include "invoice_xml/ubl/ubl_extension.hpp"

namespace vestrano::invoice_xml {

// Defaulting the constructor outside the class makes it user-provided. Item{} and
// std::make_unique<Item>() then call it without zeroing the storage first, so a bare scalar with
// no initialiser in the class would start indeterminate. Optionals, strings and vectors start
// empty and unique_ptr members null, unless the class gives them another initialiser.
UblInvoiceLine::UblInvoiceLine() = default;
// Members are moved one by one in the order the class declares them. The noexcept has to agree
// with the declaration in the class, so it cannot be changed here alone.
UblInvoiceLine::UblInvoiceLine(UblInvoiceLine&&) noexcept = default;
// Assignment replaces the target member by member and merges nothing. A target list of 3 elements
// assigned from a list of 1 ends with 1, and child records the target owned through a unique_ptr
// are freed.
UblInvoiceLine& UblInvoiceLine::operator=(UblInvoiceLine&&) noexcept = default;
// Destroying a unique_ptr member needs the full type it points to, because std::default_delete
// rejects an incomplete one. Left implicit, the destructor would be generated in each source file
// that destroys a line, and each of those would need the full types; defined here, the requirement
// falls on this file.
UblInvoiceLine::~UblInvoiceLine() = default;

// Declaring the moves suppresses the implicit copies. Unless the class declares a copy itself, a
// credit note line can be handed on with std::move but not duplicated, and a true duplicate has to
// be built field by field.
UblCreditNoteLine::UblCreditNoteLine() = default;
UblCreditNoteLine::UblCreditNoteLine(UblCreditNoteLine&&) noexcept = default;
UblCreditNoteLine& UblCreditNoteLine::operator=(UblCreditNoteLine&&) noexcept = default;
UblCreditNoteLine::~UblCreditNoteLine() = default;

// A constructor defaulted outside its class gets no deduced noexcept, so this one counts as able
// to throw even if no member can. std::is_nothrow_default_constructible is false for the type, and
// generic code that tests it takes its cautious path.
UblResponse::UblResponse() = default;
UblResponse::UblResponse(UblResponse&&) noexcept = default;
UblResponse& UblResponse::operator=(UblResponse&&) noexcept = default;
UblResponse::~UblResponse() = default;

UblOrderLineReference::UblOrderLineReference() = default;
// What the source holds afterwards depends on the member. A unique_ptr is null and a vector is
// empty, but a std::optional that had a value still has one, itself moved from. has_value() on the
// source therefore does not show that its content has gone; assign to the source or destroy it
// before further use.
UblOrderLineReference::UblOrderLineReference(UblOrderLineReference&&) noexcept = default;
UblOrderLineReference& UblOrderLineReference::operator=(UblOrderLineReference&&) noexcept = default;
UblOrderLineReference::~UblOrderLineReference() = default;

UblLineReference::UblLineReference() = default;
UblLineReference::UblLineReference(UblLineReference&&) noexcept = default;
UblLineReference& UblLineReference::operator=(UblLineReference&&) noexcept = default;
// Members are destroyed in reverse order of declaration, and ownership is followed downwards: a
// record that owns a child that owns a grandchild is released in three nested destructor calls,
// with no explicit clean-up by the holder.
UblLineReference::~UblLineReference() = default;

// These definitions are not inline, so exactly one source file may hold them. Placed in a header
// that two source files include, they would be defined twice and the link would fail.
UblOrderReference::UblOrderReference() = default;
UblOrderReference::UblOrderReference(UblOrderReference&&) noexcept = default;
UblOrderReference& UblOrderReference::operator=(UblOrderReference&&) noexcept = default;
UblOrderReference::~UblOrderReference() = default;

UblBillingReference::UblBillingReference() = default;
UblBillingReference::UblBillingReference(UblBillingReference&&) noexcept = default;
// There is no test for self-assignment. A std::unique_ptr survives being moved onto itself, but
// the library leaves vectors and strings in an unspecified state, so callers must not rely on the
// content after x = std::move(x).
UblBillingReference& UblBillingReference::operator=(UblBillingReference&&) noexcept = default;
UblBillingReference::~UblBillingReference() = default;

// A field added to the class is picked up by these four definitions without an edit here, since =
// default covers whatever members the class has. That suits members that manage themselves. A raw
// owning pointer would not fit: the moves would copy it without clearing the source, and the
// destructor would not free it.
UblBillingReferenceLine::UblBillingReferenceLine() = default;
UblBillingReferenceLine::UblBillingReferenceLine(UblBillingReferenceLine&&) noexcept = default;
UblBillingReferenceLine& UblBillingReferenceLine::operator=(UblBillingReferenceLine&&) noexcept = default;
UblBillingReferenceLine::~UblBillingReferenceLine() = default;

UblDespatchLine::UblDespatchLine() = default;
// If a member could not be moved, this line would be a compile error that names the record.
// Defaulted inside the class, the same move would quietly become deleted and the error would
// appear at some distant use.
UblDespatchLine::UblDespatchLine(UblDespatchLine&&) noexcept = default;
UblDespatchLine& UblDespatchLine::operator=(UblDespatchLine&&) noexcept = default;
UblDespatchLine::~UblDespatchLine() = default;

UblReceiptLine::UblReceiptLine() = default;
UblReceiptLine::UblReceiptLine(UblReceiptLine&&) noexcept = default;
UblReceiptLine& UblReceiptLine::operator=(UblReceiptLine&&) noexcept = default;
UblReceiptLine::~UblReceiptLine() = default;

// A class with declared constructors is not an aggregate, so an item cannot be built with
// designated initialisers. Code default-constructs it and then assigns the fields, which is also
// how read_member fills a record.
UblItem::UblItem() = default;
UblItem::UblItem(UblItem&&) noexcept = default;
UblItem& UblItem::operator=(UblItem&&) noexcept = default;
UblItem::~UblItem() = default;

UblItemIdentification::UblItemIdentification() = default;
// A full std::vector moves its elements one at a time when it grows: adding a fifth to a capacity
// of 4 runs this constructor 4 times for the old elements. The noexcept is what lets push_back
// promise that the list is unchanged if it fails; a throw halfway through the 4 moves could not be
// undone.
UblItemIdentification::UblItemIdentification(UblItemIdentification&&) noexcept = default;
UblItemIdentification& UblItemIdentification::operator=(UblItemIdentification&&) noexcept = default;
UblItemIdentification::~UblItemIdentification() = default;

UblCommodityClassification::UblCommodityClassification() = default;
UblCommodityClassification::UblCommodityClassification(UblCommodityClassification&&) noexcept = default;
UblCommodityClassification& UblCommodityClassification::operator=(UblCommodityClassification&&) noexcept = default;
UblCommodityClassification::~UblCommodityClassification() = default;

UblItemProperty::UblItemProperty() = default;
UblItemProperty::UblItemProperty(UblItemProperty&&) noexcept = default;
UblItemProperty& UblItemProperty::operator=(UblItemProperty&&) noexcept = default;
// Without an explicit specification a destructor still takes its noexcept from the members, even
// when defaulted outside the class. std::is_nothrow_move_constructible tests the destructor as
// well, so a member whose destructor may throw would make that trait false despite the noexcept on
// the move.
UblItemProperty::~UblItemProperty() = default;

UblItemPropertyGroup::UblItemPropertyGroup() = default;
UblItemPropertyGroup::UblItemPropertyGroup(UblItemPropertyGroup&&) noexcept = default;
UblItemPropertyGroup& UblItemPropertyGroup::operator=(UblItemPropertyGroup&&) noexcept = default;
UblItemPropertyGroup::~UblItemPropertyGroup() = default;

UblItemPropertyRange::UblItemPropertyRange() = default;
UblItemPropertyRange::UblItemPropertyRange(UblItemPropertyRange&&) noexcept = default;
UblItemPropertyRange& UblItemPropertyRange::operator=(UblItemPropertyRange&&) noexcept = default;
UblItemPropertyRange::~UblItemPropertyRange() = default;

UblItemInstance::UblItemInstance() = default;
UblItemInstance::UblItemInstance(UblItemInstance&&) noexcept = default;
// Reordering a list needs both moves. std::swap takes one move construction and two move
// assignments, and erasing the first of 3 elements of a vector runs this assignment twice before
// the last element is destroyed.
UblItemInstance& UblItemInstance::operator=(UblItemInstance&&) noexcept = default;
UblItemInstance::~UblItemInstance() = default;

UblLotIdentification::UblLotIdentification() = default;
UblLotIdentification::UblLotIdentification(UblLotIdentification&&) noexcept = default;
UblLotIdentification& UblLotIdentification::operator=(UblLotIdentification&&) noexcept = default;
UblLotIdentification::~UblLotIdentification() = default;

UblCertificate::UblCertificate() = default;
// Members held directly get a new address when the certificate is moved, so a target pointer
// computed for read_member must not be kept across a move. Objects behind a unique_ptr, and the
// elements of a vector member, keep their addresses and now belong to the new record.
UblCertificate::UblCertificate(UblCertificate&&) noexcept = default;
UblCertificate& UblCertificate::operator=(UblCertificate&&) noexcept = default;
UblCertificate::~UblCertificate() = default;

// The order of the records in this file has no effect. Each definition relies on the class
// definitions brought in by the include, not on the definitions above it.
UblTransactionConditions::UblTransactionConditions() = default;
UblTransactionConditions::UblTransactionConditions(UblTransactionConditions&&) noexcept = default;
UblTransactionConditions& UblTransactionConditions::operator=(UblTransactionConditions&&) noexcept = default;
UblTransactionConditions::~UblTransactionConditions() = default;

UblPhysicalAttribute::UblPhysicalAttribute() = default;
UblPhysicalAttribute::UblPhysicalAttribute(UblPhysicalAttribute&&) noexcept = default;
UblPhysicalAttribute& UblPhysicalAttribute::operator=(UblPhysicalAttribute&&) noexcept = default;
UblPhysicalAttribute::~UblPhysicalAttribute() = default;

UblDimension::UblDimension() = default;
UblDimension::UblDimension(UblDimension&&) noexcept = default;
UblDimension& UblDimension::operator=(UblDimension&&) noexcept = default;
// The destructor and the moves belong together. A class that declares just a destructor gets no
// implicit moves, and std::move then falls back to the copy, which is deleted as soon as the class
// has a unique_ptr member. Dropping the two moves would so stop a vector of such records from
// compiling once it has to grow.
UblDimension::~UblDimension() = default;

UblDeliveryUnit::UblDeliveryUnit() = default;
UblDeliveryUnit::UblDeliveryUnit(UblDeliveryUnit&&) noexcept = default;
UblDeliveryUnit& UblDeliveryUnit::operator=(UblDeliveryUnit&&) noexcept = default;
UblDeliveryUnit::~UblDeliveryUnit() = default;

UblItemLocationQuantity::UblItemLocationQuantity() = default;
UblItemLocationQuantity::UblItemLocationQuantity(UblItemLocationQuantity&&) noexcept = default;
UblItemLocationQuantity& UblItemLocationQuantity::operator=(UblItemLocationQuantity&&) noexcept = default;
UblItemLocationQuantity::~UblItemLocationQuantity() = default;

// User-provided special members make the type not trivially copyable, whatever its fields are.
// memcpy and memset are not valid ways to move or reset a price; use move assignment, with
// UblPrice{} as the source for a reset.
UblPrice::UblPrice() = default;
UblPrice::UblPrice(UblPrice&&) noexcept = default;
UblPrice& UblPrice::operator=(UblPrice&&) noexcept = default;
UblPrice::~UblPrice() = default;

UblPriceExtension::UblPriceExtension() = default;
UblPriceExtension::UblPriceExtension(UblPriceExtension&&) noexcept = default;
UblPriceExtension& UblPriceExtension::operator=(UblPriceExtension&&) noexcept = default;
UblPriceExtension::~UblPriceExtension() = default;

UblPricingReference::UblPricingReference() = default;
UblPricingReference::UblPricingReference(UblPricingReference&&) noexcept = default;
UblPricingReference& UblPricingReference::operator=(UblPricingReference&&) noexcept = default;
UblPricingReference::~UblPricingReference() = default;

UblPriceList::UblPriceList() = default;
UblPriceList::UblPriceList(UblPriceList&&) noexcept = default;
UblPriceList& UblPriceList::operator=(UblPriceList&&) noexcept = default;
UblPriceList::~UblPriceList() = default;

// The constructor needs the full types behind unique_ptr members just as the destructor does. If a
// later member throws while it is being built, the earlier ones are destroyed from here, and that
// path is compiled whether or not it is ever taken.
UblDependentPriceReference::UblDependentPriceReference() = default;
UblDependentPriceReference::UblDependentPriceReference(UblDependentPriceReference&&) noexcept = default;
UblDependentPriceReference& UblDependentPriceReference::operator=(UblDependentPriceReference&&) noexcept = default;
UblDependentPriceReference::~UblDependentPriceReference() = default;

UblExchangeRate::UblExchangeRate() = default;
// A const exchange rate cannot bind to this parameter. Returning a const local by value, or
// calling std::move on a const reference, looks for a copy constructor instead and does not
// compile when there is none, so leave const off a record that is to be handed on.
UblExchangeRate::UblExchangeRate(UblExchangeRate&&) noexcept = default;
UblExchangeRate& UblExchangeRate::operator=(UblExchangeRate&&) noexcept = default;
UblExchangeRate::~UblExchangeRate() = default;

// A default-constructed party carries no mark of its own that tells it from one whose element set
// no field. Whether the party was present is known from its holder: a null unique_ptr, an empty
// optional or the length of a list.
UblParty::UblParty() = default;
UblParty::UblParty(UblParty&&) noexcept = default;
UblParty& UblParty::operator=(UblParty&&) noexcept = default;
UblParty::~UblParty() = default;

UblPartyIdentification::UblPartyIdentification() = default;
UblPartyIdentification::UblPartyIdentification(UblPartyIdentification&&) noexcept = default;
UblPartyIdentification& UblPartyIdentification::operator=(UblPartyIdentification&&) noexcept = default;
UblPartyIdentification::~UblPartyIdentification() = default;

UblPartyName::UblPartyName() = default;
UblPartyName::UblPartyName(UblPartyName&&) noexcept = default;
UblPartyName& UblPartyName::operator=(UblPartyName&&) noexcept = default;
UblPartyName::~UblPartyName() = default;

UblPartyTaxScheme::UblPartyTaxScheme() = default;
UblPartyTaxScheme::UblPartyTaxScheme(UblPartyTaxScheme&&) noexcept = default;
UblPartyTaxScheme& UblPartyTaxScheme::operator=(UblPartyTaxScheme&&) noexcept = default;
// This is also the clean-up for a failed read. read_member returns its error with the half-filled
// child still attached to the parent, and destroying the parent frees that child along with
// whatever it had already read.
UblPartyTaxScheme::~UblPartyTaxScheme() = default;

UblTaxScheme::UblTaxScheme() = default;
UblTaxScheme::UblTaxScheme(UblTaxScheme&&) noexcept = default;
UblTaxScheme& UblTaxScheme::operator=(UblTaxScheme&&) noexcept = default;
UblTaxScheme::~UblTaxScheme() = default;

// A braced list such as std::vector<UblPartyLegalEntity>{std::move(a), std::move(b)} needs a copy
// constructor, because the elements of a std::initializer_list are const. For a move-only record,
// reserve the space and then use emplace_back, or push_back with std::move.
UblPartyLegalEntity::UblPartyLegalEntity() = default;
UblPartyLegalEntity::UblPartyLegalEntity(UblPartyLegalEntity&&) noexcept = default;
UblPartyLegalEntity& UblPartyLegalEntity::operator=(UblPartyLegalEntity&&) noexcept = default;
UblPartyLegalEntity::~UblPartyLegalEntity() = default;

UblCorporateRegistrationScheme::UblCorporateRegistrationScheme() = default;
UblCorporateRegistrationScheme::UblCorporateRegistrationScheme(UblCorporateRegistrationScheme&&) noexcept = default;
UblCorporateRegistrationScheme& UblCorporateRegistrationScheme::operator=(UblCorporateRegistrationScheme&&) noexcept = default;
UblCorporateRegistrationScheme::~UblCorporateRegistrationScheme() = default;

UblShareholderParty::UblShareholderParty() = default;
UblShareholderParty::UblShareholderParty(UblShareholderParty&&) noexcept = default;
// The source must not lie inside the target. In p = std::move(*p.child) the unique_ptr that owns
// the source is itself replaced partway through, which frees the source while later members are
// still to be read from it. Move the inner record into a local first, then assign the local.
UblShareholderParty& UblShareholderParty::operator=(UblShareholderParty&&) noexcept = default;
UblShareholderParty::~UblShareholderParty() = default;

UblServiceProviderParty::UblServiceProviderParty() = default;
UblServiceProviderParty::UblServiceProviderParty(UblServiceProviderParty&&) noexcept = default;
UblServiceProviderParty& UblServiceProviderParty::operator=(UblServiceProviderParty&&) noexcept = default;
UblServiceProviderParty::~UblServiceProviderParty() = default;

UblPowerOfAttorney::UblPowerOfAttorney() = default;
UblPowerOfAttorney::UblPowerOfAttorney(UblPowerOfAttorney&&) noexcept = default;
UblPowerOfAttorney& UblPowerOfAttorney::operator=(UblPowerOfAttorney&&) noexcept = default;
UblPowerOfAttorney::~UblPowerOfAttorney() = default;

// A class that declares these four members but has no definitions for them compiles and then fails
// at link time with unresolved symbols once something uses them. The reverse, a definition for a
// member the class does not declare, is rejected by the compiler.
UblLanguage::UblLanguage() = default;
UblLanguage::UblLanguage(UblLanguage&&) noexcept = default;
UblLanguage& UblLanguage::operator=(UblLanguage&&) noexcept = default;
UblLanguage::~UblLanguage() = default;

UblSupplierParty::UblSupplierParty() = default;
UblSupplierParty::UblSupplierParty(UblSupplierParty&&) noexcept = default;
UblSupplierParty& UblSupplierParty::operator=(UblSupplierParty&&) noexcept = default;
UblSupplierParty::~UblSupplierParty() = default;

UblCustomerParty::UblCustomerParty() = default;
UblCustomerParty::UblCustomerParty(UblCustomerParty&&) noexcept = default;
UblCustomerParty& UblCustomerParty::operator=(UblCustomerParty&&) noexcept = default;
UblCustomerParty::~UblCustomerParty() = default;

UblPerson::UblPerson() = default;
UblPerson::UblPerson(UblPerson&&) noexcept = default;
UblPerson& UblPerson::operator=(UblPerson&&) noexcept = default;
UblPerson::~UblPerson() = default;

UblContact::UblContact() = default;
UblContact::UblContact(UblContact&&) noexcept = default;
UblContact& UblContact::operator=(UblContact&&) noexcept = default;
UblContact::~UblContact() = default;

// std::vector<UblCommunication> reports itself as copy constructible even when its element is not,
// because the trait looks at the vector's signature alone. The error appears inside the vector
// when a copy is really made, so a compile-time check should test the element type.
UblCommunication::UblCommunication() = default;
UblCommunication::UblCommunication(UblCommunication&&) noexcept = default;
UblCommunication& UblCommunication::operator=(UblCommunication&&) noexcept = default;
UblCommunication::~UblCommunication() = default;

UblAddress::UblAddress() = default;
UblAddress::UblAddress(UblAddress&&) noexcept = default;
UblAddress& UblAddress::operator=(UblAddress&&) noexcept = default;
UblAddress::~UblAddress() = default;

UblAddressLine::UblAddressLine() = default;
UblAddressLine::UblAddressLine(UblAddressLine&&) noexcept = default;
UblAddressLine& UblAddressLine::operator=(UblAddressLine&&) noexcept = default;
UblAddressLine::~UblAddressLine() = default;

UblCountry::UblCountry() = default;
// A std::optional takes its own noexcept from this one, and so does a class that holds a country
// directly and leaves its moves implicit. The records here state theirs as a fixed promise
// instead: if a nested move did throw, the exception would not reach the caller and std::terminate
// would run.
UblCountry::UblCountry(UblCountry&&) noexcept = default;
UblCountry& UblCountry::operator=(UblCountry&&) noexcept = default;
UblCountry::~UblCountry() = default;

UblPaymentMeans::UblPaymentMeans() = default;
UblPaymentMeans::UblPaymentMeans(UblPaymentMeans&&) noexcept = default;
UblPaymentMeans& UblPaymentMeans::operator=(UblPaymentMeans&&) noexcept = default;
UblPaymentMeans::~UblPaymentMeans() = default;

UblCardAccount::UblCardAccount() = default;
UblCardAccount::UblCardAccount(UblCardAccount&&) noexcept = default;
// For a std::optional member the result depends on both sides. With both set, the value is
// move-assigned; with just the source set, a value is constructed; with just the target set, its
// value is destroyed. A field set in the target therefore does not survive an empty one in the
// source.
UblCardAccount& UblCardAccount::operator=(UblCardAccount&&) noexcept = default;
UblCardAccount::~UblCardAccount() = default;

UblCreditAccount::UblCreditAccount() = default;
UblCreditAccount::UblCreditAccount(UblCreditAccount&&) noexcept = default;
UblCreditAccount& UblCreditAccount::operator=(UblCreditAccount&&) noexcept = default;
UblCreditAccount::~UblCreditAccount() = default;

UblPaymentMandate::UblPaymentMandate() = default;
UblPaymentMandate::UblPaymentMandate(UblPaymentMandate&&) noexcept = default;
UblPaymentMandate& UblPaymentMandate::operator=(UblPaymentMandate&&) noexcept = default;
UblPaymentMandate::~UblPaymentMandate() = default;

UblTradeFinancing::UblTradeFinancing() = default;
UblTradeFinancing::UblTradeFinancing(UblTradeFinancing&&) noexcept = default;
UblTradeFinancing& UblTradeFinancing::operator=(UblTradeFinancing&&) noexcept = default;
UblTradeFinancing::~UblTradeFinancing() = default;

UblFinancialAccount::UblFinancialAccount() = default;
UblFinancialAccount::UblFinancialAccount(UblFinancialAccount&&) noexcept = default;
UblFinancialAccount& UblFinancialAccount::operator=(UblFinancialAccount&&) noexcept = default;
UblFinancialAccount::~UblFinancialAccount() = default;

UblBranch::UblBranch() = default;
UblBranch::UblBranch(UblBranch&&) noexcept = default;
UblBranch& UblBranch::operator=(UblBranch&&) noexcept = default;
UblBranch::~UblBranch() = default;

UblFinancialInstitution::UblFinancialInstitution() = default;
UblFinancialInstitution::UblFinancialInstitution(UblFinancialInstitution&&) noexcept = default;
UblFinancialInstitution& UblFinancialInstitution::operator=(UblFinancialInstitution&&) noexcept = default;
UblFinancialInstitution::~UblFinancialInstitution() = default;

UblPayment::UblPayment() = default;
// A lambda that captures a move-only payment by move is move-only too, and std::function refuses
// it because it requires a copyable target. std::move_only_function accepts it, as does a lambda
// holding a std::shared_ptr to the payment.
UblPayment::UblPayment(UblPayment&&) noexcept = default;
UblPayment& UblPayment::operator=(UblPayment&&) noexcept = default;
UblPayment::~UblPayment() = default;

UblClause::UblClause() = default;
UblClause::UblClause(UblClause&&) noexcept = default;
UblClause& UblClause::operator=(UblClause&&) noexcept = default;
UblClause::~UblClause() = default;

UblPaymentTerms::UblPaymentTerms() = default;
UblPaymentTerms::UblPaymentTerms(UblPaymentTerms&&) noexcept = default;
UblPaymentTerms& UblPaymentTerms::operator=(UblPaymentTerms&&) noexcept = default;
UblPaymentTerms::~UblPaymentTerms() = default;

UblAllowanceCharge::UblAllowanceCharge() = default;
UblAllowanceCharge::UblAllowanceCharge(UblAllowanceCharge&&) noexcept = default;
UblAllowanceCharge& UblAllowanceCharge::operator=(UblAllowanceCharge&&) noexcept = default;
UblAllowanceCharge::~UblAllowanceCharge() = default;

UblTaxTotal::UblTaxTotal() = default;
// The cost depends on the direct members, not on how much they hold. A vector member with 200
// elements hands over its buffer and leaves the 200 untouched, so returning a large total by value
// is cheap.
UblTaxTotal::UblTaxTotal(UblTaxTotal&&) noexcept = default;
UblTaxTotal& UblTaxTotal::operator=(UblTaxTotal&&) noexcept = default;
UblTaxTotal::~UblTaxTotal() = default;

UblTaxSubtotal::UblTaxSubtotal() = default;
UblTaxSubtotal::UblTaxSubtotal(UblTaxSubtotal&&) noexcept = default;
UblTaxSubtotal& UblTaxSubtotal::operator=(UblTaxSubtotal&&) noexcept = default;
UblTaxSubtotal::~UblTaxSubtotal() = default;

UblTaxCategory::UblTaxCategory() = default;
UblTaxCategory::UblTaxCategory(UblTaxCategory&&) noexcept = default;
UblTaxCategory& UblTaxCategory::operator=(UblTaxCategory&&) noexcept = default;
UblTaxCategory::~UblTaxCategory() = default;

UblMonetaryTotal::UblMonetaryTotal() = default;
UblMonetaryTotal::UblMonetaryTotal(UblMonetaryTotal&&) noexcept = default;
UblMonetaryTotal& UblMonetaryTotal::operator=(UblMonetaryTotal&&) noexcept = default;
UblMonetaryTotal::~UblMonetaryTotal() = default;

UblDocumentReference::UblDocumentReference() = default;
// Calling std::move on a reference record moves nothing by itself; it makes this overload
// eligible. If the result goes to a parameter of type const UblDocumentReference&, the constructor
// does not run and the source keeps its content.
UblDocumentReference::UblDocumentReference(UblDocumentReference&&) noexcept = default;
UblDocumentReference& UblDocumentReference::operator=(UblDocumentReference&&) noexcept = default;
UblDocumentReference::~UblDocumentReference() = default;

UblAttachment::UblAttachment() = default;
UblAttachment::UblAttachment(UblAttachment&&) noexcept = default;
UblAttachment& UblAttachment::operator=(UblAttachment&&) noexcept = default;
UblAttachment::~UblAttachment() = default;

UblExternalReference::UblExternalReference() = default;
UblExternalReference::UblExternalReference(UblExternalReference&&) noexcept = default;
UblExternalReference& UblExternalReference::operator=(UblExternalReference&&) noexcept = default;
UblExternalReference::~UblExternalReference() = default;

UblSignature::UblSignature() = default;
UblSignature::UblSignature(UblSignature&&) noexcept = default;
UblSignature& UblSignature::operator=(UblSignature&&) noexcept = default;
UblSignature::~UblSignature() = default;

UblResultOfVerification::UblResultOfVerification() = default;
UblResultOfVerification::UblResultOfVerification(UblResultOfVerification&&) noexcept = default;
UblResultOfVerification& UblResultOfVerification::operator=(UblResultOfVerification&&) noexcept = default;
UblResultOfVerification::~UblResultOfVerification() = default;

UblProjectReference::UblProjectReference() = default;
UblProjectReference::UblProjectReference(UblProjectReference&&) noexcept = default;
UblProjectReference& UblProjectReference::operator=(UblProjectReference&&) noexcept = default;
UblProjectReference::~UblProjectReference() = default;

UblWorkPhaseReference::UblWorkPhaseReference() = default;
UblWorkPhaseReference::UblWorkPhaseReference(UblWorkPhaseReference&&) noexcept = default;
UblWorkPhaseReference& UblWorkPhaseReference::operator=(UblWorkPhaseReference&&) noexcept = default;
UblWorkPhaseReference::~UblWorkPhaseReference() = default;

UblContract::UblContract() = default;
UblContract::UblContract(UblContract&&) noexcept = default;
UblContract& UblContract::operator=(UblContract&&) noexcept = default;
UblContract::~UblContract() = default;

UblPeriod::UblPeriod() = default;
UblPeriod::UblPeriod(UblPeriod&&) noexcept = default;
UblPeriod& UblPeriod::operator=(UblPeriod&&) noexcept = default;
UblPeriod::~UblPeriod() = default;

UblStatus::UblStatus() = default;
UblStatus::UblStatus(UblStatus&&) noexcept = default;
UblStatus& UblStatus::operator=(UblStatus&&) noexcept = default;
UblStatus::~UblStatus() = default;

UblExtension::UblExtension() = default;
UblExtension::UblExtension(UblExtension&&) noexcept = default;
// In the last branch of read_item this assignment carries the value over: emplace_back has already
// made an empty element, read_element returns a finished record inside its result, and one move
// assignment fills the element. If the read fails, the assignment is not reached and the element
// stays empty.
UblExtension& UblExtension::operator=(UblExtension&&) noexcept = default;
UblExtension::~UblExtension() = default;

UblExtensions::UblExtensions() = default;
// A reader that returns a record inside a CodecResult needs this constructor to get its local
// record into the result. Without it such a record would have to be filled through a reference, as
// read_into does.
UblExtensions::UblExtensions(UblExtensions&&) noexcept = default;
UblExtensions& UblExtensions::operator=(UblExtensions&&) noexcept = default;
UblExtensions::~UblExtensions() = default;

UblLocation::UblLocation() = default;
UblLocation::UblLocation(UblLocation&&) noexcept = default;
UblLocation& UblLocation::operator=(UblLocation&&) noexcept = default;
UblLocation::~UblLocation() = default;

UblLocationCoordinate::UblLocationCoordinate() = default;
UblLocationCoordinate::UblLocationCoordinate(UblLocationCoordinate&&) noexcept = default;
UblLocationCoordinate& UblLocationCoordinate::operator=(UblLocationCoordinate&&) noexcept = default;
UblLocationCoordinate::~UblLocationCoordinate() = default;

UblDespatch::UblDespatch() = default;
UblDespatch::UblDespatch(UblDespatch&&) noexcept = default;
UblDespatch& UblDespatch::operator=(UblDespatch&&) noexcept = default;
UblDespatch::~UblDespatch() = default;

UblPickup::UblPickup() = default;
UblPickup::UblPickup(UblPickup&&) noexcept = default;
UblPickup& UblPickup::operator=(UblPickup&&) noexcept = default;
UblPickup::~UblPickup() = default;

UblDelivery::UblDelivery() = default;
UblDelivery::UblDelivery(UblDelivery&&) noexcept = default;
UblDelivery& UblDelivery::operator=(UblDelivery&&) noexcept = default;
UblDelivery::~UblDelivery() = default;

UblDeliveryTerms::UblDeliveryTerms() = default;
UblDeliveryTerms::UblDeliveryTerms(UblDeliveryTerms&&) noexcept = default;
UblDeliveryTerms& UblDeliveryTerms::operator=(UblDeliveryTerms&&) noexcept = default;
UblDeliveryTerms::~UblDeliveryTerms() = default;

// Source files that create, move or destroy a shipment call these functions instead of generating
// the member-by-member code themselves. Unless the linker optimises across files, the calls are
// not inlined there.
UblShipment::UblShipment() = default;
UblShipment::UblShipment(UblShipment&&) noexcept = default;
UblShipment& UblShipment::operator=(UblShipment&&) noexcept = default;
UblShipment::~UblShipment() = default;

UblConsignment::UblConsignment() = default;
UblConsignment::UblConsignment(UblConsignment&&) noexcept = default;
UblConsignment& UblConsignment::operator=(UblConsignment&&) noexcept = default;
UblConsignment::~UblConsignment() = default;

UblGoodsItem::UblGoodsItem() = default;
UblGoodsItem::UblGoodsItem(UblGoodsItem&&) noexcept = default;
UblGoodsItem& UblGoodsItem::operator=(UblGoodsItem&&) noexcept = default;
UblGoodsItem::~UblGoodsItem() = default;

UblGoodsItemContainer::UblGoodsItemContainer() = default;
UblGoodsItemContainer::UblGoodsItemContainer(UblGoodsItemContainer&&) noexcept = default;
UblGoodsItemContainer& UblGoodsItemContainer::operator=(UblGoodsItemContainer&&) noexcept = default;
UblGoodsItemContainer::~UblGoodsItemContainer() = default;

UblCustomsDeclaration::UblCustomsDeclaration() = default;
UblCustomsDeclaration::UblCustomsDeclaration(UblCustomsDeclaration&&) noexcept = default;
UblCustomsDeclaration& UblCustomsDeclaration::operator=(UblCustomsDeclaration&&) noexcept = default;
UblCustomsDeclaration::~UblCustomsDeclaration() = default;

UblShipmentStage::UblShipmentStage() = default;
UblShipmentStage::UblShipmentStage(UblShipmentStage&&) noexcept = default;
UblShipmentStage& UblShipmentStage::operator=(UblShipmentStage&&) noexcept = default;
UblShipmentStage::~UblShipmentStage() = default;

UblTransportEvent::UblTransportEvent() = default;
// A class that holds an event directly and declares no special members gets an implicit move that
// uses this one, and it loses its implicit copy if the event has none. Being move-only spreads
// upwards in this way without a word in the outer class.
UblTransportEvent::UblTransportEvent(UblTransportEvent&&) noexcept = default;
UblTransportEvent& UblTransportEvent::operator=(UblTransportEvent&&) noexcept = default;
UblTransportEvent::~UblTransportEvent() = default;

UblTransportationService::UblTransportationService() = default;
UblTransportationService::UblTransportationService(UblTransportationService&&) noexcept = default;
UblTransportationService& UblTransportationService::operator=(UblTransportationService&&) noexcept = default;
UblTransportationService::~UblTransportationService() = default;

UblServiceFrequency::UblServiceFrequency() = default;
UblServiceFrequency::UblServiceFrequency(UblServiceFrequency&&) noexcept = default;
UblServiceFrequency& UblServiceFrequency::operator=(UblServiceFrequency&&) noexcept = default;
UblServiceFrequency::~UblServiceFrequency() = default;

UblTradingTerms::UblTradingTerms() = default;
UblTradingTerms::UblTradingTerms(UblTradingTerms&&) noexcept = default;
UblTradingTerms& UblTradingTerms::operator=(UblTradingTerms&&) noexcept = default;
UblTradingTerms::~UblTradingTerms() = default;

UblHazardousItem::UblHazardousItem() = default;
UblHazardousItem::UblHazardousItem(UblHazardousItem&&) noexcept = default;
UblHazardousItem& UblHazardousItem::operator=(UblHazardousItem&&) noexcept = default;
UblHazardousItem::~UblHazardousItem() = default;

UblSecondaryHazard::UblSecondaryHazard() = default;
UblSecondaryHazard::UblSecondaryHazard(UblSecondaryHazard&&) noexcept = default;
UblSecondaryHazard& UblSecondaryHazard::operator=(UblSecondaryHazard&&) noexcept = default;
UblSecondaryHazard::~UblSecondaryHazard() = default;

UblHazardousGoodsTransit::UblHazardousGoodsTransit() = default;
UblHazardousGoodsTransit::UblHazardousGoodsTransit(UblHazardousGoodsTransit&&) noexcept = default;
UblHazardousGoodsTransit& UblHazardousGoodsTransit::operator=(UblHazardousGoodsTransit&&) noexcept = default;
UblHazardousGoodsTransit::~UblHazardousGoodsTransit() = default;

UblTemperature::UblTemperature() = default;
UblTemperature::UblTemperature(UblTemperature&&) noexcept = default;
UblTemperature& UblTemperature::operator=(UblTemperature&&) noexcept = default;
UblTemperature::~UblTemperature() = default;

UblEnvironmentalEmission::UblEnvironmentalEmission() = default;
UblEnvironmentalEmission::UblEnvironmentalEmission(UblEnvironmentalEmission&&) noexcept = default;
UblEnvironmentalEmission& UblEnvironmentalEmission::operator=(UblEnvironmentalEmission&&) noexcept = default;
UblEnvironmentalEmission::~UblEnvironmentalEmission() = default;

UblEmissionCalculationMethod::UblEmissionCalculationMethod() = default;
UblEmissionCalculationMethod::UblEmissionCalculationMethod(UblEmissionCalculationMethod&&) noexcept = default;
UblEmissionCalculationMethod& UblEmissionCalculationMethod::operator=(UblEmissionCalculationMethod&&) noexcept = default;
UblEmissionCalculationMethod::~UblEmissionCalculationMethod() = default;

// Nothing here locks. A move writes to both records, since it also empties the source, so neither
// may be in use on another thread while it runs.
UblTransportEquipment::UblTransportEquipment() = default;
UblTransportEquipment::UblTransportEquipment(UblTransportEquipment&&) noexcept = default;
UblTransportEquipment& UblTransportEquipment::operator=(UblTransportEquipment&&) noexcept = default;
UblTransportEquipment::~UblTransportEquipment() = default;

UblTransportEquipmentSeal::UblTransportEquipmentSeal() = default;
UblTransportEquipmentSeal::UblTransportEquipmentSeal(UblTransportEquipmentSeal&&) noexcept = default;
UblTransportEquipmentSeal& UblTransportEquipmentSeal::operator=(UblTransportEquipmentSeal&&) noexcept = default;
UblTransportEquipmentSeal::~UblTransportEquipmentSeal() = default;

UblTransportMeans::UblTransportMeans() = default;
UblTransportMeans::UblTransportMeans(UblTransportMeans&&) noexcept = default;
UblTransportMeans& UblTransportMeans::operator=(UblTransportMeans&&) noexcept = default;
UblTransportMeans::~UblTransportMeans() = default;

UblAirTransport::UblAirTransport() = default;
UblAirTransport::UblAirTransport(UblAirTransport&&) noexcept = default;
UblAirTransport& UblAirTransport::operator=(UblAirTransport&&) noexcept = default;
UblAirTransport::~UblAirTransport() = default;

UblRoadTransport::UblRoadTransport() = default;
UblRoadTransport::UblRoadTransport(UblRoadTransport&&) noexcept = default;
UblRoadTransport& UblRoadTransport::operator=(UblRoadTransport&&) noexcept = default;
UblRoadTransport::~UblRoadTransport() = default;

UblRailTransport::UblRailTransport() = default;
UblRailTransport::UblRailTransport(UblRailTransport&&) noexcept = default;
UblRailTransport& UblRailTransport::operator=(UblRailTransport&&) noexcept = default;
UblRailTransport::~UblRailTransport() = default;

UblMaritimeTransport::UblMaritimeTransport() = default;
UblMaritimeTransport::UblMaritimeTransport(UblMaritimeTransport&&) noexcept = default;
UblMaritimeTransport& UblMaritimeTransport::operator=(UblMaritimeTransport&&) noexcept = default;
UblMaritimeTransport::~UblMaritimeTransport() = default;

UblStowage::UblStowage() = default;
UblStowage::UblStowage(UblStowage&&) noexcept = default;
UblStowage& UblStowage::operator=(UblStowage&&) noexcept = default;
UblStowage::~UblStowage() = default;

UblPackage::UblPackage() = default;
UblPackage::UblPackage(UblPackage&&) noexcept = default;
UblPackage& UblPackage::operator=(UblPackage&&) noexcept = default;
UblPackage::~UblPackage() = default;

UblTransportHandlingUnit::UblTransportHandlingUnit() = default;
UblTransportHandlingUnit::UblTransportHandlingUnit(UblTransportHandlingUnit&&) noexcept = default;
UblTransportHandlingUnit& UblTransportHandlingUnit::operator=(UblTransportHandlingUnit&&) noexcept = default;
UblTransportHandlingUnit::~UblTransportHandlingUnit() = default;

// The moves of a Pl record take that same type. These definitions offer no way from
// PlAllowanceCharge to UblAllowanceCharge or back, so a conversion has to be written field by
// field.
PlAllowanceCharge::PlAllowanceCharge() = default;
PlAllowanceCharge::PlAllowanceCharge(PlAllowanceCharge&&) noexcept = default;
PlAllowanceCharge& PlAllowanceCharge::operator=(PlAllowanceCharge&&) noexcept = default;
PlAllowanceCharge::~PlAllowanceCharge() = default;

PlClassifiedTaxCategory::PlClassifiedTaxCategory() = default;
PlClassifiedTaxCategory::PlClassifiedTaxCategory(PlClassifiedTaxCategory&&) noexcept = default;
PlClassifiedTaxCategory& PlClassifiedTaxCategory::operator=(PlClassifiedTaxCategory&&) noexcept = default;
PlClassifiedTaxCategory::~PlClassifiedTaxCategory() = default;

PlTaxCategory::PlTaxCategory() = default;
PlTaxCategory::PlTaxCategory(PlTaxCategory&&) noexcept = default;
PlTaxCategory& PlTaxCategory::operator=(PlTaxCategory&&) noexcept = default;
PlTaxCategory::~PlTaxCategory() = default;

PlTaxSubtotal::PlTaxSubtotal() = default;
PlTaxSubtotal::PlTaxSubtotal(PlTaxSubtotal&&) noexcept = default;
PlTaxSubtotal& PlTaxSubtotal::operator=(PlTaxSubtotal&&) noexcept = default;
PlTaxSubtotal::~PlTaxSubtotal() = default;

PlTaxTotal::PlTaxTotal() = default;
PlTaxTotal::PlTaxTotal(PlTaxTotal&&) noexcept = default;
PlTaxTotal& PlTaxTotal::operator=(PlTaxTotal&&) noexcept = default;
PlTaxTotal::~PlTaxTotal() = default;

PlUtilityConsumptionPoints::PlUtilityConsumptionPoints() = default;
PlUtilityConsumptionPoints::PlUtilityConsumptionPoints(PlUtilityConsumptionPoints&&) noexcept = default;
PlUtilityConsumptionPoints& PlUtilityConsumptionPoints::operator=(PlUtilityConsumptionPoints&&) noexcept = default;
PlUtilityConsumptionPoints::~PlUtilityConsumptionPoints() = default;

// The name differs from the record above by one letter, but the two are separate types with their
// own moves. Assigning one to the other finds no match in these definitions.
PlUtilityConsumptionPoint::PlUtilityConsumptionPoint() = default;
PlUtilityConsumptionPoint::PlUtilityConsumptionPoint(PlUtilityConsumptionPoint&&) noexcept = default;
PlUtilityConsumptionPoint& PlUtilityConsumptionPoint::operator=(PlUtilityConsumptionPoint&&) noexcept = default;
PlUtilityConsumptionPoint::~PlUtilityConsumptionPoint() = default;

PlUtilityMeter::PlUtilityMeter() = default;
PlUtilityMeter::PlUtilityMeter(PlUtilityMeter&&) noexcept = default;
PlUtilityMeter& PlUtilityMeter::operator=(PlUtilityMeter&&) noexcept = default;
PlUtilityMeter::~PlUtilityMeter() = default;

PlAdditionalItemProperty::PlAdditionalItemProperty() = default;
PlAdditionalItemProperty::PlAdditionalItemProperty(PlAdditionalItemProperty&&) noexcept = default;
PlAdditionalItemProperty& PlAdditionalItemProperty::operator=(PlAdditionalItemProperty&&) noexcept = default;
PlAdditionalItemProperty::~PlAdditionalItemProperty() = default;

PlIdentification::PlIdentification() = default;
PlIdentification::PlIdentification(PlIdentification&&) noexcept = default;
PlIdentification& PlIdentification::operator=(PlIdentification&&) noexcept = default;
PlIdentification::~PlIdentification() = default;

PlCommodityClassification::PlCommodityClassification() = default;
PlCommodityClassification::PlCommodityClassification(PlCommodityClassification&&) noexcept = default;
PlCommodityClassification& PlCommodityClassification::operator=(PlCommodityClassification&&) noexcept = default;
PlCommodityClassification::~PlCommodityClassification() = default;

PlDocumentData::PlDocumentData() = default;
PlDocumentData::PlDocumentData(PlDocumentData&&) noexcept = default;
PlDocumentData& PlDocumentData::operator=(PlDocumentData&&) noexcept = default;
PlDocumentData::~PlDocumentData() = default;

PlInvoiceCorrection::PlInvoiceCorrection() = default;
PlInvoiceCorrection::PlInvoiceCorrection(PlInvoiceCorrection&&) noexcept = default;
PlInvoiceCorrection& PlInvoiceCorrection::operator=(PlInvoiceCorrection&&) noexcept = default;
PlInvoiceCorrection::~PlInvoiceCorrection() = default;

PlOriginalInvoiceData::PlOriginalInvoiceData() = default;
PlOriginalInvoiceData::PlOriginalInvoiceData(PlOriginalInvoiceData&&) noexcept = default;
PlOriginalInvoiceData& PlOriginalInvoiceData::operator=(PlOriginalInvoiceData&&) noexcept = default;
PlOriginalInvoiceData::~PlOriginalInvoiceData() = default;

PlMonetaryTotal::PlMonetaryTotal() = default;
PlMonetaryTotal::PlMonetaryTotal(PlMonetaryTotal&&) noexcept = default;
PlMonetaryTotal& PlMonetaryTotal::operator=(PlMonetaryTotal&&) noexcept = default;
PlMonetaryTotal::~PlMonetaryTotal() = default;

PlAdditionalInvoiceGrossData::PlAdditionalInvoiceGrossData() = default;
PlAdditionalInvoiceGrossData::PlAdditionalInvoiceGrossData(PlAdditionalInvoiceGrossData&&) noexcept = default;
PlAdditionalInvoiceGrossData& PlAdditionalInvoiceGrossData::operator=(PlAdditionalInvoiceGrossData&&) noexcept = default;
PlAdditionalInvoiceGrossData::~PlAdditionalInvoiceGrossData() = default;

PlAdditionalInvoiceDataNetto::PlAdditionalInvoiceDataNetto() = default;
PlAdditionalInvoiceDataNetto::PlAdditionalInvoiceDataNetto(PlAdditionalInvoiceDataNetto&&) noexcept = default;
PlAdditionalInvoiceDataNetto& PlAdditionalInvoiceDataNetto::operator=(PlAdditionalInvoiceDataNetto&&) noexcept = default;
PlAdditionalInvoiceDataNetto::~PlAdditionalInvoiceDataNetto() = default;

PlInvoiceLine::PlInvoiceLine() = default;
PlInvoiceLine::PlInvoiceLine(PlInvoiceLine&&) noexcept = default;
PlInvoiceLine& PlInvoiceLine::operator=(PlInvoiceLine&&) noexcept = default;
PlInvoiceLine::~PlInvoiceLine() = default;

// Since C++17 a std::vector member may be declared while its element type is still incomplete, so
// a record can hold a list of a type defined further down, or of its own type. The element has to
// be complete by the time the constructor, moves and destructor are compiled, which is the case
// here.
PlSubInvoiceLine::PlSubInvoiceLine() = default;
PlSubInvoiceLine::PlSubInvoiceLine(PlSubInvoiceLine&&) noexcept = default;
PlSubInvoiceLine& PlSubInvoiceLine::operator=(PlSubInvoiceLine&&) noexcept = default;
PlSubInvoiceLine::~PlSubInvoiceLine() = default;

PlItem::PlItem() = default;
PlItem::PlItem(PlItem&&) noexcept = default;
PlItem& PlItem::operator=(PlItem&&) noexcept = default;
PlItem::~PlItem() = default;

PlPrice::PlPrice() = default;
PlPrice::PlPrice(PlPrice&&) noexcept = default;
PlPrice& PlPrice::operator=(PlPrice&&) noexcept = default;
PlPrice::~PlPrice() = default;

PlPeriod::PlPeriod() = default;
PlPeriod::PlPeriod(PlPeriod&&) noexcept = default;
PlPeriod& PlPeriod::operator=(PlPeriod&&) noexcept = default;
PlPeriod::~PlPeriod() = default;

PlOriginCountry::PlOriginCountry() = default;
PlOriginCountry::PlOriginCountry(PlOriginCountry&&) noexcept = default;
PlOriginCountry& PlOriginCountry::operator=(PlOriginCountry&&) noexcept = default;
PlOriginCountry::~PlOriginCountry() = default;

PlParty::PlParty() = default;
PlParty::PlParty(PlParty&&) noexcept = default;
PlParty& PlParty::operator=(PlParty&&) noexcept = default;
PlParty::~PlParty() = default;

PlPartyName::PlPartyName() = default;
PlPartyName::PlPartyName(PlPartyName&&) noexcept = default;
PlPartyName& PlPartyName::operator=(PlPartyName&&) noexcept = default;
PlPartyName::~PlPartyName() = default;

PlPostalAddress::PlPostalAddress() = default;
PlPostalAddress::PlPostalAddress(PlPostalAddress&&) noexcept = default;
PlPostalAddress& PlPostalAddress::operator=(PlPostalAddress&&) noexcept = default;
PlPostalAddress::~PlPostalAddress() = default;

PlCountry::PlCountry() = default;
PlCountry::PlCountry(PlCountry&&) noexcept = default;
PlCountry& PlCountry::operator=(PlCountry&&) noexcept = default;
PlCountry::~PlCountry() = default;

PlPartyTaxScheme::PlPartyTaxScheme() = default;
PlPartyTaxScheme::PlPartyTaxScheme(PlPartyTaxScheme&&) noexcept = default;
PlPartyTaxScheme& PlPartyTaxScheme::operator=(PlPartyTaxScheme&&) noexcept = default;
PlPartyTaxScheme::~PlPartyTaxScheme() = default;

PlPartyLegalEntity::PlPartyLegalEntity() = default;
PlPartyLegalEntity::PlPartyLegalEntity(PlPartyLegalEntity&&) noexcept = default;
PlPartyLegalEntity& PlPartyLegalEntity::operator=(PlPartyLegalEntity&&) noexcept = default;
PlPartyLegalEntity::~PlPartyLegalEntity() = default;

PlContact::PlContact() = default;
// A std::string_view into a string member can dangle after a move even though the text lives on in
// the new record. Common implementations store short strings inside the string object itself, so
// the text of a short name changes address while that of a long one does not.
PlContact::PlContact(PlContact&&) noexcept = default;
PlContact& PlContact::operator=(PlContact&&) noexcept = default;
PlContact::~PlContact() = default;

PlRoleParty::PlRoleParty() = default;
PlRoleParty::PlRoleParty(PlRoleParty&&) noexcept = default;
PlRoleParty& PlRoleParty::operator=(PlRoleParty&&) noexcept = default;
PlRoleParty::~PlRoleParty() = default;

PlAdditionalAddressData::PlAdditionalAddressData() = default;
PlAdditionalAddressData::PlAdditionalAddressData(PlAdditionalAddressData&&) noexcept = default;
PlAdditionalAddressData& PlAdditionalAddressData::operator=(PlAdditionalAddressData&&) noexcept = default;
PlAdditionalAddressData::~PlAdditionalAddressData() = default;

// std::vector<PlMeterReading>(3) runs this constructor 3 times and yields 3 blank readings, so a
// following emplace_back makes a fourth. Where the readings are still to come, reserve(3) gives
// the room without the blanks, which is why read_member reserves.
PlMeterReading::PlMeterReading() = default;
PlMeterReading::PlMeterReading(PlMeterReading&&) noexcept = default;
PlMeterReading& PlMeterReading::operator=(PlMeterReading&&) noexcept = default;
PlMeterReading::~PlMeterReading() = default;

PlFuelMix::PlFuelMix() = default;
PlFuelMix::PlFuelMix(PlFuelMix&&) noexcept = default;
PlFuelMix& PlFuelMix::operator=(PlFuelMix&&) noexcept = default;
PlFuelMix::~PlFuelMix() = default;

PlFuelType::PlFuelType() = default;
PlFuelType::PlFuelType(PlFuelType&&) noexcept = default;
PlFuelType& PlFuelType::operator=(PlFuelType&&) noexcept = default;
PlFuelType::~PlFuelType() = default;

UblInvoice::UblInvoice() = default;
// An invoice held by a unique_ptr changes hands by passing one pointer, and this constructor does
// not run. Held by value, it runs at each handover and moves each direct member in turn.
UblInvoice::UblInvoice(UblInvoice&&) noexcept = default;
UblInvoice& UblInvoice::operator=(UblInvoice&&) noexcept = default;
// The members go with the invoice, and so does whatever they own, however deeply nested.
// References, pointers and string views into them end here, so a caller that needs a value for
// longer must copy or move it out first.
UblInvoice::~UblInvoice() = default;

UblCreditNote::UblCreditNote() = default;
UblCreditNote::UblCreditNote(UblCreditNote&&) noexcept = default;
// Assigning a fresh record, note = UblCreditNote{}, resets one for reuse. This matters for lists,
// because read_member appends without clearing: reading 2 children into a list that already holds
// 2 leaves 4.
UblCreditNote& UblCreditNote::operator=(UblCreditNote&&) noexcept = default;
UblCreditNote::~UblCreditNote() = default;

}  // namespace vestrano::invoice_xml
