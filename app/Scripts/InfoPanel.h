#pragma once
// The profile screen "Info" (birth year and education), loaded on top of the home screen.
// For now it holds the hand-over from the home screen's profile check; the screen itself comes
// with its own component.
#include "core/Json.h"

class InfoPanel {
  public:
    /// The profile handed over before "Info" is loaded: {"birth": year as text, "education": code}.
    inline static engine::JsonValue infoJSON = engine::JsonValue::object();
};
