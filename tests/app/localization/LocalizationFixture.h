#pragma once
// Localization tests: asset folders written per test from inline files, and the log captured.
#include "Language/LanguageService.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace loctest {

/// A fresh temporary assets folder holding `files` (relative path -> content); removed on destruction.
class AssetFolder {
public:
    explicit AssetFolder(const std::map<std::string, std::string>& files) {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("loc-assets-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        for (const auto& [path, text] : files) Write(path, text);
    }
    ~AssetFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void Write(const std::string& path, const std::string& text) const {
        const auto file = root_ / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    void MakeFolder(const std::string& path) const { std::filesystem::create_directories(root_ / path); }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

/// Log lines logged while it lives (main thread), with stderr echo off.
class LogCapture {
public:
    LogCapture() {
        engine::Log::SetMainThread();
        engine::Log::SetEcho(false);
        token_ = engine::Log::Subscribe([this](const std::string& text, const std::string&, engine::LogKind kind) {
            lines_.push_back({kind, text});
        });
    }
    ~LogCapture() {
        engine::Log::Unsubscribe(token_);
        engine::Log::SetEcho(true);
    }
    /// Texts of the lines of `kind` that contain `fragment`.
    std::vector<std::string> With(engine::LogKind kind, const std::string& fragment = "") const {
        std::vector<std::string> out;
        for (const auto& [k, text] : lines_)
            if (k == kind && text.find(fragment) != std::string::npos) out.push_back(text);
        return out;
    }
    void Clear() { lines_.clear(); }

private:
    int token_ = 0;
    std::vector<std::pair<engine::LogKind, std::string>> lines_;
};

} // namespace loctest
