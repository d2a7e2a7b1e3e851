#pragma once
// An end-to-end test that starts the app against a reference server with a user signed in, as
// a stored login leaves it: the app's state and transports reset around each test, and each
// start a fresh engine with fresh stored settings.
#include "app/support/AppTestSupport.h"
#include "Scripts/Define.h"
#include "Scripts/HomePanel.h"
#include "net/Fetch.h"
#include "net/HttpClient.h"
#include "net/TlsSettings.h"
#include "platform/SecureStore.h"
#include "platform/Settings.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "e2e/support/ScreenDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace e2etest {

class SignedInAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ResetAppState();
        engine::Settings::ResetCurrent();
        engine::SecureStore::ResetCurrent();
        engine::Fetch::SetTransport(nullptr);
        engine::HttpClient::SetTransport(nullptr);
    }
    void TearDown() override {
        apptest::WaitForRequestWorkers();
        apptest::ResetAppState();
        engine::TlsSettings::ClearCaFile();
    }

    /// The app started afresh against the server on `restPort` and `wsPort` (trusting `caFile`),
    /// `account` signed in with `bearer` ("Bearer " and its access token), `language` stored when
    /// one is given; on the home screen with the boxes of its opening confirmed.
    void StartSignedIn(int restPort, int wsPort, const std::string& caFile, const std::string& account,
                       const std::string& bearer, const std::string& language = "") {
        apptest::WaitForRequestWorkers();
        apptest::ResetAppState();
        harness.RestartEngine();
        engine::Settings::ResetCurrent();
        engine::SecureStore::ResetCurrent();
        ASSERT_TRUE(apptest::PointAppAt(restPort, wsPort, caFile));
        engine::SecureStore::Current().SetString("access_token", bearer.substr(std::string("Bearer ").size()));
        engine::SecureStore::Current().SetString("authorization", bearer);
        engine::Settings::Current().SetString("account", account);
        if (!language.empty()) engine::Settings::Current().SetString(Define::PP_Language, language);
        ASSERT_TRUE(harness.Boot(Define::SCENE_MAIN));
        ASSERT_TRUE(screens.Wait([] { return HomePanel::Hand().isInit; }));
        screens.ConfirmBoxes();
    }

    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
    engine::InputDriver input{harness};
    ScreenDriver screens{harness, input};
};

} // namespace e2etest
