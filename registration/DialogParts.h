#pragma once
// What the registration dialogs share: control ids, modal runs, report lists.

#include <QString>
#include <QStringView>
#include <span>

#include "registration/DiscoveryLogic.h"
#include "widgets/ModalRun.h"

class QDialog;
class QTreeWidget;
class QWidget;

// Names a control by its id, the way tests and language code find it.
template <class W>
W* WithControlId(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// The label of a field (control id of the label) as the dialog shows it,
// without an accelerator mark; empty when there is no such label.
QString ShownLabel(const QWidget* dialog, int labelId);

// A report list: single selection of whole rows, no tree decoration, headers
// that can be clicked but do not sort by themselves.
void SetUpReportList(QTreeWidget* list);

// A click on a header: applies it to the sort state, shows the arrow and
// sorts the rows (texts compared over at most maxChars characters). Columns
// outside `sortable` do nothing.
void ClickReportColumn(QTreeWidget* list, discovery::SortState& state, int column, std::span<const int> sortable,
                       int maxChars);

// "Please select a device." (key msg_select_device of the section), captioned
// with the section's msg_cap, as an information box.
void ShowSelectDeviceMessage(QWidget* parent, QStringView section);
