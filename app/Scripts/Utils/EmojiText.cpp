#include "Scripts/Utils/EmojiText.h"

#include "Scripts/Utils/EmojiUtils.h"
#include "Scripts/Utils/VisiableCallback.h"
#include "gfx/Utf8.h"
#include "ui/Text.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, engine::NodeRef> textDict;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

/// Removes the pending callback of the node behind `ref`, if any.
void DropCallback(const engine::NodeRef& ref) {
    engine::Node* node = ref.Get();
    if (!node) return;
    if (auto* callback = node->GetComponent<VisiableCallback>()) node->RemoveComponent(callback);
}

std::optional<unsigned> Hex(std::string_view digits) {
    unsigned value = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return std::nullopt;
        value = value * 16 + unsigned(d);
    }
    return value;
}

bool IsAsciiPunctuationOrBlank(char c) {
    return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60 && c != '_') ||
           (c >= 0x7B && c <= 0x7E);
}

} // namespace

std::string EmojiText::IdOf(const engine::Text& element, std::string_view text) {
    const engine::Node* node = element.GetNode();
    return std::to_string(node ? node->Id() : 0) + "-" + std::to_string(std::hash<std::string_view>{}(text));
}

void EmojiText::Emojify(engine::Text* self, std::string_view text) {
    if (!self || !self->GetNode()) return;
    engine::Node* node = self->GetNode();
    // Only the pictures of an earlier call go; other children of the element stay.
    for (std::size_t i = node->ChildCount(); i-- > 0;)
        if (engine::Node* child = node->Child(i); child->Name() == EmojiUtils::IMAGE_NAME) child->DestroyNow();

    if (text.empty()) {
        self->text.clear();
        return;
    }
    std::string unescaped = Unescape(text);
    self->text = unescaped;

    if (auto* old = node->GetComponent<VisiableCallback>()) node->RemoveComponent(old);
    auto* callback = node->AddComponent<VisiableCallback>();
    callback->ui = engine::NodeRef(node);
    callback->text = unescaped;

    const std::string id = IdOf(*self, unescaped);
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // An earlier, still pending text of this element is superseded by this one.
    std::erase_if(r.textDict,
                  [&](const auto& entry) { return entry.second == engine::NodeRef(node) && entry.first != id; });
    r.textDict.try_emplace(id, engine::NodeRef(node));
}

void EmojiText::Stop(const std::string& id) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.textDict.find(id);
    if (it == r.textDict.end()) return;
    engine::NodeRef ref = it->second;
    r.textDict.erase(it);
    DropCallback(ref);
}

void EmojiText::StopAll() {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    for (const auto& [id, ref] : r.textDict) DropCallback(ref);
    r.textDict.clear();
}

bool EmojiText::IsPending(const std::string& id) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    return r.textDict.contains(id);
}

std::string EmojiText::Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    unsigned highSurrogate = 0; // a \uD8xx waiting for its pair; 0 = none
    auto flushSurrogate = [&] {
        if (highSurrogate) engine::Utf8::Append(out, 0xFFFD);
        highSurrogate = 0;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            flushSurrogate();
            out += text[i++];
            continue;
        }
        const char e = text[i + 1];
        const std::size_t hexLength = e == 'u' ? 4 : e == 'x' ? 2 : 0;
        if (hexLength) {
            std::optional<unsigned> unit =
                i + 2 + hexLength <= text.size() ? Hex(text.substr(i + 2, hexLength)) : std::nullopt;
            if (!unit) {
                flushSurrogate();
                out += text.substr(i, 2);
                i += 2;
                continue;
            }
            i += 2 + hexLength;
            if (*unit >= 0xDC00 && *unit <= 0xDFFF && highSurrogate) {
                engine::Utf8::Append(out, 0x10000 + ((highSurrogate - 0xD800) << 10) + (*unit - 0xDC00));
                highSurrogate = 0;
            } else if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                flushSurrogate();
                highSurrogate = *unit;
            } else {
                flushSurrogate();
                engine::Utf8::Append(out, *unit >= 0xD800 && *unit <= 0xDFFF ? 0xFFFD : char32_t(*unit));
            }
            continue;
        }
        flushSurrogate();
        static constexpr std::string_view LETTERS = "nrtfvae";
        static constexpr std::string_view CONTROLS = "\n\r\t\f\v\a\x1b";
        if (auto k = LETTERS.find(e); k != std::string_view::npos) out += CONTROLS[k];
        else if (IsAsciiPunctuationOrBlank(e)) out += e;
        else out += text.substr(i, 2);
        i += 2;
    }
    flushSurrogate();
    return out;
}

void EmojiText::OnStart() {
    if (auto* text = GetNode()->GetComponent<engine::Text>()) Emojify(text, text->text);
}

ENGINE_REGISTER_COMPONENT(EmojiText)
