#pragma once
// SDL events of the window run, handed to the modules that consume them (input, text entry).
// The runner polls SDL once per frame, before the frame's stages, and calls Dispatch for each
// event in arrival order. Main thread only.
#include <functional>

union SDL_Event;

namespace engine {

class EventPump {
public:
    using Handler = std::function<void(const SDL_Event&)>;
    /// Adds a handler called for every event; returns a token for RemoveEventHandler.
    static int AddEventHandler(Handler handler);
    static void RemoveEventHandler(int token);
    /// Calls every handler with `event`, in the order they were added. An exception escaping a
    /// handler is logged as a failure and the other handlers still run.
    static void Dispatch(const SDL_Event& event);
};

} // namespace engine
