#pragma once
// Typed reads of a catalogue record's "extra" settings, the per-game data of a mini-game.
//
//   const ExtraSettings extra = ExtraSettings::Of(controller->currentGameData);
//   startPos = extra.PositiveNumber("start_pos", startPos);
//
// An absent key gives the default without a word; a value that is present but unusable gives
// the default and one warning naming the game, the key and the value. Numbers are finite.
#include "Scripts/Game/GameData.h"
#include "core/Json.h"

#include <string>
#include <string_view>
#include <vector>

class ExtraSettings {
public:
    /// `extra` is the settings object (anything else reads as empty); `owner` names the game in
    /// the log ("Game_4").
    ExtraSettings(engine::JsonValue extra, std::string owner);
    /// The settings of `data`, logged as "Game_<index + 1>".
    static ExtraSettings Of(const GameData& data);

    bool Has(std::string_view key) const;
    /// A number above 0.
    float PositiveNumber(std::string_view key, float fallback) const;
    /// A number of any sign.
    float Number(std::string_view key, float fallback) const;
    /// A list of numbers; an entry that is not one reads as 0 (and is logged), so callers that
    /// skip values of 0 or less keep the others' positions. Empty when absent or not a list.
    std::vector<float> Numbers(std::string_view key) const;
    std::string String(std::string_view key, std::string_view fallback) const;
    /// An object; an empty object when absent or not one.
    engine::JsonValue Object(std::string_view key) const;

    const engine::JsonValue& Json() const { return extra_; }

private:
    const engine::JsonValue* Find(std::string_view key) const;
    void Unusable(std::string_view key, const engine::JsonValue& value, std::string_view expected) const;
    static bool IsFiniteNumber(const engine::JsonValue& value);

    engine::JsonValue extra_;
    std::string owner_;
};
