#pragma once
#include "platform/doc_view.h"

// The image window's frame: no sizing border, no maximise box. Once it shows an image it has no
// close box and refuses to close, going only when the program ends; a window that 新規 made and
// that holds nothing may be closed.
class CChildFrame : public platform::ChildFrame {
    Q_OBJECT
public:
    CChildFrame();

    // The view has taken an image: from now on the window stays.
    void SetHoldsImage();
    bool HoldsImage() const { return m_holdsImage; }

protected:
    void PreCreateWindow() override;
    bool OnClose() override { return !m_holdsImage; }

private:
    bool m_holdsImage = false;
};
