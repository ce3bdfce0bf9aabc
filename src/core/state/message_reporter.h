#pragma once
#include <string_view>

// How the Qt-free code shows a message box: the program wires this to its message box, the
// command-line counter to standard error, tests to a recorder.
class MessageReporter {
public:
    virtual ~MessageReporter() = default;
    virtual void Report(std::string_view text, std::string_view caption) = 0;
    // A message with its reason: the program shows the reason as the box's second text, the
    // command-line counter in parentheses after the message. Without an override, the message.
    virtual void ReportWithReason(std::string_view text, std::string_view caption, std::string_view /*reason*/)
    {
        Report(text, caption);
    }
    // A line for the status bar's message pane; empty: back to the idle text.
    virtual void ShowStatus(std::string_view /*text*/) {}
};

// The process-wide reporter; null means messages are dropped.
void SetMessageReporter(MessageReporter* reporter);
MessageReporter* GetMessageReporter();
void ReportMessage(std::string_view text, std::string_view caption);
// The same with the reason behind it; an empty reason is a plain ReportMessage.
void ReportMessage(std::string_view text, std::string_view caption, std::string_view reason);
void ReportStatus(std::string_view text);
