#include "AccessLog.h"

#include "ServerLog.h"

#include <cstdio>

namespace train {

namespace {

// Printable ASCII stays; anything else becomes %XX, so one request is always one plain line.
void AppendEscaped(std::string& out, std::string_view text, std::size_t limit) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == limit) {
            out += "...";
            return;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c > 0x20 && c < 0x7F) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        }
    }
}

} // namespace

std::string AccessLog::Line(std::string_view method, std::string_view target, unsigned status,
                            std::chrono::steady_clock::duration elapsed) {
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    std::string line;
    line.reserve(method.size() + path.size() + 24);
    AppendEscaped(line, method.empty() ? "-" : method, 16);
    line.push_back(' ');
    AppendEscaped(line, path.empty() ? "-" : path, MAX_PATH);
    char tail[48];
    std::snprintf(tail, sizeof tail, " %u %.1fms", status, std::chrono::duration<double, std::milli>(elapsed).count());
    line += tail;
    return line;
}

void AccessLog::Write(std::string_view method, std::string_view target, unsigned status,
                      std::chrono::steady_clock::duration elapsed) {
    ServerLog::Info(Line(method, target, status, elapsed));
}

} // namespace train
