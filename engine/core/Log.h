#pragma once
// Process-wide log with kinds and a subscription, and the guard that contains exceptions.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogKind { Error, Assert, Warning, Log, Exception };

using LogHandler = std::function<void(const std::string& text, const std::string& stack, LogKind kind)>;

namespace Log {
/// Errors, assertions and failures carry a stack trace; warnings and information do not.
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Assertion(std::string_view text);
/// A failure: an exception that escaped a callback. `stack` is its trace or description.
void Failure(std::string_view text, std::string_view stack = {});
void Write(LogKind kind, std::string_view text, std::string_view stack = {});

/// Subscribes to every message logged on the main thread. Returns a token for Unsubscribe.
/// Messages from other threads go to stderr only.
int Subscribe(LogHandler handler);
void Unsubscribe(int token);

/// Marks the calling thread as the main thread (the engine does this at start).
void SetMainThread();
bool IsMainThread();

/// Mutes stderr echo (tests that expect errors); subscribers still receive messages.
void SetEcho(bool echo);
} // namespace Log

/// Runs fn, catching any exception: logs it as a failure with `where` and a stack, returns false.
bool Guard(std::string_view where, const std::function<void()>& fn);

/// Stack trace of the calling point as text (best effort).
std::string StackTrace(int skip = 1);

/// Inside a catch block: "type: what()" of the exception being handled.
std::string DescribeCurrentException();
/// Inside a catch block: logs the exception being handled as a failure in `where`, with a stack.
void ReportCurrentException(std::string_view where);

#define ENGINE_ASSERT(cond)                                                                                            \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::engine::Log::Assertion(std::string("Assertion failed: ") + #cond + " at " + __FILE__ + ":" +             \
                                     std::to_string(__LINE__));                                                        \
    } while (0)

} // namespace engine
