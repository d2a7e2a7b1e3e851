#pragma once

#include "Result.h"

#include <string>

namespace train {

class PushHub;
class TrainStore;

/// The operator's push commands, one line each (the server reads them from its standard input):
///   push ACCOUNT CHANNEL MESSAGE...   to the push sessions of ACCOUNT's sign-ins
///   broadcast CHANNEL MESSAGE...      to every push session
/// CHANNEL is one word ("S2C_Message", "S2C_Error", "S2C_Kick" or any other the app registers);
/// MESSAGE is the rest of the line. The answer is the number of sessions of this process the
/// push was queued for, or the sentence saying what is wrong with the line.
class PushCommand {
public:
    static Result<size_t> Run(const std::string& line, TrainStore& store, PushHub& hub);
    /// The usage line printed for an empty or unknown command.
    static const char* Usage();
};

} // namespace train
