#pragma once
// A harness with every platform service faked, a tiny English string table, and a helper that
// sends one request and steps frames until its handler ran.
#include "app/support/AppTestSupport.h"
#include "Scripts/Define.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/Lang.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

class RestTest : public ::testing::Test {
protected:
    static constexpr const char* TIMEOUT_TEXT = "Request timed out";
    static constexpr const char* SERVER_TIMEOUT_TEXT = "Server busy";

    void SetUp() override {
        Define::ResetForTests();
        Define::RESTFUL_URL = "https://api.test/";
        Lang::Instance()->setLanguage(std::string("<lang><English><string name=\"timeout\">") + TIMEOUT_TEXT +
                                          "</string><string name=\"server_timeout\">" + SERVER_TIMEOUT_TEXT +
                                          "</string></English></lang>",
                                      "English");
    }
    void TearDown() override {
        WaitForWorkers();
        Define::ResetForTests();
    }

    void WaitForWorkers() { apptest::WaitForRequestWorkers(); }

    /// Steps frames until `done` holds, giving worker threads time between frames (bounded).
    bool StepUntil(const std::function<bool()>& done) {
        return apptest::StepUntilAnswered(harness, done, 2000, std::chrono::milliseconds(2));
    }

    /// RequestAsync and the object its handler received; nullopt when it never ran.
    std::optional<engine::JsonValue> Send(const std::string& url, const engine::JsonValue& json) {
        std::optional<engine::JsonValue> result;
        Restful::Instance()->RequestAsync(url, json, [&](engine::JsonValue r) { result = std::move(r); });
        StepUntil([&] { return result.has_value(); });
        return result;
    }

    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
};
