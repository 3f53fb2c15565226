#pragma once
// The demo seller's warehouse as a backup file ("vestrano-magazyn", version
// 1): the shop's products with the EANs and SKUs its marketplace offers carry
// (so the offer candidates link them), a few stock items of its own, and a yard with
// walls, a packing zone, racks and pallets holding the products. The demo
// loads it with the warehouse backup import.
#include <string>

namespace vestrano::fakes {

// The compact JSON text of the file; the same text on every call.
std::string demo_warehouse_backup();

}  // namespace vestrano::fakes
