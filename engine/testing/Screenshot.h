#pragma once
// Screenshots of the current frame for tests and tools: the loaded scenes and the last overlay,
// drawn by a software renderer at the given size (the canvas fitted and letterboxed as in a
// window of that size). The engine's frame state is not advanced. Main thread only.
#include <filesystem>
#include <memory>

namespace engine {

class Engine;
class Texture;

/// The frame as pixels; nullptr when rendering failed (logged).
std::shared_ptr<Texture> CaptureFrame(Engine& engine, int width = 1080, int height = 1920);
/// Writes the frame as a PNG file (folders are created); false when that failed (logged).
bool SaveScreenshot(Engine& engine, const std::filesystem::path& file, int width = 1080, int height = 1920);

} // namespace engine
