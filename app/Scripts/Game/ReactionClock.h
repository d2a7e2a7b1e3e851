#pragma once
// The clock that times reactions to the nearest event instead of the nearest frame.
//
// A question starts when the frame that first shows it is presented, not when the code that
// built it ran: MarkQuestionStart notes the frame, and at the end of that frame (after the
// renderer presented it) the start becomes the frame's present time. A response is timed by its
// input event's own timestamp: MarkResponse records it for the current frame, and without one the
// latest touch that began or ended in this frame is taken; outside input handling Now() is the
// game clock. All times are game-clock seconds. Main thread only.
#include <cstdint>
#include <memory>

class ReactionClock {
public:
    ReactionClock();
    ~ReactionClock();
    ReactionClock(const ReactionClock&) = delete;
    ReactionClock& operator=(const ReactionClock&) = delete;

    /// The question shown from this frame on starts when this frame is presented.
    void MarkQuestionStart();
    /// When the current question started: the present time of its first frame once that frame
    /// was presented, else the game time at MarkQuestionStart.
    double QuestionStart() const;

    /// The response being handled in this frame happened at `eventTime`.
    void MarkResponse(double eventTime);
    /// The moment of the response handled in this frame (see above), else the game time.
    double Now() const;

    /// Whole milliseconds from QuestionStart() to Now(), never below 0.
    int ElapsedMilliseconds() const;

private:
    struct State {
        double start = 0;
        std::uint64_t startFrame = 0;
        bool startPending = false;
        double response = 0;
        std::uint64_t responseFrame = 0;
        bool hasResponse = false;
    };
    std::shared_ptr<State> state_;
    int hookToken_ = 0;
};
