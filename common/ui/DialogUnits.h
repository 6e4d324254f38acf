#pragma once
// Dialog units of the dialog layouts in pixels: a horizontal unit is a
// quarter and a vertical unit an eighth of the dialog font's average
// character cell (6 x 13 pixels for the 8-point dialog font).

#include <QRect>
#include <QSize>
#include <QString>

constexpr int DluX(int units) { return (units * 6 + 2) / 4; }
constexpr int DluY(int units) { return (units * 13 + 4) / 8; }
inline QSize DluToPixels(QSize s) { return QSize(DluX(s.width()), DluY(s.height())); }
inline QRect DluToPixels(QRect r) { return QRect(DluX(r.x()), DluY(r.y()), DluX(r.width()), DluY(r.height())); }

// A control of a dialog layout: a child of the dialog named by its control id
// (its decimal number), placed at a rectangle given in dialog units.
template <class W>
W* CreateDlgItem(QWidget* dialog, int id, const QRect& dlu)
{
    auto* w = new W(dialog);
    w->setObjectName(QString::number(id));
    w->setGeometry(DluToPixels(dlu));
    return w;
}
