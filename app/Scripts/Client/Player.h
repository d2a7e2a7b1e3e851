#pragma once
// The signed-in user's player record.
#include <string>

class Player {
public:
    /// Account name; "" when signed out.
    std::string account;
};
