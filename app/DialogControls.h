#pragma once
// Building dialogs of the program from their layouts: a control keeps its
// control id as its objectName and is placed in dialog units; dialogs run
// modally through the prompt service.

#include <QDialog>
#include <QRect>
#include <QString>

#include "common/ui/DialogUnits.h"
#include "common/ui/ModalRun.h"

// The objectName of a control id.
inline QString IdName(int id) { return QString::number(id); }

