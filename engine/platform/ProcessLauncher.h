#pragma once
// Starts helper programs (browser opener, desktop notifier) without a shell: the program is found on
// PATH and receives its arguments as a vector, so no argument is ever parsed as a command.
// Children are not waited for; finished ones are reaped on later calls. Thread-safe.
#include <string>
#include <vector>

namespace engine {

class ProcessLauncher {
public:
    /// Full path of `program` found on PATH, or "" when there is none.
    static std::string FindProgram(const std::string& program);
    /// Starts argv[0] (looked up on PATH) with argv; stdin/stdout/stderr go to /dev/null.
    /// Returns false with `error` set when it could not be started.
    static bool Spawn(const std::vector<std::string>& argv, std::string* error = nullptr);
    /// Starts the program and waits for it; returns its exit status, or -1 when it did not run.
    static int Run(const std::vector<std::string>& argv, std::string* error = nullptr);
};

} // namespace engine
