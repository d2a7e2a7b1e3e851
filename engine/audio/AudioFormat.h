#pragma once
// Reads the facts of an encoded sound without decoding it: WAV (PCM or float) and Ogg (Vorbis or
// Opus). Enough to know a clip's length without an audio device.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace engine {

struct AudioFormat {
    enum class Container { Wav, Ogg } container = Container::Wav;
    int frequency = 0; ///< samples per second per channel
    int channels = 0;
    std::int64_t samples = 0; ///< per channel

    double LengthSeconds() const { return frequency > 0 ? double(samples) / frequency : 0; }

    /// Facts of `bytes`; nullopt with `error` set when they are not a sound this reads.
    static std::optional<AudioFormat> Read(std::span<const unsigned char> bytes, std::string* error = nullptr);
};

} // namespace engine
