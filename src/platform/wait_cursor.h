#pragma once

// The busy cursor over every window of the program while work that keeps the user waiting runs
// on the window thread (reading an image, writing results). Scopes nest; a message box shown
// inside one shows the ordinary arrow until it is closed.
namespace platform {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // True while any WaitCursor lives.
    static bool Active();
};

// Shows the arrow over the busy cursor while a modal box is up (no effect outside a WaitCursor).
class ArrowWhileWaiting {
public:
    ArrowWhileWaiting();
    ~ArrowWhileWaiting();
    ArrowWhileWaiting(const ArrowWhileWaiting&) = delete;
    ArrowWhileWaiting& operator=(const ArrowWhileWaiting&) = delete;

private:
    bool m_pushed = false;
};

} // namespace platform
