#pragma once
// The session key of a KSeF online session and the encryption of invoices:
// a fresh AES-256 key and IV per session, the key wrapped with RSA-OAEP
// (SHA-256) for the tax authority's certificate meant for symmetric-key
// encryption, each invoice encrypted with AES-256-CBC and PKCS#7 padding.
// The key lives only in memory while a session is prepared.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/ksef/api/records.hpp"
#include "platforms/ksef/crypto/certificate_files.hpp"

namespace vestrano::ksef {

struct KsefSessionKey {
  std::string key;  // 32 bytes
  std::string iv;   // 16 bytes
};

KsefResult<KsefSessionKey> generate_ksef_session_key();
KsefResult<KsefEncryptionInfo> wrap_ksef_session_key(const KsefSessionKey& key,
                                                     const std::vector<KsefPublicKeyCertificate>& certificates,
                                                     UtcTime now);
// The hashes, sizes and content of one encrypted invoice (offlineMode and
// hashOfCorrectedInvoice left absent).
KsefResult<KsefSendInvoiceRequest> encrypt_ksef_invoice_payload(const KsefSessionKey& key, std::string_view xml);

}  // namespace vestrano::ksef
