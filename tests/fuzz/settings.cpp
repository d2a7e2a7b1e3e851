// Settings read-back: a value stored under any key reads back the same after the store is
// opened again, and the typed reads of any text never fail.
#include "platform/SqliteSettings.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz-settings-" + std::to_string(::getpid()) + ".db");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string key = split == std::string::npos ? input : input.substr(0, split);
    const std::string value = split == std::string::npos ? std::string() : input.substr(split + 1);
    {
        auto settings = engine::SqliteSettings::Open(file);
        if (!settings) std::abort();
        settings->SetString(key, value);
        (void)settings->GetInt(key, 7);
        (void)settings->GetFloat(key, 7.f);
    }
    auto reopened = engine::SqliteSettings::Open(file);
    if (!reopened || reopened->GetString(key, "\x01") != value) std::abort();
    reopened->DeleteAll();
    return 0;
}
