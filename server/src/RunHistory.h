#pragma once

#include "Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace train {

/// What scoring reads of one uploaded history record. A field that is missing or cannot be
/// read keeps its default; numbers given as text ("12") are read as numbers.
struct HistoryRecord {
    std::optional<std::string> block; ///< "param_1" when it is text
    int64_t count = 0;
    int64_t level = 0;
    int64_t averageMs = 0;
    int64_t reactionMs = 0;
    bool success = false; ///< "success" is true (not merely truthy)
};

/// Reads the records of the "history" array straight from an upload's JSON text, without a
/// JSON tree. Fails (naming the field) when the text is not an object, when "history" is
/// missing or not an array, when it has more than `maxRecords` records or one that is not an
/// object. A key given twice counts with its last value, as everywhere else.
Result<std::vector<HistoryRecord>> ReadHistory(std::string_view uploadText, size_t maxRecords);

} // namespace train
