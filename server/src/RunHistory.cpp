#include "RunHistory.h"

#include "Json.h"

#include <simdjson.h>

#include <cmath>
#include <cstdlib>

namespace train {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

/// An integer field as the JSON readers take it (integral floats included), or text that holds
/// exactly an integer; anything else leaves `target` as it was.
void ReadInteger(element value, int64_t& target) {
    switch (value.type()) {
        case element_type::INT64: target = value.get_int64().value_unsafe(); return;
        case element_type::DOUBLE: {
            const double d = value.get_double().value_unsafe();
            if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) target = static_cast<int64_t>(d);
            return;
        }
        case element_type::STRING: {
            const std::string text(value.get_string().value_unsafe());
            char* end = nullptr;
            const long long parsed = std::strtoll(text.c_str(), &end, 10);
            if (!text.empty() && end && *end == '\0') target = parsed;
            return;
        }
        default: return; // unsigned beyond int64, booleans, null, arrays, objects
    }
}

HistoryRecord ReadRecord(simdjson::dom::object object) {
    HistoryRecord record;
    for (auto field : object) {
        const std::string_view key = field.key;
        if (key == "count") {
            record.count = 0;
            ReadInteger(field.value, record.count);
        } else if (key == "level") {
            record.level = 0;
            ReadInteger(field.value, record.level);
        } else if (key == "average_ms") {
            record.averageMs = 0;
            ReadInteger(field.value, record.averageMs);
        } else if (key == "reaction_ms") {
            record.reactionMs = 0;
            ReadInteger(field.value, record.reactionMs);
        } else if (key == "success") {
            record.success = field.value.is_bool() && field.value.get_bool().value_unsafe();
        } else if (key == "param_1") {
            record.block.reset();
            if (field.value.is_string()) record.block.emplace(field.value.get_string().value_unsafe());
        }
    }
    return record;
}

} // namespace

Result<std::vector<HistoryRecord>> ReadHistory(std::string_view uploadText, size_t maxRecords) {
    using R = Result<std::vector<HistoryRecord>>;
    simdjson::dom::parser& parser = FastJsonParser();
    simdjson::dom::object upload;
    std::string normalised;
    if (parser.parse(uploadText.data(), uploadText.size()).get(upload) != simdjson::SUCCESS) {
        // What only the reference reader takes (integers beyond 64 bits, a byte-order mark...)
        // is read in its compact print, which the fast reader takes.
        Json tree = ParseJson(uploadText);
        if (tree.is_discarded()) return R::Failure("history");
        normalised = DumpJson(tree);
        if (parser.parse(normalised.data(), normalised.size()).get(upload) != simdjson::SUCCESS) {
            return R::Failure("history");
        }
    }
    std::optional<simdjson::dom::array> history;
    for (auto field : upload) {
        if (field.key != "history") continue;
        history.reset();
        simdjson::dom::array array;
        if (field.value.get(array) == simdjson::SUCCESS) history = array;
    }
    if (!history || history->size() > maxRecords) return R::Failure("history");
    std::vector<HistoryRecord> records;
    records.reserve(history->size());
    for (element item : *history) {
        simdjson::dom::object object;
        if (item.get(object) != simdjson::SUCCESS) return R::Failure("history");
        records.push_back(ReadRecord(object));
    }
    return records;
}

} // namespace train
