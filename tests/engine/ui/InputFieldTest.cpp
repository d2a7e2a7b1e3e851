/*
 * Checks how an InputField filters text, reports edits and draws itself, by building one from
 * inline JSON and driving it with simulated taps and keys. Make puts the field on the canvas and
 * records its change and end-edit events in two vectors, which the tests compare in order. The
 * shutdown test stays outside the fixture and owns its harness, so that it can destroy the engine
 * in the middle of an edit and look at the result afterwards.
 */
#include "input/InputSystem.h"
#include "ui/InputField.h"
#include "ui/Text.h"
#include "engine/ui/UiFixture.h"

#include <vector>

using namespace engine;
using namespace engine::testing_ui;

namespace {

// The vectors belong to this class and the harness to its base, so the vectors are destroyed
// first. Some tests end with the field still focused, which works only because the shutdown does
// not call the listeners that write to them.
class InputFieldTest : public UiFixture {
protected:
    InputField* field = nullptr;
    std::vector<std::string> changes, ends;

    // `props` is spliced in right after the component's type, so it must be empty or begin with a
    // comma. The recorded events are not cleared here.
    void Make(const std::string& props) {
        Add(CanvasWith("[" +
                       Box("Field", 540, 960, 700, 120, R"([{"type":"Image"},{"type":"InputField")" + props + "}]",
                           R"([{"name":"Placeholder","components":[{"type":"Text","text":"Account"}]},
                                     {"name":"Text","components":[{"type":"Text","fontSize":40}]}])") +
                       "]"));
        field = h.Find("Canvas/Field")->GetComponent<InputField>();
        field->onValueChanged.AddListener([this](const std::string& t) { changes.push_back(t); });
        field->onEndEdit.AddListener([this](const std::string& t) { ends.push_back(t); });
    }
};

// A field still being edited when the engine goes ends its edit, but its listeners (here a
// counter that is gone by then, as a fixture's members are) do not run.
TEST(InputFieldTeardown, NoListenerRunsWhileTheEngineShutsDown) {
    // The listener holds its own share of the counter, so the count can still be read once the
    // harness is gone.
    auto ends = std::make_shared<int>(0);
    {
        Harness h{{.assetsDir = UiFixtures(), .echoLog = false}};
        ASSERT_TRUE(h.LoadScene("Empty"));
        auto tree = h.Scenes().Build(
            *ParseJson(CanvasWith(
                "[" + Box("Field", 540, 960, 700, 120, R"([{"type":"Image"},{"type":"InputField"}])", "[]") + "]")),
            "test");
        ASSERT_TRUE(tree);
        Node* canvas = h.Scenes().GetScene("Empty")->AddRoot(std::move(tree));
        auto* field = canvas->Find("Field")->GetComponent<InputField>();
        field->onEndEdit.AddListener([ends](const std::string&) { ++*ends; });
        field->ActivateInputField();
        field->DeactivateInputField();
        EXPECT_EQ(*ends, 1) << "an edit ended while the engine runs is heard";
        // This edit is left open, so the closing brace destroys the harness while the field is
        // focused.
        field->ActivateInputField();
    }
    EXPECT_EQ(*ends, 1) << "the edit ended by the shutdown is not";
}

