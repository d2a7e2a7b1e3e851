#pragma once
// Compares a run's history with the records a test expects, one by one and field by field (each
// as its compact JSON text, so the fields' order counts too).
#include "core/Json.h"

#include <gtest/gtest.h>

#include <vector>

namespace gametest {

inline void ExpectRecords(const engine::JsonValue& saved, const std::vector<engine::JsonValue>& expected) {
    ASSERT_EQ(saved.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(saved[i].dump(), expected[i].dump()) << "record " << i;
}

} // namespace gametest
