#pragma once
// What a killed or stopped run left in the data folder (an upload of
// gigabytes, a work copy of the database, the photos an import staged or
// its swap replaced) goes after the start's address answers, on the
// blocking pool beside the seller's work: removing it first would keep the
// page waiting for seconds. What goes is what was recorded as left over
// before the address answered; an upload, export or import begun since
// names its files afresh and keeps them.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::app {

struct StartLeftovers {
  std::filesystem::path warehouse_images;
  std::vector<std::filesystem::path> backup_work;
  std::vector<std::filesystem::path> export_temps;
  std::vector<std::filesystem::path> uploads;
  db::warehouse::ImportLeftoverList imports;
};

// Lists what the runs before this start left; quick (no file is removed),
// meant for the start before any command runs. It also ends the hold of
// every import still recorded, so its owner's warehouse takes writes at once.
// A listing that fails is told in a line and leaves that part to the next start.
StartLeftovers collect_start_leftovers(const shell::AppPaths& paths, db::Connection& conn);
// Removes what `leftovers` names and tells it in the start lines; `stop`,
// asked between two entries, ends it early (what is left stays for the next
// start).
void sweep_start_leftovers(const StartLeftovers& leftovers, const db::Db& db, const std::function<bool()>& stop);

// The start line of the imports' leftovers removed: "… 1 import, 3 zdjęcia".
std::string import_leftovers_line(std::size_t stagings, std::size_t photos);

// Tests only: told "sweeping" before the sweep of leftovers removes
// anything (a test may hold it there) and "swept" when it is over.
void set_start_sweep_steps_for_testing(std::function<void(std::string_view)> observer);

}  // namespace vestrano::app
