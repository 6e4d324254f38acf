/*
 * Paints a legend row as background, swatch and name, and enlarges the size hint to fit that
 * layout. The model supplies the colour index under kColourRole and the name under the display
 * role.
 */
#include "setup/LegendDelegate.h"

#include <QPainter>

#include "common/RecordModes.h"

QColor LegendBrushColour(int index)
{
    if (const auto rgb = LegendColour(index))
        return QColor(rgb->red, rgb->green, rgb->blue);
    return QColor(192, 192, 192);
}

CLegendDelegate::CLegendDelegate(bool showSelection, QObject* parent)
    : QStyledItemDelegate(parent), showSelection_(showSelection)
{
}

QRect CLegendDelegate::SwatchRect(const QRect& row)
{
    // A row with top 100 and height 28 puts the swatch at 100 + 14 - 10 = 104, leaving 4 pixels
    // above and below.
    return QRect(row.left() + kSwatchLeft, row.top() + row.height() / 2 - kSwatchSize / 2, kSwatchSize, kSwatchSize);
}

void CLegendDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Later rows stay blank but keep their height, since sizeHint does not test the row.
    if (index.row() >= kDrawnRows)
        return;
    const bool selected = showSelection_ && (option.state & QStyle::State_Selected);
    const QPalette& palette = option.palette;
    // The view shares this painter between rows, so the font and pen set below must not outlast
    // the call.
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.button());
    const QVariant colour = index.data(kColourRole);
    // A row without a colour value gets no swatch, unlike one whose index is out of range, which
    // gets the grey.
    if (colour.isValid())
        painter->fillRect(SwatchRect(option.rect), LegendBrushColour(colour.toInt()));
    QRect text = option.rect;
    text.setLeft(option.rect.left() + kTextLeft);
    painter->setFont(option.font);
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::WindowText));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize CLegendDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(size.height() + kExtraRowHeight);
    size.setWidth(size.width() + kTextLeft);
    return size;
}
