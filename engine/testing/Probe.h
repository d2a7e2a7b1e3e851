#pragma once
// A component for tests that records every hook it receives into one shared event list, as
// "<Hook>:<label>" (label = the "label" property, else the node's name). Setting "throwIn" to a
// hook name makes that hook throw, for exception-containment tests. Registered as "Probe"; it lives
// in a static library, so a test that names it only in scene files still references Probe (for
// example Probe::Events()) to keep it linked.
#include "core/Component.h"

#include <string>
#include <vector>

namespace engine {

class Probe : public Component {
    ENGINE_COMPONENT(Probe)
public:
    std::string label;
    std::string throwIn;
    int updates = 0;

    void Configure(const JsonValue& props) override;
    void OnCreate() override { Record("OnCreate"); }
    void OnStart() override { Record("OnStart"); }
    void OnEnable() override { Record("OnEnable"); }
    void OnDisable() override { Record("OnDisable"); }
    void Update() override;
    void LateUpdate() override { Record("LateUpdate"); }
    void OnDestroy() override { Record("OnDestroy"); }
    void OnPause(bool paused) override { Record(paused ? "OnPause(true)" : "OnPause(false)"); }

    /// The shared list; tests clear it between steps.
    static std::vector<std::string>& Events();
    /// Events that start with `hook` + ":" in order, as labels.
    static std::vector<std::string> LabelsOf(const std::string& hook);
    /// When false (default), Update and LateUpdate are counted but not recorded.
    static bool& RecordFrames();

private:
    void Record(const char* hook);
};

} // namespace engine
