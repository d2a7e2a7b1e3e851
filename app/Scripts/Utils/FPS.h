#pragma once
// A frame-rate counter with an overlay label "FPS: <rate>" at the top left. It counts frames and,
// each time more than _UpdateInterval seconds of real time have passed, turns the count into a
// rate. One instance per engine: a second one switches itself off. Main thread only.
#include "core/Component.h"
#include "ui/Overlay.h"

#include <string>

class FPS : public engine::Component, public engine::OverlayClient {
    ENGINE_COMPONENT(FPS)
public:
    /// Seconds of real time between two measurements.
    float _UpdateInterval = 0.1f;
    /// Real time of the last measurement.
    float _LastInterval = 0;
    int _Frames = 0;
    /// Frames per second of the last measurement.
    float _FPS = 0;

    /// Restarts the measurement.
    void Init();
    /// "FPS: " followed by the rate.
    std::string Label() const;
    /// The instance in use, or nullptr.
    static FPS* Current();

    void Configure(const engine::JsonValue& props) override;
    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;
    void OnOverlay(engine::Overlay& overlay) override;
};
