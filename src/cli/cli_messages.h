#pragma once
#include <string>

// Messages of the shared code (ReportMessage) go to the image being processed on the calling
// thread: each worker thread has its own current image, so images processed at once never mix
// their messages, and each image's messages are written in the order of the arguments.
namespace cli {

struct ImageMessages {
    std::string text;          // lines "FILE: message", each with its LF
    bool memoryFailed = false; // the memory message was among them
};

// While alive, messages reported on this thread are appended to `sink` after `prefix`
// ("FILE: " or "FILE: click X,Y: "), each one line: control characters of the file name and
// of the text are written as escapes (Printable). Scopes nest; the inner one wins.
class MessageScope {
public:
    MessageScope(ImageMessages& sink, std::string prefix);
    ~MessageScope();
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;

    // Reports a message of the command-line program itself into the current scope.
    void Add(const std::string& text);

private:
    ImageMessages& m_sink;
    std::string m_prefix;
    MessageScope* m_pOuter;
};

// Installs the process-wide reporter that routes by the thread's current scope. Messages
// outside any scope go straight to standard error. Called once, before any worker starts.
void InstallMessageRouting();

} // namespace cli
