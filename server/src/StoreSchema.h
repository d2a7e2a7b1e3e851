#pragma once

#include "Result.h"
#include "SqlDatabase.h"

namespace train {

/// Creates the store's tables and indexes where they are missing, and adds what a database made
/// by an older server lacks. One transaction.
Status CreateStoreSchema(SqlDatabase& database);

} // namespace train
