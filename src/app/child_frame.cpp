#include "app/child_frame.h"

#include "res/defaults.h"
#include "res/icons.h"

CChildFrame::CChildFrame() = default;

void CChildFrame::PreCreateWindow()
{
    setWindowIcon(res::DocumentIcon());
    // No sizing border: the fixed-size hint keeps the MDI area from resizing the frame by its
    // edges or through the system menu; the image load alone sets the size. The close button
    // stays until the window holds an image (SetHoldsImage).
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setOption(QMdiSubWindow::RubberBandResize, false);
    // Until an image comes the window holds nothing, at a size that shows it is a window.
    resize(res::defaults::kEmptyWindowWidth, res::defaults::kEmptyWindowHeight);
}

void CChildFrame::SetHoldsImage()
{
    if (m_holdsImage)
        return;
    m_holdsImage = true;
    // It refuses to close from now on: no close button rather than a dead one.
    const bool shown = isVisible();
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    if (shown)
        show();
}
