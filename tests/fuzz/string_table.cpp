// The string table (XML) and the localization files (JSON) as the app loads them.
#include "Scripts/Utils/Lang.h"
#include "core/Json.h"
#include "core/Log.h"
#include "testing/Harness.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lang is a manager of the running engine.
    static engine::Harness harness{{.echoLog = false}};
    const std::string text(reinterpret_cast<const char*>(data), size);
    Lang* lang = Lang::Instance();
    for (const char* language : {"Chinese", "English"}) {
        if (lang->setLanguage(text, language)) (void)Lang::getString("timeout");
    }
    if (auto json = engine::ParseJson(text)) (void)json->dump();
    return 0;
}
