#pragma once
#include <QBrush>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "core/state/colorref.h"
#include "res/strings_operation.h"

// A swatch is an empty static painted in the colour of its brush.
inline void PaintSwatch(QWidget* swatch, const QBrush& brush)
{
    if (!swatch)
        return;
    QPalette palette = swatch->palette();
    palette.setBrush(QPalette::Window, brush);
    swatch->setPalette(palette);
    swatch->setAutoFillBackground(true);
}

// "(r,g,b)" of a colour.
inline QString ColorText(int r, int g, int b)
{
    return QString::asprintf(res::kOpColorFormat, r, g, b);
}
inline QString ColorText(COLORREF color)
{
    return ColorText(RedOf(color), GreenOf(color), BlueOf(color));
}
