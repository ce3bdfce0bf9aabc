/*
 * Passes messages and status lines to the one reporter set for the process, and drops them while
 * none is set.
 */
#include "core/state/message_reporter.h"

namespace {
// Not owned: whoever sets it must keep it alive until it is replaced or set to null.
MessageReporter* g_reporter = nullptr;
}

void SetMessageReporter(MessageReporter* reporter) { g_reporter = reporter; }
MessageReporter* GetMessageReporter() { return g_reporter; }

void ReportMessage(std::string_view text, std::string_view caption)
{
    if (g_reporter)
        g_reporter->Report(text, caption);
}

void ReportMessage(std::string_view text, std::string_view caption, std::string_view reason)
{
    if (!g_reporter)
        return;
    if (reason.empty())
        g_reporter->Report(text, caption);
    else
        g_reporter->ReportWithReason(text, caption, reason);
}

void ReportStatus(std::string_view text)
{
    if (g_reporter)
        g_reporter->ShowStatus(text);
}
