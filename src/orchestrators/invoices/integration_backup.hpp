#pragma once
// KSeF credentials backups on the vendor server: the list that compares each
// local account with the server's copy, the save (the credentials sealed
// under the user's password, the NIP bound in, the key derivation on the
// blocking pool) and the restore, which opens the copy and connects the
// account as a connection from files would. The password never leaves this
// computer.
#include <cstdint>
#include <string>
#include <vector>

#include "core/expected.hpp"
#include "orchestrators/invoices/integration.hpp"
#include "orchestrators/invoices/online_issue.hpp"
#include "server/backups/backup_records.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::invoices {

Task<Expected<std::vector<server::KsefBackupListItem>, std::string>> list_ksef_backups(
    InvoiceSendServices& services, server::VendorContext& vendor, std::int64_t owner);

Task<Expected<server::KsefBackupListItem, std::string>> save_ksef_backup(InvoiceSendServices& services,
                                                                         server::VendorContext& vendor,
                                                                         std::int64_t owner, std::int64_t account_id,
                                                                         std::string password);

// `client`: a KSeF client without an account, for the authentication.
Task<Expected<KsefIntegration, std::string>> restore_ksef_backup(InvoiceSendServices& services,
                                                                 server::VendorContext& vendor,
                                                                 const ksef::KsefApiClient& client, std::int64_t owner,
                                                                 std::string nip, std::string password);

}  // namespace vestrano::invoices
