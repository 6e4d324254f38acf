#pragma once
// The window of a stand-in control: its name, the camera names of the last
// list it was given, its recent calls, and a menu that raises each of its
// events with the answer of the host's sink shown below.
//
// Object names: "name" (label), "cameras" (list), "calls" (list), "events"
// (button with the menu; each action named as its EventEntry), "answer"
// (label). The widget reads the control's state on the GUI thread only: at
// once after a call made there, and on a short timer for calls made elsewhere.

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QTimer;
class QToolButton;

namespace standin {

class StandInCore;
struct EventEntry;

class StandInWidget final : public QWidget {
public:
    StandInWidget(StandInCore& core, const std::vector<EventEntry>& menu, QWidget* parent);

    // Shows the control's state when it changed since the last look.
    void Refresh();
    // The control goes away: the widget stops reading it and its menu stays
    // disabled until the widget is deleted.
    void Detach();
    // True while one of its menu actions runs.
    bool InAction() const { return inAction_; }

private:
    StandInCore* core_;
    QLabel* name_ = nullptr;
    QListWidget* cameras_ = nullptr;
    QListWidget* calls_ = nullptr;
    QToolButton* events_ = nullptr;
    QLabel* answer_ = nullptr;
    QTimer* timer_ = nullptr;
    unsigned shown_ = ~0u;
    bool inAction_ = false;
};

}  // namespace standin
