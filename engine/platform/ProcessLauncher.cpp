/*
 * Starts programs with posix_spawn, using a path resolved beforehand and /dev/null for the
 * standard streams. Spawn and Run share Start but differ afterwards: Spawn records the pid so that
 * a later Spawn can reap it, while Run waits for its own child and never lists it.
 */
#include "platform/ProcessLauncher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace engine {
namespace {

// Guards children, the pids started by Spawn and not yet reaped.
std::mutex childrenMutex;
std::vector<pid_t> children;

void ReapFinished() {
    std::lock_guard lock(childrenMutex);
    for (auto it = children.begin(); it != children.end();) {
        int status = 0;
        // Asks for each listed pid rather than for any child, so it cannot take the exit status
        // that a concurrent Run is waiting for.
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        // A result of 0 means the child still runs and stays listed. ECHILD means there is nothing
        // left to wait for, so the pid is dropped.
        if (r == *it || (r < 0 && errno == ECHILD)) it = children.erase(it);
        else ++it;
    }
}

bool Start(const std::vector<std::string>& argv, pid_t* pid, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program given";
        return false;
    }
    std::string program = ProcessLauncher::FindProgram(argv[0]);
    if (program.empty()) {
        if (error) *error = "'" + argv[0] + "' is not installed";
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow from argv, which outlives the spawn call; the array must end with a null
    // pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // posix_spawn does not search PATH, hence the resolved path. It returns the error number
    // instead of setting errno, so rc is what strerror gets.
    int rc = ::posix_spawn(pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = "cannot start '" + argv[0] + "': " + std::strerror(rc);
        return false;
    }
    return true;
}

} // namespace

std::string ProcessLauncher::FindProgram(const std::string& program) {
    // A name with a slash is taken as a path and checked directly, without a search.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to a fixed list.
    std::stringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue; // an empty entry would mean the working folder; never search it
        std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

bool ProcessLauncher::Spawn(const std::vector<std::string>& argv, std::string* error) {
    // Finished children stay zombies until the next Spawn collects them here.
    ReapFinished();
    pid_t pid = 0;
    if (!Start(argv, &pid, error)) return false;
    std::lock_guard lock(childrenMutex);
    children.push_back(pid);
    return true;
}

int ProcessLauncher::Run(const std::vector<std::string>& argv, std::string* error) {
    pid_t pid = 0;
    if (!Start(argv, &pid, error)) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait, which is then repeated; other errors give up.
        if (errno != EINTR) return -1;
    }
    // A program that exits with 3 returns 3; one ended by a signal returns -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace engine
