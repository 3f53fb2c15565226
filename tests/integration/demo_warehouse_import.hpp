#pragma once
// The demo warehouse file imported in place of an owner's catalogue, as the
// seller does first in the demo.
#include <gtest/gtest.h>

#include <cstdint>

#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "fakes/demo_warehouse.hpp"

namespace vestrano::testing {

inline void import_demo_warehouse(const db::Db& pool, std::int32_t owner) {
  const auto text = fakes::demo_warehouse_backup();
  auto conn = db::get_pooled_connection(pool);
  ASSERT_TRUE(conn);
  // The demo file has no photos: no images folder is written to.
  auto imported = db::warehouse::import_warehouse_backup(**conn, owner, "/nonexistent/warehouse-images",
                                                         db::warehouse::BackupSource{-1, text}, text.size());
  ASSERT_TRUE(imported) << imported.error().full_text();
}

}  // namespace vestrano::testing
