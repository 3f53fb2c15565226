#pragma once
// The facet sets of the FA(3) simple types: every text value of an FA(3)
// document is checked against one of them before it is written, and the
// reader takes their whitespace mode (and value kind) when it reads.
#include "invoice_xml/core/simple_values.hpp"

namespace vestrano::invoice_xml::fa3 {

// Free text and identifiers.
extern const XsdFacets FA3_TEXT_256;
extern const XsdFacets FA3_TEXT_0_256;
extern const XsdFacets FA3_TEXT_512;
extern const XsdFacets FA3_TEXT_50;
extern const XsdFacets FA3_TEXT_50_REPLACE;
extern const XsdFacets FA3_TEXT_32;
extern const XsdFacets FA3_TEXT_20;
extern const XsdFacets FA3_TEXT_16;
extern const XsdFacets FA3_TEXT_13;
extern const XsdFacets FA3_BDO;
extern const XsdFacets FA3_TEXT_3500;
extern const XsdFacets FA3_BANK_ACCOUNT;
extern const XsdFacets FA3_EMAIL;
extern const XsdFacets FA3_NIP;
extern const XsdFacets FA3_INTERNAL_ID;
extern const XsdFacets FA3_EU_VAT_NUMBER;
extern const XsdFacets FA3_SWIFT;
extern const XsdFacets FA3_REGON;
extern const XsdFacets FA3_KRS;
extern const XsdFacets FA3_KSEF_NUMBER;
extern const XsdFacets FA3_IPKSEF;
extern const XsdFacets FA3_PAYMENT_LINK;

// Codes and unconstrained texts. FA3_NUMERIC_CODE (no limits, collapse,
// decimal) is also the record of the markers whose fixed value is 1.
extern const XsdFacets FA3_ISO_CODE;
extern const XsdFacets FA3_NUMERIC_CODE;
// Date-times of events (transport), and the document's creation date-time.
extern const XsdFacets FA3_DATE_TIME;
extern const XsdFacets FA3_CREATION_DATE_TIME;
extern const XsdFacets FA3_FIXED_TEXT;

// Numbers.
extern const XsdFacets FA3_AMOUNT;
extern const XsdFacets FA3_DECIMAL_6;
extern const XsdFacets FA3_DECIMAL_8;
extern const XsdFacets FA3_PERCENT;
extern const XsdFacets FA3_LINE_NUMBER;

// Dates.
extern const XsdFacets FA3_DATE;
extern const XsdFacets FA3_DATE_2016;
extern const XsdFacets FA3_DATE_1990;

}  // namespace vestrano::invoice_xml::fa3
