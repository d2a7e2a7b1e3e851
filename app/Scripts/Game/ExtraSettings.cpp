#include "Scripts/Game/ExtraSettings.h"

#include "core/Log.h"

#include <cmath>

ExtraSettings::ExtraSettings(engine::JsonValue extra, std::string owner)
    : extra_(extra.is_object() ? std::move(extra) : engine::JsonValue::object()), owner_(std::move(owner)) {}

ExtraSettings ExtraSettings::Of(const GameData& data) {
    return ExtraSettings(data.Extra(), "Game_" + std::to_string(data.index + 1));
}

const engine::JsonValue* ExtraSettings::Find(std::string_view key) const {
    auto it = extra_.find(key);
    return it == extra_.end() || it->is_null() ? nullptr : &*it;
}

bool ExtraSettings::Has(std::string_view key) const { return Find(key) != nullptr; }

bool ExtraSettings::IsFiniteNumber(const engine::JsonValue& value) {
    return value.is_number() && std::isfinite(value.get<double>());
}

void ExtraSettings::Unusable(std::string_view key, const engine::JsonValue& value, std::string_view expected) const {
    engine::Log::Warning("[" + owner_ + "] \"extra\" setting \"" + std::string(key) + "\" is not " +
                         std::string(expected) + ": " + value.dump() + "; the default applies");
}

float ExtraSettings::PositiveNumber(std::string_view key, float fallback) const {
    const engine::JsonValue* value = Find(key);
    if (!value) return fallback;
    if (IsFiniteNumber(*value) && value->get<double>() > 0) return float(value->get<double>());
    Unusable(key, *value, "a number above 0");
    return fallback;
}

float ExtraSettings::Number(std::string_view key, float fallback) const {
    const engine::JsonValue* value = Find(key);
    if (!value) return fallback;
    if (IsFiniteNumber(*value)) return float(value->get<double>());
    Unusable(key, *value, "a number");
    return fallback;
}

std::vector<float> ExtraSettings::Numbers(std::string_view key) const {
    std::vector<float> out;
    const engine::JsonValue* value = Find(key);
    if (!value) return out;
    if (!value->is_array()) {
        Unusable(key, *value, "a list of numbers");
        return out;
    }
    for (const engine::JsonValue& item : *value) {
        if (IsFiniteNumber(item)) {
            out.push_back(float(item.get<double>()));
            continue;
        }
        Unusable(std::string(key) + "[" + std::to_string(out.size()) + "]", item, "a number");
        out.push_back(0.f);
    }
    return out;
}

std::string ExtraSettings::String(std::string_view key, std::string_view fallback) const {
    const engine::JsonValue* value = Find(key);
    if (!value) return std::string(fallback);
    if (value->is_string()) return value->get<std::string>();
    Unusable(key, *value, "a text");
    return std::string(fallback);
}

engine::JsonValue ExtraSettings::Object(std::string_view key) const {
    const engine::JsonValue* value = Find(key);
    if (!value) return engine::JsonValue::object();
    if (value->is_object()) return *value;
    Unusable(key, *value, "an object");
    return engine::JsonValue::object();
}
