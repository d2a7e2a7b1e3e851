// A request body as the server reads it: the JSON reader (with the history left out, as
// "statistic/create" does), the history reader straight from the text, the history check and
// the print of the parsed tree.
#include "HistoryCheck.h"
#include "Json.h"
#include "RunHistory.h"
#include "RunScorer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const train::Json body = train::ParseJson(text, "history");
    if (!body.is_discarded()) (void)train::DumpJson(body);
    const train::Json whole = train::ParseJson(text);
    // A body one reader takes, the other takes too.
    if (whole.is_discarded() != body.is_discarded()) std::abort();
    auto history = train::ReadHistory(text, 5000);
    if (history) {
        const int game = static_cast<int>(size % 26);
        if (train::HistoryCheck::Check(*history, game, size % 2 == 0, static_cast<double>(size))) {
            (void)train::RunScorer::Score(*history, 1500, true);
        }
    }
    return 0;
}
