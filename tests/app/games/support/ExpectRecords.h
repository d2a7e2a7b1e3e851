#pragma once
// Compares a run's history with the records a test expects, one by one and field by field (each
// as its compact JSON text, so the fields' order counts too), and builds the expected records.
#include "core/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gametest {

/// A time in seconds as the whole milliseconds of a record's reaction times (rounded down; the
/// margin keeps an exact millisecond from dropping one through binary fractions).
inline int Ms(double seconds) { return int(std::floor(seconds * 1000 + 1e-6)); }

inline void ExpectRecords(const engine::JsonValue& saved, const std::vector<engine::JsonValue>& expected) {
    ASSERT_EQ(saved.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(saved[i].dump(), expected[i].dump()) << "record " << i;
}

/// The record of a question that took one response (or none, when it timed out): level 0, whole
/// milliseconds for both times, one count when it was right.
inline engine::JsonValue OneAnswerRecord(const engine::JsonValue& type, const engine::JsonValue& question,
                                         const engine::JsonValue& reaction, int index, int ms, bool right) {
    return {{"level", 0},     {"level_value", 0},  {"type", type},     {"question", question},   {"reaction", reaction},
            {"index", index}, {"reaction_ms", ms}, {"average_ms", ms}, {"count", right ? 1 : 0}, {"success", right}};
}

/// The record of a question that the run's end closed before it was answered right: no time,
/// count -1, not right.
inline engine::JsonValue ClosedRecord(int level, int levelValue, const engine::JsonValue& type,
                                      const engine::JsonValue& question, const engine::JsonValue& reaction, int index) {
    return {{"level", level},       {"level_value", levelValue}, {"type", type},
            {"question", question}, {"reaction", reaction},      {"index", index},
            {"reaction_ms", 0},     {"average_ms", 0},           {"count", -1},
            {"success", false}};
}

} // namespace gametest
