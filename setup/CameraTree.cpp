/*
 * Builds a two-level tree of groups and cameras and leads a selected item back to its camera.
 * FillCameraTree stores each camera's list position in its item, and TreeItemCamera uses that
 * number as an index, so the tree has to be filled again whenever the list changes its order or
 * length.
 */
#include "setup/CameraTree.h"

#include <QTreeWidget>

#include "common/ui/DialogUnits.h"

namespace {
// Only camera items carry this role, which is how a group is told from a camera with the same
// text.
constexpr int kTreePositionRole = Qt::UserRole;
}

QTreeWidget* CreateCameraTree(QWidget* dialog, int id, const QRect& dlu)
{
    auto* tree = CreateDlgItem<QTreeWidget>(dialog, id, dlu);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    return tree;
}

QTreeWidgetItem* FindOrAddGroupItem(QTreeWidget* tree, const QString& group)
{
    QTreeWidgetItem* root = tree->invisibleRootItem();
    if (group.isEmpty())
        return root;
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* item = root->child(i);
        // A camera at the root may carry the same text; it is no group.
        if (item->text(0) == group && !item->data(0, kTreePositionRole).isValid())
            return item;
    }
    auto* item = new QTreeWidgetItem(QStringList{group});
    root->addChild(item);
    return item;
}

void FillCameraTree(QTreeWidget* tree, const CameraList& cameras, const CCameraInfo* skip,
                    const std::function<bool(const CCameraInfo&)>& bold)
{
    tree->clear();
    for (size_t i = 0; i < cameras.size(); ++i) {
        const CCameraInfo* camera = cameras[i].get();
        if (!camera || camera == skip)
            continue;
        QTreeWidgetItem* group = FindOrAddGroupItem(tree, camera->GetGroup());
        auto* item = new QTreeWidgetItem(QStringList{camera->GetName()});
        // The position counts skipped and null entries too: if entry 0 is skipped, the first item
        // shown still holds 1.
        item->setData(0, kTreePositionRole, static_cast<int>(i));
        // An empty function means no bold items; calling it without this test would throw.
        if (bold && bold(*camera)) {
            QFont font = tree->font();
            font.setBold(true);
            item->setFont(0, font);
        }
        group->addChild(item);
    }
}

const CCameraInfo* TreeItemCamera(const QTreeWidgetItem* item, const CameraList& cameras)
{
    // Qt gives a top-level item no parent, so groups and cameras at the root both end here.
    if (!item || !item->parent())
        return nullptr;
    const QVariant position = item->data(0, kTreePositionRole);
    if (!position.isValid())
        return nullptr;
    const int i = position.toInt();
    if (i < 0 || static_cast<size_t>(i) >= cameras.size())
        return nullptr;
    return cameras[static_cast<size_t>(i)].get();
}

const CCameraInfo* SelectedTreeCamera(const QTreeWidget* tree, const CameraList* cameras)
{
    if (!tree || !cameras)
        return nullptr;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : TreeItemCamera(selected.front(), *cameras);
}
