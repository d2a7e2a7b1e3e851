#include "FieldReader.h"

#include <cmath>

namespace train {

std::optional<int64_t> JsonInteger(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

const Json* FieldReader::Find(const char* name) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(name);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool FieldReader::Has(const char* name) const { return Find(name) != nullptr; }

std::optional<int64_t> FieldReader::Int(const char* name, int64_t min, int64_t max, std::optional<int64_t> fallback) {
    const Json* field = Find(name);
    if (!field) {
        if (!fallback) Fail(name);
        return fallback;
    }
    auto value = JsonInteger(*field);
    if (!value || *value < min || *value > max) {
        Fail(name);
        return std::nullopt;
    }
    return value;
}

std::optional<double> FieldReader::Number(const char* name, double min, double max, std::optional<double> fallback) {
    const Json* field = Find(name);
    if (!field) {
        if (!fallback) Fail(name);
        return fallback;
    }
    if (!field->is_number()) {
        Fail(name);
        return std::nullopt;
    }
    double value = field->get<double>();
    if (!std::isfinite(value) || value < min || value > max) {
        Fail(name);
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> FieldReader::String(const char* name, size_t maxBytes, std::optional<std::string> fallback) {
    const Json* field = Find(name);
    if (!field) {
        if (!fallback) Fail(name);
        return fallback;
    }
    if (!field->is_string() || field->get_ref<const std::string&>().size() > maxBytes) {
        Fail(name);
        return std::nullopt;
    }
    return field->get<std::string>();
}

const Json* FieldReader::Array(const char* name, bool required) {
    const Json* field = Find(name);
    if (!field) {
        if (required) Fail(name);
        return nullptr;
    }
    if (!field->is_array()) {
        Fail(name);
        return nullptr;
    }
    return field;
}

} // namespace train
