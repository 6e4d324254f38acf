/*
 * Gives the registration dialogs their label look-up, list setup, header-click sorting and the
 * prompt to select a device. None of the functions keeps state: the caller passes in its list and
 * sort state. SetUpReportList turns Qt's own sorting off, and ClickReportColumn depends on that,
 * because it orders the rows itself by taking them out and adding them back.
 */
#include "registration/DialogParts.h"

#include <QApplication>
#include <QCollator>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <vector>

#include "common/Language.h"
#include "platform/Prompt.h"

QString ShownLabel(const QWidget* dialog, int labelId)
{
    const auto* label = dialog ? dialog->findChild<QLabel*>(QString::number(labelId)) : nullptr;
    return label ? label->text().remove(u'&') : QString();
}

void SetUpReportList(QTreeWidget* list)
{
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setSortingEnabled(false);
    list->header()->setSectionsClickable(true);
    list->header()->setStretchLastSection(false);
    list->header()->setMinimumSectionSize(0);
}

void ClickReportColumn(QTreeWidget* list, discovery::SortState& state, int column, std::span<const int> sortable,
                       int maxChars)
{
    if (!discovery::ClickColumn(state, column, sortable))
        return;
    list->header()->setSortIndicatorShown(true);
    list->header()->setSortIndicator(column, state.direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    const int n = list->topLevelItemCount();
    if (n < 2)
        return;
    std::vector<QString> texts;
    texts.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        texts.push_back(list->topLevelItem(i)->text(column));
    // The result lists old row indexes in their new order: {2, 0, 1} puts the third row first.
    // Each index must occur once, or a row would be lost or added twice.
    const std::vector<int> order = discovery::SortOrder(texts, state.direction, maxChars, discovery::ListCollator());
    // Whole rows move, with what they carry; the selection stays on its row.
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    std::vector<QTreeWidgetItem*> rows(std::size_t(n), nullptr);
    // Taken from the last row down, so the indexes still to come stay valid. Until they are added
    // back, the rows belong to no list.
    for (int i = n - 1; i >= 0; --i)
        rows[std::size_t(i)] = list->takeTopLevelItem(i);
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(n);
    for (int index : order)
        sorted << rows[std::size_t(index)];
    list->addTopLevelItems(sorted);
    // The items are moved, not copied, so the pointers saved before the move still name the same
    // rows.
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
}

void ShowSelectDeviceMessage(QWidget* parent, QStringView section)
{
    platform::ShowMessage(parent, LangText(section, u"msg_select_device", QStringLiteral("Please select a device.")),
                          LangText(section, u"msg_cap", QStringLiteral("Wardwell")),
                          platform::MB_OK | platform::MB_ICONINFORMATION);
}
