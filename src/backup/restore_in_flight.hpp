#pragma once
// What a restore does with the records of actions this computer has started
// at a peer and not yet seen end: the connects and removals of integrations
// at the vendor server, the local clean-up after a disconnect there, and the
// releases of uploaded photos on the vendor's image storage.
//
// Such a record belongs to the computer and the moment that made it, not to
// the seller's data. A backup's copy of one, put back, would be acted on
// against the vendor as it stands now: a removal sent again long after it
// was done, or sent for an integration that is the seller's working one by
// now; a connect settled from a list years newer than the one it was
// recorded under. So a restored copy never holds the backup's records: it
// holds those of the live database, as they stand at each carry-over (the
// preparation, and again just before the swap). They were decided against
// the vendor's own state, which a restore does not change, so the next list
// settles each of them once, as it would have without the restore; dropping
// them would leave what the seller pressed for half done (the broken
// integration a repair replaced standing beside the new one, the restored
// row held on the broken one).
//
// A photo release of the live queue is kept only while the restored data
// does not know the image as an upload of its own: a restored offer may
// show a photo that the live data stopped using.
//
// Parcel sends are paid at the carrier, and the send journal is what keeps
// an order from being sent twice: a restored copy holds the live journal, so
// that a send started after the backup was taken is neither lost nor sent
// again. Each row is tied to its order in the restored data by the order's
// account and external id. An unresolved send (its answer lost) comes over
// as it is and is settled by asking the carrier, once. A send the live data
// knows ended, which the backup lacks, made a shipment the restored order
// may lack: the order's newest comes over as accepted by the carrier
// ("received"), so the next start asks the carrier by its kept key and
// stores the shipment again, and until then no second send of the order can
// go. A send of an order the restored data lacks waits for that order
// (send_journal.hpp); the backup's own row of a send both hold as done stays,
// once.
//
// An offer create made after the backup was taken made a listing, or may
// have (its answer lost), that the restored offer knows nothing of: a send
// of it would create a second one. So the live record of an unanswered
// create comes over for the restored offer of the same id and account, to be
// settled by asking the marketplace once, and an ended create's listing id
// comes over onto the restored offer that lacks it.
//
// Courier pickups go the same way: a restored copy holds the live kept
// pickup commands and every pickup the live data recorded, so that a courier
// ordered after the backup was taken is not ordered a second time when the
// seller presses again. A kept command (its answer lost) is settled by
// asking its carrier, once; a recorded pickup takes its restored parcels
// again, found by their shipment's account and external id, and answers the
// next order of them as already ordered. A pickup of shipments the restored
// data lacks comes over without parcels: it shows among the planned
// pickups, but a shipment stored again later is not taken by it. The
// backup's own record of a pickup the live data holds stays, once.
//
// Refunds and rejections of returns are paid or decided at the platform,
// and a return's operation rows, with what its details record of them, are
// what keep it from being refunded or rejected twice: a restored copy holds
// the live rows, each under its own id (the platform knows it by that id),
// tied to the return in the restored data by the return's account and
// external id. The backup's rows of such a return give way to them, so a
// record both hold stays once. The restored return's details take the live
// refund record (with the status it gave, unless it failed) and a done
// rejection: a return refunded or rejected after the backup was taken shows
// it, and one whose outcome is unknown stays pending, asked of the platform
// by the next refresh and repeated under the same operation when the seller
// presses again, never as a new one. An operation of a return the restored
// data lacks waits for that return (returns_operations.hpp).
//
// A pending stock push sends
// what the restored stock can carry, as any push does. KSeF data comes from
// the live database as a whole (restore.cpp).
#include <array>
#include <cstdint>
#include <string_view>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::backup {

// The tables of this computer's actions in flight, each with owner_id.
inline constexpr std::array<std::string_view, 5> kComputerActionTables = {
    "integration_connects", "integration_removals", "integration_disconnect_cleanups", "photo_releases",
    "shipment_cancel_commands"};

// On a connection of the restored database with the live one attached as
// "live", inside the carry-over's transaction: the owner's rows of those
// tables become the live database's, the live send journal, offer creates,
// courier pickups and refunds and rejections of returns come over as above,
// and no table's id counter goes back
// behind the live one's (an id this computer gave out, which may name
// something at a peer, is not given again). Running it again gives the same
// result.
Status carry_live_actions_in_flight(db::Connection& conn, std::int64_t owner);

}  // namespace vestrano::backup
