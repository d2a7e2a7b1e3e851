#include "platform/Settings.h"

#include "platform/MemorySettings.h"
#include "platform/ServiceSlot.h"
#include "platform/SqliteSettings.h"

namespace engine {
namespace {

ServiceSlot<Settings>& Slot() {
    static ServiceSlot<Settings> slot(
        [](const std::filesystem::path& dir, std::string* problem) -> std::shared_ptr<Settings> {
            std::string error;
            if (auto created = Files::CreateDir(dir); !created) error = created.error;
            else if (auto settings = SqliteSettings::Open(dir / "settings.db", &error)) return settings;
            *problem = "Settings are kept in memory only: " + error;
            return std::make_shared<MemorySettings>();
        });
    return slot;
}

} // namespace

Settings& Settings::Current() { return *Slot().Get(); }
void Settings::SetCurrent(std::shared_ptr<Settings> replacement) { Slot().Set(std::move(replacement)); }
void Settings::ResetCurrent() { Slot().Reset(); }

} // namespace engine
