#pragma once
// The running engine's audio backend: the SDL mixer in windowed runs, the null backend in
// headless runs (or when no audio device opens). Tests may install their own.
// Main thread only.
#include "audio/AudioBackend.h"

#include <memory>

namespace engine {

class Engine;
class NullAudioBackend;

class AudioSystem {
public:
    explicit AudioSystem(Engine& engine);
    ~AudioSystem();

    /// The running engine's audio (made on first use); nullptr without an engine.
    static AudioSystem* Get();
    static std::shared_ptr<AudioSystem> Shared();

    AudioBackend& Backend();
    /// Replaces the backend (every voice of the old one stops).
    void SetBackend(std::unique_ptr<AudioBackend> backend);
    /// The backend when it is the null one (tests read what was played), else nullptr.
    NullAudioBackend* Null();

private:
    Engine& engine_;
    std::unique_ptr<AudioBackend> backend_;
};

} // namespace engine
