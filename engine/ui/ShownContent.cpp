#include "ui/ShownContent.h"

#include "core/Node.h"
#include "scene/SceneManager.h"
#include "ui/Image.h"
#include "gfx/Sprite.h"
#include "ui/Text.h"

namespace engine {
namespace {

std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') continue;
        else out.push_back(c);
    }
    return out;
}

bool Shown(const Component& c) {
    const Node* node = c.GetNode();
    return c.Enabled() && node && node->ActiveInHierarchy();
}

} // namespace

std::string ShownContent::Describe(const SceneManager& scenes) {
    std::string out;
    for (const Text* text : scenes.FindAll<Text>(false))
        if (Shown(*text) && !text->text.empty() && text->color.a > 0)
            out += "text\t" + text->GetNode()->Path() + "\t" + Escaped(text->text) + "\n";
    for (const Image* image : scenes.FindAll<Image>(false))
        if (Shown(*image) && image->sprite && !image->sprite->name.empty())
            out += "picture\t" + image->GetNode()->Path() + "\t" + image->sprite->name + "\n";
    return out;
}

} // namespace engine
