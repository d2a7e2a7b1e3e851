#include "Json.h"

#include <simdjson.h>

#include <algorithm>
#include <unordered_map>

namespace train {

namespace {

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
        if (stack_.size() >= MAX_JSON_DEPTH) return false;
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
        if (stack_.size() >= MAX_JSON_DEPTH) return false;
        stack_.push_back(Put(Json::array()));
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    template <class Error> bool parse_error(std::size_t, const std::string&, const Error&) { return false; }

private:
    template <class Value> Json* Put(Value&& value) {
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

/// The reference reader behind ParseJson.
Json ParseJsonSlowly(std::string_view text) {
    Json root;
    JsonTreeBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return Json(Json::value_t::discarded);
    return root;
}

/// Objects up to this size find a repeated key by scanning; larger ones keep an index so a
/// hostile body with many keys costs linear time.
constexpr size_t SCANNED_OBJECT_SIZE = 16;

Json Convert(simdjson::dom::element element);

Json ConvertObject(simdjson::dom::object object, std::string_view leaveOut = {}) {
    Json result = Json::object();
    auto& members = *result.get_ptr<Json::object_t*>();
    const size_t size = object.size();
    members.reserve(size);
    if (size <= SCANNED_OBJECT_SIZE) {
        // A repeated key keeps its first place and takes the last value, as Json::parse does.
        for (auto field : object) {
            if (!leaveOut.empty() && field.key == leaveOut) continue;
            auto same = std::find_if(members.begin(), members.end(),
                                     [&](const auto& member) { return member.first == field.key; });
            if (same == members.end()) {
                members.emplace_back(std::string(field.key), Convert(field.value));
            } else {
                same->second = Convert(field.value);
            }
        }
        return result;
    }
    std::unordered_map<std::string_view, size_t> places;
    places.reserve(size);
    for (auto field : object) {
        if (!leaveOut.empty() && field.key == leaveOut) continue;
        auto [place, added] = places.try_emplace(field.key, members.size());
        if (added) {
            members.emplace_back(std::string(field.key), Convert(field.value));
        } else {
            (members.begin() + static_cast<std::ptrdiff_t>(place->second))->second = Convert(field.value);
        }
    }
    return result;
}

Json Convert(simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::OBJECT: return ConvertObject(element.get_object().value_unsafe());
        case element_type::ARRAY: {
            Json result = Json::array();
            auto& items = *result.get_ptr<Json::array_t*>();
            auto array = element.get_array().value_unsafe();
            items.reserve(array.size());
            for (auto item : array) items.push_back(Convert(item));
            return result;
        }
        case element_type::INT64: {
            // Json::parse keeps non-negative integers unsigned; the tree must match it.
            const int64_t value = element.get_int64().value_unsafe();
            if (value >= 0) return Json(static_cast<Json::number_unsigned_t>(value));
            return Json(static_cast<Json::number_integer_t>(value));
        }
        case element_type::UINT64:
            return Json(static_cast<Json::number_unsigned_t>(element.get_uint64().value_unsafe()));
        case element_type::DOUBLE: return Json(element.get_double().value_unsafe());
        case element_type::STRING: return Json(std::string(element.get_string().value_unsafe()));
        case element_type::BOOL: return Json(element.get_bool().value_unsafe());
        case element_type::NULL_VALUE: return Json(nullptr);
    }
    return Json(nullptr);
}

} // namespace

simdjson::dom::parser& FastJsonParser() {
    // One parser per thread keeps its buffers between requests; deeper nesting than ours is a
    // depth error there.
    thread_local simdjson::dom::parser parser = []() {
        simdjson::dom::parser made;
        [[maybe_unused]] const auto allocated = made.allocate(64 * 1024, MAX_JSON_DEPTH);
        return made;
    }();
    return parser;
}

Json ParseJson(std::string_view text, std::string_view leaveOut) {
    simdjson::dom::parser& parser = FastJsonParser();
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) {
        // Integers beyond 64 bits, a byte-order mark...: the reference reader decides (it
        // refuses nesting deeper than MAX_JSON_DEPTH too, before building anything that deep).
        Json tree = ParseJsonSlowly(text);
        if (!leaveOut.empty() && tree.is_object()) tree.erase(std::string(leaveOut));
        return tree;
    }
    if (leaveOut.empty() || root.type() != simdjson::dom::element_type::OBJECT) return Convert(root);
    return ConvertObject(root.get_object().value_unsafe(), leaveOut);
}

} // namespace train
