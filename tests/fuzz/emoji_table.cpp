// The emoji atlas table as the app parses it.
#include "Scripts/Utils/EmojiUtils.h"

#include "core/Log.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::SetEcho(false), true);
    (void)quiet;
    (void)EmojiUtils::ParseTable(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
