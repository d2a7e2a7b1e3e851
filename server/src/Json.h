#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace train {

/// JSON with insertion-ordered objects, as every request, answer and catalogue file uses.
using Json = nlohmann::ordered_json;

namespace detail {

/// Builds the same tree as Json::parse (a repeated key keeps its place and takes the last
/// value), but gives every object room for 16 members up front: the ordered objects are
/// vectors of pairs with a const key, which copy every member each time they grow.
class JsonTreeBuilder {
public:
    explicit JsonTreeBuilder(Json& root) : root_(root) {}

    bool null() { return Put(nullptr) != nullptr; }
    bool boolean(bool v) { return Put(v) != nullptr; }
    bool number_integer(Json::number_integer_t v) { return Put(v) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t v) { return Put(v) != nullptr; }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return Put(v) != nullptr; }
    bool string(Json::string_t& v) { return Put(std::move(v)) != nullptr; }
    bool binary(Json::binary_t& v) { return Put(Json::binary(std::move(v))) != nullptr; }
    bool start_object(std::size_t) {
        Json* object = Put(Json::object());
        object->get_ptr<Json::object_t*>()->reserve(16);
        stack_.push_back(object);
        return true;
    }
    bool key(Json::string_t& name) {
        member_ = &(*stack_.back())[name];
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        stack_.push_back(Put(Json::array()));
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    template <class Error>
    bool parse_error(std::size_t, const std::string&, const Error&) {
        return false;
    }

private:
    template <class Value>
    Json* Put(Value&& value) {
        if (stack_.empty()) {
            root_ = Json(std::forward<Value>(value));
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.get_ptr<Json::array_t*>()->emplace_back(std::forward<Value>(value));
            return &parent.get_ptr<Json::array_t*>()->back();
        }
        *member_ = Json(std::forward<Value>(value));
        return member_;
    }

    Json& root_;
    std::vector<Json*> stack_;
    Json* member_ = nullptr;
};

}  // namespace detail

/// Parses without throwing; a text that is not JSON gives a discarded value (`is_discarded()`).
/// Builds the same tree as Json::parse: a fast validating parser does the reading, and a text
/// it refuses goes to nlohmann's parser, which has the last word. A member of the top-level
/// object named `leaveOut` is checked like the rest but not put in the tree (for a caller that
/// reads it from the text itself).
Json ParseJson(std::string_view text, std::string_view leaveOut = {});

namespace detail {

/// The reference reader behind ParseJson.
inline Json ParseJsonSlowly(std::string_view text) {
    Json root;
    JsonTreeBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return Json(Json::value_t::discarded);
    return root;
}

}  // namespace detail

/// Compact print that never throws: invalid UTF-8 in a string is replaced, not fatal.
inline std::string DumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace train
