#include "app/child_frame.h"

#include "res/icons.h"

CChildFrame::CChildFrame() = default;

void CChildFrame::PreCreateWindow()
{
    setWindowIcon(res::DocumentIcon());
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setOption(QMdiSubWindow::RubberBandResize, false);
}
