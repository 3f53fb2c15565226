#pragma once
// KSeF authentication and tokens: the certificate authentication (challenge,
// XAdES-signed request, status polls, redeem), the account's stored access
// and refresh tokens, renewal with the refresh token and the fallback to a
// full authentication under the account's refresh lock. An account whose
// material or authentication KSeF refuses is marked rejected until it is
// connected again.
#include <string>
#include <variant>

#include "platforms/ksef/api/client.hpp"
#include "platforms/ksef/api/records.hpp"
#include "platforms/ksef/crypto/certificate_files.hpp"

namespace vestrano::ksef {

inline constexpr int kAuthStatusPolls = 30;

struct KsefAuthTokens {
  KsefAuthenticationTokensResponse tokens;
};
struct KsefAuthRefused {
  KsefStatusInfo status;
};
struct KsefAuthTimedOut {};
struct KsefAuthFailed {
  KsefClientError error;
};
using KsefAuthenticationOutcome = std::variant<KsefAuthTokens, KsefAuthRefused, KsefAuthTimedOut, KsefAuthFailed>;

// The KSeF exchange alone: nothing is stored and no line is written.
Task<KsefAuthenticationOutcome> authenticate_with_ksef_certificate(const KsefApiClient& client, const std::string& nip,
                                                                  const KsefCertificate& certificate,
                                                                  const KsefPrivateKey& key);
// Authenticates a stored account, stores both tokens, gives the access token.
Task<KsefClientResult<std::string>> authenticate_ksef_account(const KsefApiClient& client);
Task<KsefClientResult<std::string>> ensure_ksef_access_token(const KsefApiClient& client);
// `rejected`: the token the caller has just seen refused with HTTP 401.
Task<KsefClientResult<std::string>> refresh_ksef_access_token(const KsefApiClient& client,
                                                              const std::optional<std::string>& rejected);

}  // namespace vestrano::ksef
