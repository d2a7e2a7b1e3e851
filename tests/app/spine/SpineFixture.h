#pragma once
// A harness on the spine's fixture scenes, with every manager and the deployment settings
// reset around each test.
#include "Scripts/Define.h"
#include "Scripts/Utils/Singleton.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <filesystem>

class SpineTest : public ::testing::Test {
protected:
    static std::filesystem::path FixturesDir() { return std::filesystem::path(__FILE__).parent_path() / "fixtures"; }

    void SetUp() override { Define::ResetForTests(); }
    void TearDown() override { Define::ResetForTests(); }

    /// Quarter-second frames keep game times exact in binary.
    engine::Harness harness{{.assetsDir = FixturesDir(), .frameSeconds = 0.25f, .echoLog = false}};
};
