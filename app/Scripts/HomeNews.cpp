#include "Scripts/HomePanel.h"

#include "Scripts/Define.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "gfx/Utf8.h"

// The news shown on the home screen: the first news after "enter", and how their texts unescape.

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The UTF-16 unit of "\uXXXX" starting at `at`, or -1.
int EscapedUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// [SECTION] texts

std::string HomePanel::UnescapeNews(std::string_view text) {
    std::string lines(text);
    ReplaceAll(lines, "\\r\\n", "\n");
    ReplaceAll(lines, "\\n", "\n");
    std::string out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size();) {
        const int unit = EscapedUnit(lines, i);
        if (unit < 0) {
            out += lines[i++];
            continue;
        }
        i += 6;
        char32_t cp = char32_t(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate joins the low one that follows; alone it has no character.
            const int low = EscapedUnit(lines, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                i += 6;
            } else {
                cp = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = 0xFFFD;
        }
        engine::Utf8::Append(out, cp);
    }
    return out;
}

void HomePanel::LoadFirstNews() {
    LoadingPanel::Show();
    engine::JsonValue body = engine::JsonValue::object();
    body["type"] = 1;
    Restful::Instance()->RequestAsync(Define::API_News, std::move(body), [](engine::JsonValue result) {
        LoadingPanel::Close();
        Hand().isFirstNewsLoad = true;
        if (Restful::IsRefused(result)) {
            MessagePanel::ShowMessage(Restful::RefusalMessage(result));
            return;
        }
        auto news = result.find("news");
        if (news == result.end() || !news->is_array()) return;
        for (const engine::JsonValue& item : *news) {
            if (!item.is_object()) continue;
            auto content = item.find("content");
            if (content != item.end() && content->is_string())
                MessagePanel::ShowMessage(UnescapeNews(content->get<std::string>()));
        }
    });
}
