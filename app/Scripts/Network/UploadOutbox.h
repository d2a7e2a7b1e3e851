#pragma once
// Uploads that must not be lost (a run's answer history): each request is written to the stored
// settings before it is sent and removed only after the server accepted it ("errcode" absent or
// 0). Requests that failed stay in the outbox and are sent again, oldest first and one at a time,
// when a later upload succeeds or when Deliver() is called (the app's start, after sign-in).
//
// Entries live under PP_UploadOutbox as a JSON array of {"id", "url", "body"}; "url" is the API
// path (Restful prepends the server address), so a changed server address still delivers.
// A stored text that does not parse is kept aside under PP_UploadOutboxUnreadable, never
// overwritten. Main thread only.
#include "Scripts/Network/Restful.h"
#include "engine/core/Json.h"

#include <string>

class UploadOutbox {
  public:
    static constexpr const char* PP_UploadOutbox = "pp_upload_outbox";
    static constexpr const char* PP_UploadOutboxUnreadable = "pp_upload_outbox_unreadable";

    /// Stores the request, sends it, and passes the answer to `handler` (which may be empty).
    /// A success also starts Deliver() for the older entries.
    static void Send(const std::string& url, engine::JsonValue body, RestfulHandler handler);
    /// Sends the oldest stored entry that is not on its way; on success removes it and goes on
    /// with the next, on failure stops (the entry stays). Nothing when a delivery is running.
    static void Deliver();
    /// The stored entries, oldest first (an empty array when none or unreadable).
    static engine::JsonValue Entries();
    /// True when the answer of a request reports a failure ("errcode" > 0).
    static bool IsFailure(const engine::JsonValue& result);
    /// Forgets what is on its way (tests; the stored entries stay).
    static void ResetForTests();

  private:
    static int Add(const std::string& url, const engine::JsonValue& body);
    static void Remove(int id);
    static void Store(const engine::JsonValue& entries);
};
