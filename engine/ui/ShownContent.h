#pragma once
// What the screens show at a moment: every text and picture of an enabled graphic whose node is
// active, in the loaded scenes. For checks over the screens (the words a language shows, the
// pictures it uses); one line per element: "text\t<node path>\t<text>" or
// "picture\t<node path>\t<sprite name>", line breaks and tabs in texts written as \n and \t.
#include <string>

namespace engine {

class SceneManager;

class ShownContent {
public:
    static std::string Describe(const SceneManager& scenes);
};

} // namespace engine
