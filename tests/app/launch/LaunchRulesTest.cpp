// The launch screen's form checks and the profile choices shared by the profile forms.
#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/LaunchPanel.h"
#include "Scripts/ProfileOptions.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Singleton.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

namespace {

// Each row goes through both checks, so the table shows where the two forms part. The expected
// values are text keys, which the callers look up in Lang to fill the message box.
TEST(LaunchChecks, EachFormReportsItsFirstFailingCheck) {
    struct Case {
        const char* account;
        const char* password;
        bool agree;
        const char* login;
        const char* registration;
    };
    // The rows fix the order for registration as account, password, length, privacy. For example
    // "abc" without consent breaks both the length and the privacy rule and must report the
    // length.
    const Case cases[] = {
        {"", "", false, "input_account", "input_account"},
        {"", "secret", true, "input_account", "input_account"},
        {"amy", "", true, "input_password", "input_password"},
        {"amy", "abc", false, "", "input_password_len"}, // login makes no length check
        {"amy", "abcd", false, "", "need_privacy"},      // exactly the minimum passes the length
        {"amy", "abcd", true, "", ""},
        {"amy", "記憶訓練", true, "", ""},                 // characters, not bytes
        {"amy", "記憶訓", true, "", "input_password_len"}, // nine bytes, three characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " / " + c.password);
        EXPECT_EQ(LaunchPanel::CheckLogin(c.account, c.password), c.login);
        EXPECT_EQ(LaunchPanel::CheckRegistration(c.account, c.password, c.agree), c.registration);
    }
}

// Both arguments are option indices in which 0 is the placeholder, so (5, 0) has a year chosen but
// no education.
TEST(LaunchChecks, TheProfilePageAsksForTheYearFirst) {
    EXPECT_EQ(LaunchPanel::CheckProfile(0, 0), "need_birth"); // only the first failing check
    EXPECT_EQ(LaunchPanel::CheckProfile(0, 3), "need_birth");
    EXPECT_EQ(LaunchPanel::CheckProfile(5, 0), "need_education");
    EXPECT_EQ(LaunchPanel::CheckProfile(5, 1), "");
    // The education list has eight entries, 0 to 7, so 8 is the first index beyond it and is
    // refused like the placeholder.
    EXPECT_EQ(LaunchPanel::CheckProfile(5, 8), "need_education") << "past the last option";
}

// The option lists contain localized texts, so both text sources, Lang and LanguageService, are
// set to Chinese before each test.
class ProfileOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lang::Instance()->LoadAsset("Chinese");
        LanguageService::Instance().SetLanguage(LanguageInfo("Chinese"));
    }
    void TearDown() override {}
    // As a fixture member the harness is constructed before SetUp runs, so it already exists when
    // the texts are loaded.
    engine::Harness harness{{.echoLog = false}};
};

TEST_F(ProfileOptionsTest, TheYearListOpenedIn2025OffersThePlaceholderThen2022DownTo1922) {
    const std::vector<std::string> years = ProfileOptions::YearList(2025);
    // One placeholder plus the 101 years from 2022 down to 1922, both ends included. The newest
    // year offered lies three years before the 2025 passed in.
    ASSERT_EQ(years.size(), 102u);
    EXPECT_EQ(years.front(), "請選擇");
    EXPECT_EQ(years[1], "2022");
    EXPECT_EQ(years[2], "2021");
    EXPECT_EQ(years.back(), "1922");
}

// The display order differs from the key numbers: "education_7" comes first after the placeholder,
// then 1 to 6.
TEST_F(ProfileOptionsTest, EducationOptionsFollowTheDisplayOrderAndMapToTheirCodes) {
    const std::vector<std::string> options = ProfileOptions::EducationList();
    ASSERT_EQ(options.size(), 8u);
    EXPECT_EQ(options[0], "請選擇");
    EXPECT_EQ(options[1], Lang::getString("education_7"));
    EXPECT_EQ(options[2], Lang::getString("education_1"));
    EXPECT_EQ(options[7], Lang::getString("education_6"));

    // Option index -> code: the placeholder has none, "education_7" is 6, "education_n" is n - 1.
    const std::pair<int, std::optional<int>> codes[] = {
        {0, std::nullopt}, {1, 6}, {2, 0}, {3, 1}, {7, 5}, {8, std::nullopt}, {-1, std::nullopt}};
    // Goes from option to code and back again, and checks that the code's key gives the same text
    // the list shows at that index.
    for (const auto& [option, code] : codes) {
        SCOPED_TRACE(option);
        EXPECT_EQ(ProfileOptions::EducationCode(option), code);
        if (code) {
            EXPECT_EQ(ProfileOptions::EducationOptionIndex(*code), option) << "back from the code";
            EXPECT_EQ(Lang::getString(ProfileOptions::EducationKey(*code)), options[std::size_t(option)]);
        }
    }
    // Codes run from 0 to 6, so 7 belongs to no option and falls back to the placeholder's index.
    EXPECT_EQ(ProfileOptions::EducationOptionIndex(7), 0);
    EXPECT_EQ(ProfileOptions::EducationKey(6), "education_7");
}

// The last argument is an option index, not a code: option 1 is sent as education 6. Comparing the
// dumped text also pins the types, with birth as a string and sex as a number.
TEST(LaunchRegisterBody, CarriesTheChoicesAsTheServerReadsThem) {
    const engine::JsonValue body = LaunchPanel::RegisterBody("amy", "abcd", 0, "1980", 1);
    EXPECT_EQ(body.dump(), R"({"account":"amy","password":"abcd","sex":0,"birth":"1980","education":6})");
}

} // namespace
