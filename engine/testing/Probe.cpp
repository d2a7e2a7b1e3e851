/*
 * Records component hooks as text in a list shared by all probes, and throws from a chosen hook on
 * request. The hooks go through Record, and tests read the result with Events or LabelsOf.
 */
#include "testing/Probe.h"

#include <stdexcept>

namespace engine {

ENGINE_REGISTER_COMPONENT(Probe)

std::vector<std::string>& Probe::Events() {
    static std::vector<std::string> events;
    return events;
}

bool& Probe::RecordFrames() {
    static bool record = false;
    return record;
}

std::vector<std::string> Probe::LabelsOf(const std::string& hook) {
    std::vector<std::string> out;
    // The colon ends the hook name, so "OnPause" does not match "OnPause(true):x"; ask for
    // "OnPause(true)".
    std::string prefix = hook + ":";
    for (auto& e : Events())
        if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
}

void Probe::Configure(const JsonValue& props) {
    label = JsonString(props, "label", label);
    throwIn = JsonString(props, "throwIn", throwIn);
}

void Probe::Update() {
    ++updates;
    Record("Update");
}

void Probe::Record(const char* hook) {
    std::string h(hook);
    bool frameHook = h == "Update" || h == "LateUpdate";
    if (!frameHook || RecordFrames())
        Events().push_back(h + ":" + (label.empty() && GetNode() ? GetNode()->Name() : label));
    // Thrown after recording, so the event is kept. Matching by prefix lets "OnPause" cover both
    // of its forms.
    if (!throwIn.empty() && h.rfind(throwIn, 0) == 0) throw std::runtime_error("probe threw in " + h);
}

} // namespace engine
