#pragma once
// The rows of a recording-mode legend: a 20 x 20 swatch of the mode's legend
// colour 5 pixels from the row's left edge, vertically centred, and the mode's
// name from 40 pixels on, in rows 8 pixels higher than their text needs. Only
// the first ten rows are drawn. The mode editor's list and the recording
// page's legend show their modes this way.

#include <QColor>
#include <QStyledItemDelegate>

// The colour a legend index draws: its legend colour, or a neutral grey for an
// index outside 0..9 (such an index can come from a recorder).
QColor LegendBrushColour(int index);

class CLegendDelegate : public QStyledItemDelegate {
public:
    // The row's legend colour index (int).
    static constexpr int kColourRole = Qt::UserRole + 1;
    static constexpr int kDrawnRows = 10;
    static constexpr int kExtraRowHeight = 8;
    static constexpr int kSwatchSize = 20;
    static constexpr int kSwatchLeft = 5;
    static constexpr int kTextLeft = 40;

    // With `showSelection` a selected row is drawn in the highlight colours;
    // without, it looks like the others.
    explicit CLegendDelegate(bool showSelection, QObject* parent = nullptr);

    // Where the swatch of a row stands.
    static QRect SwatchRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool showSelection_;
};
