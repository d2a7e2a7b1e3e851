#include "Scripts/Utils/Singleton.h"

void SingletonBase::LogCreated(std::string_view typeName, std::string_view nodeName) {
    engine::Log::Info("[Singleton] An instance of " + std::string(typeName) + " is needed in the scene, so '" +
                      std::string(nodeName) + "' was created with DontDestroyOnLoad.");
}

void SingletonBase::LogQuitting(std::string_view typeName) {
    engine::Log::Warning("[Singleton] Instance '" + std::string(typeName) +
                         "' already destroyed on application quit. Won't create again - returning null.");
}

void SingletonBase::LogDuplicate() {
    engine::Log::Error("[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
                       "Reopenning the scene might fix it.");
}

void SingletonBase::LogReused(std::string_view nodeName) {
    engine::Log::Info("[Singleton] Using instance already created: " + std::string(nodeName));
}

void SingletonBase::LogNotOnMainThread(std::string_view typeName) {
    engine::Log::Error("[Singleton] Instance '" + std::string(typeName) +
                       "' is created on the main thread only; create it there before other threads use it.");
}

void SingletonBase::LogNoEngine(std::string_view typeName) {
    engine::Log::Error("[Singleton] Instance '" + std::string(typeName) +
                       "' needs a running engine; create the engine first.");
}
