#pragma once
// A sound: its encoded bytes (OGG or WAV) and facts (length, samples, frequency). Shared by the
// players that play it; the audio backend decodes it on first play.
#include "audio/AudioFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip {
public:
    /// The sound asset at `path` ("Sounds/click"); nullptr (logged) when missing or not a sound.
    static std::shared_ptr<AudioClip> Load(std::string_view path);
    /// A clip from bytes (a download); nullptr (logged with `name`) when they are not a sound.
    static std::shared_ptr<AudioClip> FromBytes(std::vector<unsigned char> bytes, std::string name);

    const std::string& Name() const { return name_; }
    /// Seconds.
    float Length() const { return float(format_.LengthSeconds()); }
    std::int64_t Samples() const { return format_.samples; }
    int Frequency() const { return format_.frequency; }
    int Channels() const { return format_.channels; }
    const AudioFormat& Format() const { return format_; }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    /// Never reused within a process.
    std::uint64_t Id() const { return id_; }

    AudioClip(std::vector<unsigned char> bytes, std::string name, AudioFormat format);

private:
    std::vector<unsigned char> bytes_;
    std::string name_;
    AudioFormat format_;
    std::uint64_t id_;
};

} // namespace engine
