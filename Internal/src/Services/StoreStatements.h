#pragma once
// The statements of the activity and notification stores, each run in its own block on the
// store's database queue with every value bound. Failures are not reported to the caller: a
// refused insert leaves the stored row, a count that cannot be read is 0.
#include <memory>
#include <string>
#include <vector>

#include "Platform/foundation/sqlite.h"

namespace store_statements {

// Opens the store at `path` and runs its schema statements. A store found damaged (not a
// database, cut short or otherwise malformed, locked past the wait, or holding tables of another
// shape, so that `probe`, a query naming every table and column the store uses, cannot be
// prepared) is set aside beside itself ("<name>.corrupt-<time>", its journal files with it) and
// made afresh, and the log says so. A store that cannot be opened at all (no space, no access) is
// left where it is.
std::shared_ptr<platform::DatabaseQueue> OpenStore(const std::string& path,
                                                   const std::vector<std::string>& schema,
                                                   const std::string& probe);

// Runs the schema statements one by one; a failure is logged and the next one still runs.
void CreateTable(platform::DatabaseQueue& queue, const std::vector<std::string>& statements);
// One insert per row, in order, all in one transaction (one write to the disk for a whole
// fetch). An id already stored is refused quietly (the stored row stays as it is) and the next
// row still goes in; any other failure is logged.
void InsertAll(platform::DatabaseQueue& queue, const std::string& sql,
               const std::vector<std::vector<platform::SqlValue>>& rows);
void Update(platform::DatabaseQueue& queue, const std::string& sql,
            const std::vector<platform::SqlValue>& values);
// The integer of the first column of the first row; 0 when there is no row.
int Count(platform::DatabaseQueue& queue, const std::string& sql);

}  // namespace store_statements
