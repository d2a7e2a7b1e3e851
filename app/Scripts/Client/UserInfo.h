#pragma once
// The signed-in user: account, tokens and the current training room.
//
// The access and refresh tokens are credentials: their stored copies live in the engine's
// credential store under "access_token" and "refresh_token", never in the plain settings. The
// account name and the volumes are plain settings. Main thread only.
#include "Scripts/Client/Player.h"
#include "Scripts/Client/Room.h"
#include "Scripts/Utils/Singleton.h"

#include <string>

class UserInfo : public Singleton<UserInfo> {
    ENGINE_COMPONENT(UserInfo)
public:
    /// Restores the stored login (each value "" when absent).
    UserInfo();

    // [SECTION] stored values, read and written directly
    std::string LocalAccessToken() const;
    void SetLocalAccessToken(const std::string& value);
    std::string LocalRefreshToken() const;
    void SetLocalRefreshToken(const std::string& value);
    std::string LocalAccount() const;
    void SetLocalAccount(const std::string& value);

    // [SECTION] in-memory state
    const std::string& AccessToken() const { return accessToken; }
    void SetAccessToken(std::string value) { accessToken = std::move(value); }
    const std::string& RefreshToken() const { return refreshToken; }
    void SetRefreshToken(std::string value) { refreshToken = std::move(value); }
    const std::string& Account() const { return player.account; }
    void SetAccount(std::string value) { player.account = std::move(value); }
    ::Room& Room() { return room; }
    const ::Room& Room() const { return room; }

    /// Stored volumes "musicVol" and "soundVol", 0..1, default 1.
    float MusicVol() const;
    void SetMusicVol(float value);
    float SoundVol() const;
    void SetSoundVol(float value);

    /// Sign-out: empties the stored and in-memory access token and account and flushes the
    /// settings. The refresh token stays, in memory and stored.
    void Clear();

    Player player;
    ::Room room;
    std::string accessToken;
    std::string refreshToken;
    /// Analysis access flag from the "enter" response.
    int analyze = 0;
};
