#include "core/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

namespace engine {
namespace {

struct Subscriber {
    int token;
    std::shared_ptr<LogHandler> handler;
};

struct LogState {
    std::mutex mutex; // guards subscribers and stderr writes
    std::vector<Subscriber> subscribers;
    int nextToken = 1;
    std::atomic<bool> echo{true};
    std::thread::id mainThread = std::this_thread::get_id();
    int deliveryDepth = 0; // main thread only: a handler that logs must not recurse forever
};

LogState& State() {
    static LogState state;
    return state;
}

const char* KindLabel(LogKind kind) {
    switch (kind) {
        case LogKind::Error: return "Error";
        case LogKind::Assert: return "Assert";
        case LogKind::Warning: return "Warning";
        case LogKind::Log: return "Info";
        case LogKind::Exception: return "Failure";
    }
    return "?";
}

std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

} // namespace

namespace Log {

void Write(LogKind kind, std::string_view text, std::string_view stack) {
    LogState& st = State();
    bool main = IsMainThread();
    if (st.echo.load() || !main) {
        std::lock_guard lock(st.mutex);
        std::fprintf(stderr, "[%s] %.*s\n", KindLabel(kind), static_cast<int>(text.size()), text.data());
        if (!stack.empty() && (kind == LogKind::Exception || kind == LogKind::Assert))
            std::fprintf(stderr, "%.*s\n", static_cast<int>(stack.size()), stack.data());
    }
    if (!main || st.deliveryDepth > 2) return;

    std::vector<std::shared_ptr<LogHandler>> handlers;
    {
        std::lock_guard lock(st.mutex);
        for (auto& s : st.subscribers) handlers.push_back(s.handler);
    }
    if (handlers.empty()) return;
    std::string textCopy(text), stackCopy(stack);
    ++st.deliveryDepth;
    for (auto& h : handlers) {
        try {
            (*h)(textCopy, stackCopy, kind);
        } catch (const std::exception& e) {
            std::lock_guard lock(st.mutex);
            std::fprintf(stderr, "[Failure] log handler threw: %s\n", e.what());
        } catch (...) {
            std::lock_guard lock(st.mutex);
            std::fprintf(stderr, "[Failure] log handler threw\n");
        }
    }
    --st.deliveryDepth;
}

void Info(std::string_view text) { Write(LogKind::Log, text); }
void Warning(std::string_view text) { Write(LogKind::Warning, text); }
void Error(std::string_view text) { Write(LogKind::Error, text, StackTrace(2)); }
void Assertion(std::string_view text) { Write(LogKind::Assert, text, StackTrace(2)); }
void Failure(std::string_view text, std::string_view stack) { Write(LogKind::Exception, text, stack); }

int Subscribe(LogHandler handler) {
    LogState& st = State();
    std::lock_guard lock(st.mutex);
    int token = st.nextToken++;
    st.subscribers.push_back({token, std::make_shared<LogHandler>(std::move(handler))});
    return token;
}

void Unsubscribe(int token) {
    LogState& st = State();
    std::lock_guard lock(st.mutex);
    std::erase_if(st.subscribers, [token](const Subscriber& s) { return s.token == token; });
}

void SetMainThread() {
    LogState& st = State();
    std::lock_guard lock(st.mutex);
    st.mainThread = std::this_thread::get_id();
}

bool IsMainThread() {
    LogState& st = State();
    std::lock_guard lock(st.mutex);
    return st.mainThread == std::this_thread::get_id();
}

void SetEcho(bool echo) { State().echo = echo; }

} // namespace Log

std::string DescribeCurrentException() {
    std::string type;
    if (auto* t = abi::__cxa_current_exception_type()) type = Demangle(t->name());
    try {
        throw;
    } catch (const std::exception& e) {
        return type + ": " + e.what();
    } catch (const std::string& s) {
        return "std::string: " + s;
    } catch (const char* s) {
        return std::string("const char*: ") + s;
    } catch (...) {
        return type.empty() ? std::string("unknown exception") : type;
    }
}

void ReportCurrentException(std::string_view where) {
    std::string text = "Exception in " + std::string(where) + ": " + DescribeCurrentException();
    Log::Failure(text, StackTrace(2));
}

bool Guard(std::string_view where, const std::function<void()>& fn) {
    try {
        if (fn) fn();
        return true;
    } catch (...) {
        ReportCurrentException(where);
        return false;
    }
}

std::string StackTrace(int skip) {
    void* frames[64];
    int n = backtrace(frames, 64);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, n), std::free);
    std::string out;
    for (int i = skip; i < n; ++i) {
        std::string line = symbols ? symbols.get()[i] : "?";
        // "module(mangled+0x1f) [0xaddr]": demangle the function part when there is one.
        auto open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            std::string mangled = line.substr(open + 1, plus - open - 1);
            line = Demangle(mangled.c_str()) + "  [" + line.substr(0, open) + "]";
        }
        out += "  at " + line + "\n";
    }
    return out;
}

} // namespace engine
