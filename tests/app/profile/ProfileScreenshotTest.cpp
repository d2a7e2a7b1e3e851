// "Info" and both forms of "ResetPassword" in both languages, written as PNG files under the
// build's bin/screenshots/profile/, with every shown label in the screen's language.
#include "app/launch/AppScreenFixture.h"

#include "Language/LanguageText.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/InfoPanel.h"
#include "testing/Screenshot.h"
#include "ui/Dropdown.h"

#include <filesystem>

namespace {

constexpr int SHOT_WIDTH = 540, SHOT_HEIGHT = 960; // half the canvas

class ProfileScreenshotTest : public AppScreenTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        AppScreenTest::SetUp();
        language = GetParam();
        fakes.settings->SetString(Define::PP_Language, language);
        Lang::Instance()->LoadAsset(language);
        LanguageService::Instance().SetLanguage(LanguageInfo(language));
    }
    void Shoot(const char* scene, const std::string& name) {
        ASSERT_TRUE(harness.Boot(scene));
        harness.StepSeconds(0.5);
        const auto file =
            std::filesystem::path(TRAIN_BIN_DIR) / "screenshots" / "profile" / (name + "_" + language + ".png");
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), file, SHOT_WIDTH, SHOT_HEIGHT));
        for (LanguageText* label : LanguageText::All()) {
            engine::Node* node = label->GetNode();
            if (!node->ActiveInHierarchy()) continue;
            EXPECT_EQ(node->GetComponent<engine::Text>()->text,
                      LanguageService::Instance().GetFromFile(label->File, label->Key, "<missing>"))
                << node->Path();
        }
    }
    std::string language;
};

TEST_P(ProfileScreenshotTest, InfoAndBothPasswordForms) {
    InfoPanel::Hand().infoJSON = engine::JsonValue::parse(R"({"birth": "1980", "education": 6})");
    Shoot("Info", "info");
    EXPECT_EQ(Get<engine::Dropdown>("Info", "Panel/Dropdown_Education")->SelectedText(),
              Lang::getString("education_7"));

    Shoot("ResetPassword", "reset_signed_out");
    EXPECT_TRUE(Visible("ResetPassword", "Panel/Panel/Panel_Account"));
    UserInfo::Instance()->SetAccessToken("acc-1");
    Shoot("ResetPassword", "reset_signed_in");
    EXPECT_FALSE(Visible("ResetPassword", "Panel/Panel/Panel_Account"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ProfileScreenshotTest, ::testing::Values("Chinese", "English"));

} // namespace