TEST_F(InputFieldTest, ContentTypesAndLimitsFilterTypingAndCode) {
    struct Case {
        const char* props;
        const char* typed;
        const char* expected;
        const char* shown;
    };
    // `shown` differs from `expected` only for the password, drawn as one asterisk per character.
    // Limits count characters, not bytes: a limit of 3 keeps three Chinese characters, which take
    // nine bytes in UTF-8. For integers only a leading minus survives, so "-12a-3.5" loses the
    // "a", the second minus and the point and becomes "-1235".
    const Case cases[] = {
        {"", "héllo 世界", "héllo 世界", "héllo 世界"},
        {R"(,"characterLimit":4)", "abcdef", "abcd", "abcd"},
        {R"(,"characterLimit":3)", "世界你好", "世界你", "世界你"},
        {R"(,"contentType":"IntegerNumber")", "-12a-3.5", "-1235", "-1235"},
        {R"(,"contentType":"IntegerNumber","characterLimit":2)", "987", "98", "98"},
        {R"(,"contentType":"Password")", "pa55", "pa55", "****"},
        {R"(,"contentType":"Alphanumeric")", "a_b-C9!", "abC9", "abC9"},
        {"", "line\nbreak\t", "linebreak", "linebreak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.props) + " typing " + c.typed);
        // Each Make adds another Canvas, so the scene is reloaded to keep "Canvas/Field" pointing
        // at this case's field.
        ASSERT_TRUE(h.LoadScene("Empty"));
        Make(c.props);
        ASSERT_TRUE(input->Tap("Canvas/Field"));
        ASSERT_TRUE(field->IsFocused());
        input->Type(c.typed);
        EXPECT_EQ(field->GetText(), c.expected);
        EXPECT_EQ(h.Find("Canvas/Field/Text")->GetComponent<Text>()->text, c.shown);

        // Clearing first keeps the check below from passing on the text left over from typing.
        field->SetText("");
        field->SetText(c.typed);
        EXPECT_EQ(field->GetText(), c.expected) << "code goes through the same rules";
    }
}

TEST_F(InputFieldTest, EditingKeysEventsAndPlaceholder) {
    Make("");
    Node* placeholder = h.Find("Canvas/Field/Placeholder");
    EXPECT_TRUE(placeholder->ActiveSelf());
    ASSERT_TRUE(input->Tap("Canvas/Field"));
    EXPECT_TRUE(InputSystem::Get()->TextInputActive()) << "the window's text input is on while editing";
    input->Type("abc");
    EXPECT_FALSE(placeholder->ActiveSelf());
    // The caret moves from the end to between "b" and "c", where the "X" then goes in.
    input->PressKey(Key::Left);
    input->Type("X");
    EXPECT_EQ(field->GetText(), "abXc");
    // Backspace removes the "X" before the caret, giving "abc"; Home then puts the caret in front,
    // so Delete removes the "a" after it.
    input->PressKey(Key::Backspace);
    input->PressKey(Key::Home);
    input->PressKey(Key::Delete);
    EXPECT_EQ(field->GetText(), "bc");
    // One Type call gives one event, not one per character, and moving the caret gives none.
    EXPECT_EQ(changes, (std::vector<std::string>{"abc", "abXc", "abc", "bc"}));
    EXPECT_TRUE(ends.empty());

    input->PressKey(Key::Return);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_FALSE(InputSystem::Get()->TextInputActive());
    EXPECT_EQ(ends, (std::vector<std::string>{"bc"}));

    input->Type("zzz");
    EXPECT_EQ(field->GetText(), "bc") << "typing without focus does nothing";

    ASSERT_TRUE(input->Tap("Canvas/Field"));
    // The field covers x 190..890 and y 900..1020, so this point is well outside it. The edit
    // changed no text but still counts as ended, which makes two end events.
    input->Tap({20, 20});
    EXPECT_FALSE(field->IsFocused()) << "a press elsewhere ends editing";
    EXPECT_EQ(ends.size(), 2u);

    field->SetText("bc");
    EXPECT_EQ(changes.size(), 4u) << "setting the same text is silent";
    field->RemoveAllListeners();
    field->SetText("new");
    EXPECT_EQ(changes.size(), 4u);
}

TEST_F(InputFieldTest, TypingStoppedByTheLimitSaysSoForAWhile) {
    Make(R"(,"characterLimit":4)");
    int reached = 0;
    field->onLimitReached.AddListener([&] { ++reached; });
    ASSERT_TRUE(input->Tap("Canvas/Field"));
    input->Type("abcd");
    EXPECT_EQ(reached, 0) << "reaching the limit exactly drops nothing";
    EXPECT_EQ(field->LimitNote(), nullptr);
    // The fifth character is dropped, and that drop, not the full field, raises the event and
    // brings up the note.
    input->Type("e");
    EXPECT_EQ(field->GetText(), "abcd");
    EXPECT_EQ(reached, 1);
    ASSERT_NE(field->LimitNote(), nullptr);
    EXPECT_EQ(field->LimitNote()->text, "4/4");
    EXPECT_TRUE(field->LimitNote()->GetNode()->ActiveInHierarchy());
    // The note object stays after its time is up; only its node is switched off, so it can still
    // be read here.
    h.StepSeconds(InputField::LIMIT_NOTE_SECONDS + 0.1);
    EXPECT_FALSE(field->LimitNote()->GetNode()->ActiveInHierarchy()) << "the note goes away";
}

TEST_F(InputFieldTest, LongTextStaysOnOneLineAtItsSize) {
    Make("");
    ASSERT_TRUE(input->Tap("Canvas/Field"));
    // To fit the 700-unit field, 60 letters could be at most about 11.7 units wide each; at font
    // size 40 a "w" is wider.
    input->Type(std::string(60, 'w'));
    h.StepFrame();
    Text* text = h.Find("Canvas/Field/Text")->GetComponent<Text>();
    EXPECT_EQ(text->LineCount(), 1);
    EXPECT_FLOAT_EQ(text->Layout().fontScale, 1.f) << "the field slides; its text never shrinks";
    EXPECT_FALSE(text->Layout().ellipsized);
}

} // namespace
