#pragma once
#include <string_view>

// How the Qt-free code shows a message box: the program wires this to its message box, the
// command-line counter to standard error, tests to a recorder.
class MessageReporter {
public:
    virtual ~MessageReporter() = default;
    virtual void Report(std::string_view text, std::string_view caption) = 0;
};

// The process-wide reporter; null means messages are dropped.
void SetMessageReporter(MessageReporter* reporter);
MessageReporter* GetMessageReporter();
void ReportMessage(std::string_view text, std::string_view caption);
