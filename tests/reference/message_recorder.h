#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/state/buffers.h"
#include "core/state/message_reporter.h"

// Test helpers for the Qt-free code: a reporter that records every message while it lives, and
// a scope during which allocations fail after a given number of successes.

struct RecordedMessage {
    std::string text;
    std::string caption;
};

class Recorder : public MessageReporter {
public:
    Recorder() { SetMessageReporter(this); }
    ~Recorder() override { SetMessageReporter(nullptr); }
    void Report(std::string_view text, std::string_view caption) override
    {
        messages.push_back({std::string(text), std::string(caption)});
    }
    std::vector<RecordedMessage> messages;
};

struct AllocationFailure {
    explicit AllocationFailure(long after) { buffers::FailAllocationsAfter(after); }
    ~AllocationFailure() { buffers::FailAllocationsAfter(-1); }
};
