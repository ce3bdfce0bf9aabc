#pragma once
#include "platform/doc_view.h"

// The image window's frame: no sizing border, no maximise box, no close box, and it refuses to
// close; it goes only when the program ends.
class CChildFrame : public platform::ChildFrame {
    Q_OBJECT
public:
    CChildFrame();

protected:
    void PreCreateWindow() override;
    bool OnClose() override { return false; }
};
