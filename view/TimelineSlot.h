#pragma once
// The timeline-request slot: the one pending timeline request. The controls
// raise far more requests than the recorder should answer, so a new request
// replaces the one still waiting, and the timeline worker takes the newest.
//
// Thread-safe: the GUI thread puts, the worker takes.

#include <QString>
#include <mutex>
#include <optional>

// A request as the controls raise it.
struct TimelineRequest {
    int source = 0;   // 0 live control of monitor 0, 1 record control, 256 a secondary monitor
    QString context;  // not null: the slot holds a request
    int value = 0;    // 1: ask the recorder even for the context last answered
    QString request;  // the request document for the recorder
    friend bool operator==(const TimelineRequest&, const TimelineRequest&) = default;
};

class TimelineSlot {
public:
    // Replaces what the slot holds by a copy of the request.
    void Put(const TimelineRequest& request);
    // When the slot holds a request (its context is not null), moves it into *out
    // and leaves the slot empty: true. Otherwise *out is left as it was.
    bool Take(TimelineRequest* out);
    bool IsEmpty() const;

private:
    mutable std::mutex lock_;
    std::optional<TimelineRequest> request_;
};
