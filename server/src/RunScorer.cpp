#include "RunScorer.h"

#include "FieldReader.h"

#include <algorithm>
#include <cmath>

namespace train {

namespace {

int64_t IntField(const Json& record, const char* name, int64_t fallback) {
    auto it = record.find(name);
    if (it == record.end()) return fallback;
    if (it->is_string()) {
        // Some games write numbers as text; a text that does not parse counts as absent.
        const std::string& text = it->get_ref<const std::string&>();
        char* end = nullptr;
        long long value = std::strtoll(text.c_str(), &end, 10);
        return end && *end == '\0' && !text.empty() ? value : fallback;
    }
    return JsonInteger(*it).value_or(fallback);
}

}  // namespace

RunScore RunScorer::Score(const Json& history, double referenceMs, bool countLevels,
                          const std::vector<std::string>& blockNames) {
    RunScore result;
    if (!history.is_array()) return result;
    double timeSum = 0;
    int timed = 0;
    for (const auto& record : history) {
        if (!record.is_object()) continue;
        if (!blockNames.empty()) {
            auto name = record.find("param_1");
            if (name == record.end() || !name->is_string() ||
                std::find(blockNames.begin(), blockNames.end(), name->get_ref<const std::string&>()) == blockNames.end()) {
                continue;
            }
        }
        if (IntField(record, "count", 0) == -1) continue;  // saved at the run's end, never answered
        ++result.judged;
        if (countLevels) result.level = std::max<int>(result.level, static_cast<int>(std::clamp<int64_t>(IntField(record, "level", 0), 0, 1000)));
        auto success = record.find("success");
        if (success == record.end() || !success->is_boolean() || !success->get<bool>()) continue;
        ++result.right;
        int64_t ms = IntField(record, "average_ms", 0);
        if (ms <= 0) ms = IntField(record, "reaction_ms", 0);
        if (ms > 0) {
            timeSum += static_cast<double>(ms);
            ++timed;
        }
    }
    if (result.judged > 0) result.accuracy = static_cast<double>(result.right) / result.judged;
    if (timed > 0 && referenceMs > 0) result.speed = std::clamp(referenceMs / (timeSum / timed), 0.5, 2.0);
    result.score = std::round(10.0 * result.right * result.accuracy * result.speed * (1.0 + 0.2 * result.level));
    return result;
}

}  // namespace train
