#include "platform/Files.h"

#include "core/Engine.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace fs = std::filesystem;

namespace {

std::mutex fallbackMutex;
fs::path fallbackDir;

std::string Reason(const fs::path& path, std::string_view what, int err) {
    return std::string(what) + " '" + path.string() + "': " + std::strerror(err);
}

bool WriteFully(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

fs::path TempSibling(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return tmp;
}

void SyncDir(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool Files::Exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Files::DirExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

FileResult Files::CreateDir(const fs::path& path) {
    if (path.empty()) return FileResult::Failure("Cannot create a folder with an empty path");
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec && !DirExists(path))
        return FileResult::Failure("Cannot create folder '" + path.string() + "': " + ec.message());
    if (!DirExists(path))
        return FileResult::Failure("Cannot create folder '" + path.string() + "': a file is in the way");
    return {};
}

FileResult Files::CreatePrivateDir(const fs::path& path) {
    if (auto r = CreateDir(path); !r) return r;
    if (::chmod(path.c_str(), 0700) != 0) return FileResult::Failure(Reason(path, "Cannot restrict folder", errno));
    return {};
}

FileResult Files::WriteAllBytes(const fs::path& path, const void* data, std::size_t size, unsigned mode, Sync sync) {
    if (path.empty() || !path.has_filename()) return FileResult::Failure("Cannot write a file without a name");
    fs::path tmp = TempSibling(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode & 0777));
    if (fd < 0) return FileResult::Failure(Reason(path, "Cannot write", errno));
    // fchmod so the umask does not change the requested bits.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode & 0777)) == 0 &&
              WriteFully(fd, static_cast<const std::uint8_t*>(data), size) &&
              (sync == Sync::Cached || ::fsync(fd) == 0);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return FileResult::Failure(Reason(path, "Cannot write", err));
    }
    if (sync == Sync::Durable) SyncDir(path.parent_path());
    return {};
}

FileResult Files::WriteAllBytes(const fs::path& path, const Bytes& bytes, unsigned mode) {
    return WriteAllBytes(path, bytes.data(), bytes.size(), mode);
}

FileResult Files::WriteAllText(const fs::path& path, std::string_view text, unsigned mode) {
    return WriteAllBytes(path, text.data(), text.size(), mode);
}

FileBytes Files::ReadAllBytes(const fs::path& path) {
    FileBytes out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.error = Reason(path, "Cannot read", errno);
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        out.error = "Cannot read '" + path.string() + "': it is a folder";
        return out;
    }
    if (st.st_size > 0) out.bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = Reason(path, "Cannot read", errno);
            out.bytes.clear();
            ::close(fd);
            return out;
        }
        if (n == 0) break;
        out.bytes.insert(out.bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    out.ok = true;
    return out;
}

fs::path Files::DataDir() {
    if (Engine* engine = Engine::CurrentOrNull(); engine && !engine->DataDir().empty()) return engine->DataDir();
    return FallbackDataDir();
}

fs::path Files::FallbackDataDir() {
    {
        std::lock_guard lock(fallbackMutex);
        if (!fallbackDir.empty()) return fallbackDir;
    }
    return Engine::DefaultDataDir();
}

void Files::SetFallbackDataDir(fs::path dir) {
    std::lock_guard lock(fallbackMutex);
    fallbackDir = std::move(dir);
}

} // namespace engine
