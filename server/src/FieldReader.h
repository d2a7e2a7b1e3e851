#pragma once

#include "Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace train {

/// Reads typed fields of a request object and remembers the first field at fault, so an
/// endpoint reads all its fields and then answers one clear error. Never throws.
///
/// Integers accept JSON integers and integral floats (2.0); strings accept only strings.
class FieldReader {
public:
    explicit FieldReader(const Json& object) : object_(object) {}

    /// The field as an integer in [min, max]; absent gives `fallback` unless `fallback` is empty.
    std::optional<int64_t> Int(const char* name, int64_t min, int64_t max,
                               std::optional<int64_t> fallback = std::nullopt);
    std::optional<double> Number(const char* name, double min, double max,
                                 std::optional<double> fallback = std::nullopt);
    /// A string of at most `maxBytes` bytes.
    std::optional<std::string> String(const char* name, size_t maxBytes,
                                      std::optional<std::string> fallback = std::nullopt);
    /// An array (any element types); absent gives nullptr unless `required`.
    const Json* Array(const char* name, bool required);
    bool Has(const char* name) const;

    bool Failed() const { return !badField_.empty(); }
    /// The name of the first field that was missing, of the wrong type or out of range.
    const std::string& BadField() const { return badField_; }
    void Fail(const std::string& field) {
        if (badField_.empty()) badField_ = field;
    }

private:
    const Json* Find(const char* name) const;
    const Json& object_;
    std::string badField_;
};

/// Integer value of a JSON number (integral floats included), or nothing.
std::optional<int64_t> JsonInteger(const Json& value);

} // namespace train
