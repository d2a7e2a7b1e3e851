// Download names: whatever address the catalogue names, the file it is stored as stays inside
// the download folder.
#include "Scripts/Utils/Utils.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> name = Utils::DownloadFileName(url);
    if (!name) return 0;
    if (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
        name->find('\\') != std::string::npos) {
        std::abort();
    }
    (void)Utils::ImageSettingKey(*name);
    return 0;
}
