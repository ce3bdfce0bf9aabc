#include "app/child_frame.h"

#include "res/icons.h"

CChildFrame::CChildFrame() = default;

void CChildFrame::PreCreateWindow()
{
    setWindowIcon(res::DocumentIcon());
    // No sizing border: the fixed-size hint keeps the MDI area from resizing the frame by its
    // edges or through the system menu; the image load alone sets the size. No close button
    // either, as the window refuses to close.
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setOption(QMdiSubWindow::RubberBandResize, false);
}
