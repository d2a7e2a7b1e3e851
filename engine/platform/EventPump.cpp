#include "platform/EventPump.h"

#include "core/Log.h"

#include <SDL2/SDL_events.h>

#include <utility>
#include <vector>

namespace engine {
namespace {
struct Entry {
    int token;
    EventPump::Handler handler;
};
std::vector<Entry>& Handlers() {
    static std::vector<Entry> handlers;
    return handlers;
}
int nextToken = 1;
} // namespace

int EventPump::AddEventHandler(Handler handler) {
    Handlers().push_back({nextToken, std::move(handler)});
    return nextToken++;
}

void EventPump::RemoveEventHandler(int token) {
    auto& hs = Handlers();
    std::erase_if(hs, [token](const Entry& e) { return e.token == token; });
}

void EventPump::Dispatch(const SDL_Event& event) {
    // A snapshot, so a handler may add or remove handlers while being called.
    std::vector<Entry> snapshot = Handlers();
    for (auto& e : snapshot) Guard("event handler", [&] { e.handler(event); });
}

} // namespace engine
