/*
 * Checks when a permission answer reaches its callback. With a Harness running, the desktop
 * implementation holds its answer back until a frame is stepped, while the fake answers inside
 * Request when there is no engine. The three callbacks of a request record into one list, so
 * comparing the whole list shows which one fired and that the other two stayed silent.
 */
#include "platform/DesktopPermissions.h"
#include "testing/FakePermissions.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

const std::string NOTIFY = "android.permission.POST_NOTIFICATIONS";

// The callbacks capture this, so an Answers must stay in place and outlive the requests made with
// it.
struct Answers {
    std::vector<std::string> calls;
    Permissions::Callback Note(std::string kind) {
        return [this, kind](const std::string& name) { calls.push_back(kind + ":" + name); };
    }
};

TEST(Permissions, CallbacksArriveOnTheNextFrame) {
    HarnessDef def;
    def.echoLog = false;
    Harness harness(def);
    DesktopPermissions desktop;
    EXPECT_TRUE(desktop.Check(NOTIFY));
    Answers answers;
    desktop.Request(NOTIFY, answers.Note("granted"), answers.Note("denied"), answers.Note("forever"));
    EXPECT_TRUE(answers.calls.empty());
    harness.StepFrame();
    EXPECT_EQ(answers.calls, std::vector<std::string>{"granted:" + NOTIFY});
}

TEST(FakePermissions, AnswersAsScripted) {
    struct Case {
        PermissionAnswer answer;
        const char* call;
        bool checkAfter;
    };
    const Case cases[] = {
        {PermissionAnswer::Granted, "granted", true},
        {PermissionAnswer::Denied, "denied", false},
        {PermissionAnswer::DeniedForever, "forever", false},
    };
    for (const auto& c : cases) {
        FakePermissions fake;
        fake.SetAnswer(NOTIFY, c.answer);
        // Scripting Granted does not grant by itself: Check turns true only once Request has
        // delivered the answer.
        EXPECT_FALSE(fake.Check(NOTIFY));
        Answers answers;
        fake.Request(NOTIFY, answers.Note("granted"), answers.Note("denied"), answers.Note("forever"));
        EXPECT_EQ(answers.calls, std::vector<std::string>{std::string(c.call) + ":" + NOTIFY}); // no engine: at once
        EXPECT_EQ(fake.Check(NOTIFY), c.checkAfter);
    }
}

} // namespace
