#include "app/start_sweep.hpp"

#include <mutex>

#include <fmt/format.h>

#include "backup/archive.hpp"
#include "core/error_report.hpp"
#include "core/polish_plural.hpp"
#include "shell/dirs.hpp"
#include "shell/transfers.hpp"

namespace vestrano::app {

namespace {

constexpr PolishNoun kImports{"import", "importy", "importów"};
constexpr PolishNoun kPhotos{"zdjęcie", "zdjęcia", "zdjęć"};

std::mutex sweep_steps_mutex;
std::function<void(std::string_view)> sweep_steps_observer;

void run_sweep_step(std::string_view step) {
  std::function<void(std::string_view)> observer;
  {
    std::lock_guard lock(sweep_steps_mutex);
    observer = sweep_steps_observer;
  }
  if (observer) observer(step);
}

void sweep_line(const std::string& line) { print_error_line(line); }

}  // namespace

StartLeftovers collect_start_leftovers(const shell::AppPaths& paths, db::Connection& conn) {
  StartLeftovers left;
  const auto backup = shell::backup_dirs_of(paths);
  //    What a killed backup export or upload left in its work folder (a
  //    whole copy of the database, ".part" files).
  if (auto listed = backup::list_backup_work(backup.backup_work)) left.backup_work = std::move(*listed);
  else sweep_line("[backup] katalog roboczy kopii: " + listed.error().full_text());
  //    A warehouse backup export killed before its rename left its
  //    temporary file (gigabytes) beside the file the seller chose.
  if (auto listed = db::warehouse::list_warehouse_backup_temps(backup.warehouse_export_temps))
    left.export_temps = std::move(*listed);
  else sweep_line("[warehouse] pliki tymczasowe kopii magazynu: " + listed.error().full_text());
  //    Files the page uploaded to a killed run (a KSeF private key among
  //    them): no token of that run can name them any more.
  if (auto listed = shell::list_upload_folder(paths.local_data / shell::kUploadFolderName))
    left.uploads = std::move(*listed);
  else sweep_line("[transfers] przesłane pliki: " + listed.error().full_text());
  //    A warehouse backup import killed before its swap left its staged
  //    photos (gigabytes) in a folder of its own; one killed after its swap
  //    left the photos the swap replaced.
  left.warehouse_images = shell::storage_dirs_of(paths).warehouse_images;
  if (auto listed = db::warehouse::collect_warehouse_import_leftovers(conn)) left.imports = std::move(*listed);
  else sweep_line("[warehouse] pozostałości importu magazynu: " + listed.error().full_text());
  return left;
}

std::string import_leftovers_line(std::size_t stagings, std::size_t photos) {
  return fmt::format("[warehouse] usunięto pozostałości przerwanego importu magazynu: {}, {}",
                     polish_count(stagings, kImports), polish_count(photos, kPhotos));
}

void sweep_start_leftovers(const StartLeftovers& left, const db::Db& db, const std::function<bool()>& stop) {
  run_sweep_step("sweeping");
  if (auto swept = backup::remove_backup_work(left.backup_work, stop); !swept) {
    sweep_line("[backup] katalog roboczy kopii: " + swept.error().full_text());
  } else if (!swept->empty()) {
    sweep_line(fmt::format("[backup] usunięto pozostałości przerwanych kopii: {}", swept->size()));
  }
  if (auto swept = db::warehouse::remove_warehouse_backup_temps(left.export_temps); !swept) {
    sweep_line("[warehouse] pliki tymczasowe kopii magazynu: " + swept.error().full_text());
  } else if (*swept > 0) {
    sweep_line(fmt::format("[warehouse] usunięto pliki tymczasowe przerwanych kopii magazynu: {}", *swept));
  }
  if (auto swept = shell::remove_upload_files(left.uploads, stop); !swept) {
    sweep_line("[transfers] przesłane pliki: " + swept.error().full_text());
  } else if (*swept > 0) {
    sweep_line(fmt::format("[transfers] usunięto pliki przesłane przed przerwaniem programu: {}", *swept));
  }
  if (!left.imports.empty()) {
    const auto done = db::warehouse::remove_warehouse_import_leftover_files(left.warehouse_images, left.imports, stop);
    Status forgotten;
    if (auto conn = db::get_pooled_connection(db)) forgotten = db::warehouse::forget_warehouse_import_leftovers(**conn, done);
    else forgotten = fail(conn.error());
    if (!forgotten) {
      sweep_line("[warehouse] pozostałości importu magazynu: " + forgotten.error().full_text());
    } else if (!done.empty()) {
      // The photos it removed: those the stopped imports had staged and
      // those a committed swap had replaced.
      sweep_line(import_leftovers_line(done.stagings.size(), done.replaced.size() + done.staged_photos));
    }
  }
  run_sweep_step("swept");
}

void set_start_sweep_steps_for_testing(std::function<void(std::string_view)> observer) {
  std::lock_guard lock(sweep_steps_mutex);
  sweep_steps_observer = std::move(observer);
}

}  // namespace vestrano::app
