#include "ApiContext.h"

#include <chrono>
#include <ctime>

namespace train {

int64_t ApiContext::Now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int ApiContext::CurrentYear() const {
    std::time_t now = static_cast<std::time_t>(Now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

} // namespace train
