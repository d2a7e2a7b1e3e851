#include "Scripts/Client/UserInfo.h"

#include "platform/SecureStore.h"
#include "platform/Settings.h"

ENGINE_REGISTER_COMPONENT(UserInfo)

namespace {

constexpr const char* KEY_ACCESS_TOKEN = "access_token";
constexpr const char* KEY_REFRESH_TOKEN = "refresh_token";
constexpr const char* KEY_ACCOUNT = "account";
constexpr const char* KEY_MUSIC_VOL = "musicVol";
constexpr const char* KEY_SOUND_VOL = "soundVol";

} // namespace

UserInfo::UserInfo() {
    accessToken = LocalAccessToken();
    refreshToken = LocalRefreshToken();
    player.account = LocalAccount();
}

std::string UserInfo::LocalAccessToken() const {
    return engine::SecureStore::Current().GetString(KEY_ACCESS_TOKEN, "");
}

void UserInfo::SetLocalAccessToken(const std::string& value) {
    engine::SecureStore::Current().SetString(KEY_ACCESS_TOKEN, value);
}

std::string UserInfo::LocalRefreshToken() const {
    return engine::SecureStore::Current().GetString(KEY_REFRESH_TOKEN, "");
}

void UserInfo::SetLocalRefreshToken(const std::string& value) {
    engine::SecureStore::Current().SetString(KEY_REFRESH_TOKEN, value);
}

std::string UserInfo::LocalAccount() const { return engine::Settings::Current().GetString(KEY_ACCOUNT, ""); }

void UserInfo::SetLocalAccount(const std::string& value) { engine::Settings::Current().SetString(KEY_ACCOUNT, value); }

float UserInfo::MusicVol() const { return engine::Settings::Current().GetFloat(KEY_MUSIC_VOL, 1.f); }

void UserInfo::SetMusicVol(float value) { engine::Settings::Current().SetFloat(KEY_MUSIC_VOL, value); }

float UserInfo::SoundVol() const { return engine::Settings::Current().GetFloat(KEY_SOUND_VOL, 1.f); }

void UserInfo::SetSoundVol(float value) { engine::Settings::Current().SetFloat(KEY_SOUND_VOL, value); }

void UserInfo::Clear() {
    SetLocalAccessToken("");
    SetLocalAccount("");
    accessToken.clear();
    player.account.clear();
    engine::Settings::Current().Flush();
    engine::SecureStore::Current().Flush();
}
