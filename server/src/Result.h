#pragma once

#include <optional>
#include <string>
#include <utility>

namespace train {

/// A value or the sentence that says why there is none. I/O, database and parsing calls return
/// this instead of throwing, so no failure crosses a module boundary as an exception.
template <class T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result Failure(std::string error) { return Result(std::nullopt, std::move(error)); }

    bool IsOk() const { return value_.has_value(); }
    explicit operator bool() const { return IsOk(); }
    T& Value() { return *value_; }
    const T& Value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    const std::string& Error() const { return error_; }

private:
    Result(std::nullopt_t, std::string error) : error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

/// Success or the sentence that says what failed.
class Status {
public:
    Status() = default;
    static Status Failure(std::string error) {
        Status s;
        s.failed_ = true;
        s.error_ = std::move(error);
        return s;
    }
    template <class T> static Status From(const Result<T>& result) {
        return result ? Status() : Failure(result.Error());
    }

    bool IsOk() const { return !failed_; }
    explicit operator bool() const { return IsOk(); }
    const std::string& Error() const { return error_; }

private:
    bool failed_ = false;
    std::string error_;
};

} // namespace train
