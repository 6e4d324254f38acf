#pragma once
// Controls of dialogs laid out with Qt layouts: each is named by its control
// id (objectName "1003"), as language texts and tests find controls.

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

namespace dlgitem {

// Names an existing control by its id.
template <class W>
W* Named(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// A child control of type W named by its id.
template <class W>
W* Make(QWidget* parent, int id)
{
    auto* w = new W(parent);
    w->setObjectName(QString::number(id));
    return w;
}

// The same, placed at a rectangle of the parent's client area (dialogs laid
// out by pixel positions).
template <class W>
W* Make(QWidget* parent, int id, const QRect& rect)
{
    W* w = Make<W>(parent, id);
    w->setGeometry(rect);
    return w;
}

// A label with its built-in text.
inline QLabel* Label(QWidget* parent, int id, const QString& text)
{
    auto* label = Make<QLabel>(parent, id);
    label->setText(text);
    return label;
}

// A group box with its built-in title.
inline QGroupBox* Box(QWidget* parent, int id, const QString& title)
{
    auto* box = Make<QGroupBox>(parent, id);
    box->setTitle(title);
    return box;
}

// A push button with its built-in text that Enter does not press.
inline QPushButton* Button(QWidget* parent, int id, const QString& text)
{
    auto* button = Named(new QPushButton(text, parent), id);
    button->setAutoDefault(false);
    return button;
}

// The top-level row selected in a single-selection list, -1 for none.
inline int SelectedRow(const QTreeWidget* list)
{
    if (!list)
        return -1;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
}

}  // namespace dlgitem
