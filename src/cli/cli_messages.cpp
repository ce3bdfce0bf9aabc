/*
 * Turns messages reported by the shared code into prefixed lines for the image in work on the
 * calling thread. The reporter looks up the thread's innermost scope, whose Add appends to that
 * image's sink; with no scope, the line goes to standard error.
 */
#include "cli/cli_messages.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "core/state/message_reporter.h"
#include "res/strings.h"

namespace cli {
namespace {

thread_local MessageScope* t_scope = nullptr;

class RoutingReporter final : public MessageReporter {
public:
    void Report(std::string_view text, std::string_view /*caption*/) override
    {
        if (t_scope) {
            t_scope->Add(std::string(text));
            return;
        }
        const std::lock_guard lock(m_mutex);
        std::fprintf(stderr, "ostrana-cli: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    // The reason goes in parentheses after the message, on its one line.
    void ReportWithReason(std::string_view text, std::string_view caption, std::string_view reason) override
    {
        std::string line(text);
        line += " (";
        line += reason;
        line += ')';
        Report(line, caption);
    }

private:
    std::mutex m_mutex;
};

RoutingReporter g_reporter;

} // namespace

MessageScope::MessageScope(ImageMessages& sink, std::string prefix)
    : m_sink(sink), m_prefix(Printable(prefix)), m_pOuter(t_scope)
{
    t_scope = this;
}

MessageScope::~MessageScope()
{
    // Scopes must end in reverse order on the thread that made them, or this would leave a dead
    // scope current.
    t_scope = m_pOuter;
}

void MessageScope::Add(const std::string& text)
{
    m_sink.text += m_prefix;
    m_sink.text += Printable(text);
    m_sink.text += '\n';
    // The whole unprefixed text must match; a longer line containing the message leaves the flag
    // as it was.
    if (text == res::kMsgMemoryAllocFailed)
        m_sink.memoryFailed = true;
}

void InstallMessageRouting()
{
    SetMessageReporter(&g_reporter);
}

} // namespace cli
