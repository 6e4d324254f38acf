#pragma once
// The other cameras of a camera list as a tree of camera groups, as the
// dialogs that take events or modes from other cameras show them. A camera
// whose group name is empty stands at the root and cannot be chosen.

#include <QString>
#include <functional>

#include "common/CameraList.h"

class QRect;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The tree control of a dialog (no header, one item selected at a time), named
// by its id and placed in dialog units.
QTreeWidget* CreateCameraTree(QWidget* dialog, int id, const QRect& dlu);

// The root-level group item with exactly that text, appended at the end when
// there is none; the tree's invisible root for an empty text.
QTreeWidgetItem* FindOrAddGroupItem(QTreeWidget* tree, const QString& group);

// Empties the tree and lists every camera of the list except `skip`, in list
// order, under its group; group items stay collapsed. A camera item carries
// its list position; it is bold when `bold` says so.
void FillCameraTree(QTreeWidget* tree, const CameraList& cameras, const CCameraInfo* skip,
                    const std::function<bool(const CCameraInfo&)>& bold = {});

// The camera that an item stands for: only a camera item under a group.
const CCameraInfo* TreeItemCamera(const QTreeWidgetItem* item, const CameraList& cameras);
// The camera of the tree's selected item (chosen with the mouse or the
// keyboard), or null.
const CCameraInfo* SelectedTreeCamera(const QTreeWidget* tree, const CameraList* cameras);
