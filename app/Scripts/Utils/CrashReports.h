#pragma once
// The app's own errors as "crash" reports to the server.
//
//   CrashReports::Report(text, stack);   // an error or failure of the log
//   CrashReports::Flush();               // every frame: the counts of bursts that ended
//
// A report is one line per field (line breaks become the two characters backslash and n), with
// every credential blanked: the current Authorization value and tokens, and anything written as
// "Bearer ...", "password=...", "token": "..." and the like. Reports go through the upload outbox
// (UploadOutbox::SendReport), so they survive a restart while offline, are sent once and carry no
// Authorization header.
//
// Bursts: the first report of a text and stack goes at once; the same report again within
// BURST_SECONDS of real time is only counted. When the window ends with repeats, one report with
// "count" (the repeats) goes and the window starts again; a window without repeats ends the
// burst. Beyond MAX_BURSTS different reports in flight, further ones are counted and summed up
// in one report when a window ends. So a loop of errors sends about one report per window.
// The bursts belong to the running engine. Main thread only.
#include "core/Json.h"

#include <string>
#include <string_view>

class CrashReports {
public:
    static constexpr double BURST_SECONDS = 30;
    static constexpr std::size_t MAX_BURSTS = 20;
    /// What stands in for a blanked credential.
    static constexpr const char* HIDDEN = "***";

    /// Queues the report of `text` with `stack` (or counts it within its burst).
    static void Report(std::string_view text, std::string_view stack);
    /// Sends what the bursts whose window ended have counted.
    static void Flush();

    /// The "crash" body: {"log", "stack_trace"} and "count" when above 1.
    static engine::JsonValue Body(std::string_view text, std::string_view stack, int count = 1);
    /// `text` on one line: each "\r\n", "\n" or "\r" becomes backslash-n.
    static std::string OneLine(std::string_view text);
    /// `text` with every credential it shows replaced by HIDDEN.
    static std::string WithoutSecrets(std::string_view text);
};
