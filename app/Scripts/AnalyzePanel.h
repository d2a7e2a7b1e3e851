#pragma once
// The analysis tab of the home screen: the user's six abilities and the age norm as two radar
// charts, an estimated age per ability, a subtitle with the account and a slogan; fetched with
// "analyze" on the first press of the tab after the home screen opened.
//
//   analyze->Open();   // the analysis tab's button, after the click sound and the tab switch
//
// The tab is open when ("enable_analyze" is not 0 or UserInfo.analyze is 1) and UserInfo.analyze
// is not 2. An ability whose value is 0 is locked (a lock sign instead of its name).
//
// Elements below this node: "Panel/Image_Chart/Radar/RadarMap_1" and "RadarMap_2",
// "Panel/Image_Chart/Text_Value<1..6>" (ability labels), "Panel/Image_Ages/Panel_Age<1..6>/Text_Age",
// "Panel/Text_Title_Sub", "Text_Slogan". Main thread only.
#include "core/Component.h"
#include "core/Json.h"
#include "core/Node.h"

#include <array>
#include <memory>
#include <string>

class RadarMap;

class AnalyzePanel : public engine::Component {
    ENGINE_COMPONENT(AnalyzePanel)
public:
    static constexpr int AXES = 6;

    AnalyzePanel();

    /// Whether the tab is open for the signed-in user.
    static bool IsOpen();
    /// The texts of a locked ability label (axis 0..5) and of a locked or known age.
    static std::string LockedValueText(int axis);
    static std::string LockedAgeText();
    static std::string AgeText(double age);

    /// The tab's press: locked labels and a message when closed, else the first press asks.
    void Open();
    void OnAnalyzeAnswer(const engine::JsonValue& result);

    /// An answer has been shown since the home screen opened.
    bool isAnalyzeInit = false;
    std::array<RadarMap*, 2> radarMaps{};
    std::array<engine::NodeRef, AXES> infoRadarTexts;
    std::array<engine::NodeRef, AXES> infoAgeValueTexts;

    void OnCreate() override;
    void OnDestroy() override;

private:
    void FindElements();
    void LockAllLabels();

    bool found_ = false;
    bool loading_ = false;
    std::shared_ptr<AnalyzePanel*> self_;
};
