#pragma once
// One stored setting: the type it was written with and its value.
#include <string>
#include <variant>

namespace engine {

using SettingValue = std::variant<std::string, int, float>;

} // namespace engine
