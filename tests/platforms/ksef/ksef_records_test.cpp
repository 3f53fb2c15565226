// The KSeF API records: strict reading of replies and the written form of
// request bodies.
#include <gtest/gtest.h>

#include "platforms/ksef/api/records.hpp"

namespace vestrano::ksef {
namespace {

TEST(KsefRecords, RepliesAreReadStrictly) {
  struct Case {
    const char* name;
    std::string text;
    std::string error_part;  // empty: reads
  };
  // A record may come as an object or as an array of its values in field order. A time without an
  // offset is refused, and so is a repeated key, even though each of its values would be valid
  // alone.
  const Case cases[] = {
      {"unknown keys skipped", R"({"token":"t","validUntil":"2026-01-31T12:00:00+02:00","new":{"a":[1]}})", ""},
      {"array form", R"(["t","2026-01-31T12:00:00Z"])", ""},
      {"short array", R"(["t"])", "struct KsefTokenInfo with 2 elements"},
      {"no offset", R"({"token":"t","validUntil":"2026-01-31T12:00:00"})", "RFC 3339"},
      {"missing key", R"({"token":"t"})", "missing field `validUntil`"},
      {"repeated key", R"({"token":"t","token":"u","validUntil":"2026-01-31T12:00:00Z"})", "duplicate field `token`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = json::read<KsefTokenInfo>(c.text);
    if (c.error_part.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(r->token, "t");
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_NE(r.error().message.find(c.error_part), std::string::npos) << r.error().message;
    }
  }
  // Relies on the first case being the one with the +02:00 offset. The text is kept and written
  // back as received, not turned into UTC.
  auto offset = json::read<KsefTokenInfo>(std::string(cases[0].text));
  EXPECT_EQ(offset->validUntil.text, "2026-01-31T12:00:00+02:00");
  EXPECT_EQ(json::write_text(offset->validUntil), "\"2026-01-31T12:00:00+02:00\"");
}

TEST(KsefRecords, Base64AndEnumerationsInReplies) {
  // An accepted reply that the loop below spoils one pair at a time. It has no ksefNumber, and one
  // of its extension values is null.
  const std::string status =
      R"({"ordinalNumber":1,"referenceNumber":"r","invoiceHash":"AAEC","invoicingDate":"2026-01-01T10:00:00Z",)"
      R"("status":{"code":440,"description":"Duplikat","extensions":{"originalKsefNumber":"K","x":null}}})";
  auto read = json::read<KsefSessionInvoiceStatusResponse>(status);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->invoiceHash.bytes, std::string("\x00\x01\x02", 3));
  EXPECT_FALSE(read->ksefNumber.has_value());
  EXPECT_EQ(read->status.extensions->at("originalKsefNumber"), "K");
  // A null extension value keeps its key in the map with an empty value, so it is not the same as
  // a key that never came.
  EXPECT_FALSE(read->status.extensions->at("x").has_value());

  // Base64 is accepted with or without padding: "QQ" gives A, and both "QUI=" and "QUI" give AB.
  auto unpadded = json::read<KsefPublicKeyCertificate>(
      R"({"certificate":"QQ","certificateId":"QUI=","publicKeyId":"QUI","validFrom":"2025-01-01T00:00:00Z",)"
      R"("validTo":"2027-01-01T00:00:00Z","usage":["SymmetricKeyEncryption"]})");
  ASSERT_TRUE(unpadded.has_value()) << unpadded.error().message;
  EXPECT_EQ(unpadded->certificate.bytes, "A");
  EXPECT_EQ(unpadded->publicKeyId.bytes, "AB");

  for (const char* bad : {R"("invoicingMode":"online")", R"("invoiceHash":"AAE*")"}) {
    std::string text = status;
    // Position 1 is just after the opening brace, so the bad pair becomes the first key and the
    // comma joins it to the rest.
    text.insert(1, std::string(bad) + ",");
    EXPECT_FALSE(json::read<KsefSessionInvoiceStatusResponse>(text).has_value()) << bad;
  }
  // A reply with no invoicingDate is refused, whereas the absent ksefNumber above was accepted.
  EXPECT_FALSE(json::read<KsefSessionInvoiceStatusResponse>(
                   R"({"ordinalNumber":1,"referenceNumber":"r","invoiceHash":"AAEC","status":{"code":1,"description":"d"}})")
                   .has_value());
}

TEST(KsefRecords, RequestBodiesAreCompactInRecordOrder) {
  KsefSendInvoiceRequest send;
  send.invoiceHash.bytes = "h";
  send.invoiceSize = 1;
  send.encryptedInvoiceHash.bytes = "e";
  send.encryptedInvoiceSize = 16;
  send.encryptedInvoiceContent.bytes = "c";
  // The hashes and the content are written as padded Base64, for example "h" as aA==, and the
  // optional fields that were not set leave no keys.
  EXPECT_EQ(json::write_text(send),
            R"({"invoiceHash":"aA==","invoiceSize":1,"encryptedInvoiceHash":"ZQ==","encryptedInvoiceSize":16,)"
            R"("encryptedInvoiceContent":"Yw=="})");
  // A set optional is written even when its value is false; only an empty one is left out.
  send.offlineMode = std::optional<bool>(false);
  send.hashOfCorrectedInvoice = json::Tri<KsefBytes>::null();
  // Checking the end of the text also fixes the order: the optional keys follow the required ones.
  EXPECT_TRUE(json::write_text(send).ends_with(R"("offlineMode":false,"hashOfCorrectedInvoice":null})"));

  // The values are given by position, so this line depends on the declared order of the fields:
  // form code first, then key, vector and key id.
  KsefOpenOnlineSessionRequest open{{"FA (3)", "1-0E", "FA"}, {{"k"}, {"i"}, json::Tri<KsefBytes>::null()}};
  // The x delimiter is needed because "FA (3)" contains a closing parenthesis followed by a quote,
  // which would end a plain raw string.
  EXPECT_EQ(json::write_text(open),
            R"x({"formCode":{"systemCode":"FA (3)","schemaVersion":"1-0E","value":"FA"},)x"
            R"("encryption":{"encryptedSymmetricKey":"aw==","initializationVector":"aQ==","publicKeyId":null}})");
  // Going from null to missing removes the key instead of writing null.
  open.encryption.publicKeyId.set_missing();
  EXPECT_EQ(json::write_text(open.encryption), R"({"encryptedSymmetricKey":"aw==","initializationVector":"aQ=="})");
}

TEST(KsefRecords, SessionStatusUpoIsOptionalButWholeWhenGiven) {
  // The closing brace is left off so that each check can append its own ending.
  const std::string head = R"({"status":{"code":200,"description":"ok"},"dateCreated":"2026-01-01T10:00:00Z",)"
                           R"("dateUpdated":"2026-01-01T10:00:00Z")";
  EXPECT_TRUE(json::read<KsefSessionStatusResponse>(head + "}").has_value());
  auto null_upo = json::read<KsefSessionStatusResponse>(head + R"(,"upo":null})");
  ASSERT_TRUE(null_upo.has_value());
  EXPECT_FALSE(null_upo->upo.has_value());
  // An empty object is not treated like null: once upo is given, its own required fields must be
  // there too.
  EXPECT_FALSE(json::read<KsefSessionStatusResponse>(head + R"(,"upo":{}})").has_value());
}

}  // namespace
}  // namespace vestrano::ksef
