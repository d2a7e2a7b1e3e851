#include "PushCommand.h"

#include "PushHub.h"
#include "TrainStore.h"

#include <sstream>

namespace train {

namespace {

/// The rest of `in` after the separating blanks.
std::string Rest(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
    return rest;
}

} // namespace

const char* PushCommand::Usage() { return "push ACCOUNT CHANNEL MESSAGE... | broadcast CHANNEL MESSAGE..."; }

Result<size_t> PushCommand::Run(const std::string& line, TrainStore& store, PushHub& hub) {
    using R = Result<size_t>;
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "broadcast") {
        std::string channel;
        in >> channel;
        const std::string message = Rest(in);
        if (channel.empty()) return R::Failure(std::string("usage: ") + Usage());
        return hub.Broadcast(channel, message);
    }
    if (verb != "push") return R::Failure(std::string("usage: ") + Usage());
    std::string account, channel;
    in >> account >> channel;
    const std::string message = Rest(in);
    if (account.empty() || channel.empty()) return R::Failure(std::string("usage: ") + Usage());
    auto found = store.FindAccount(account);
    if (!found) return R::Failure(found.Error());
    if (!*found) return R::Failure("no account '" + account + "'");
    return hub.PushToUser((*found)->userId, channel, message);
}

} // namespace train
