/*
 * Displays a core's cameras, recent calls and last event answer, and turns its event entries into
 * menu actions that call Raise(). Refresh() carries data from the core to the screen, called by
 * the core after a change on the GUI thread and otherwise by the timer. The core is held by plain
 * pointer, so it must call Detach() before it goes; Refresh() and the actions then do nothing.
 */
#include "siblings/controls/StandInWidget.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "siblings/controls/StandInCore.h"

namespace standin {

StandInWidget::StandInWidget(StandInCore& core, const std::vector<EventEntry>& menu, QWidget* parent)
    : QWidget(parent), core_(&core)
{
    setObjectName(QStringLiteral("standin-") + core.Name());

    name_ = new QLabel(core.Id().title, this);
    name_->setObjectName(QStringLiteral("name"));
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);

    events_ = new QToolButton(this);
    events_->setObjectName(QStringLiteral("events"));
    events_->setText(QStringLiteral("Raise event"));
    events_->setPopupMode(QToolButton::InstantPopup);
    // Parented to the button because setMenu() does not take ownership.
    auto* eventMenu = new QMenu(events_);
    for (const EventEntry& entry : menu) {
        QAction* action = eventMenu->addAction(entry.label);
        action->setObjectName(entry.objectName);
        const DISPID id = entry.id;
        // Copied so that the action does not depend on the caller's menu vector staying alive.
        auto args = entry.args;
        connect(action, &QAction::triggered, this, [this, id, args] {
            if (!core_)
                return;
            // A sink may release the control during Raise(), which destroys the core. This flag
            // makes the core's destructor defer deleting the widget, so this handler can still
            // write to the member afterwards.
            inAction_ = true;
            core_->Raise(id, args ? args() : std::vector<platform::Variant>{});
            inAction_ = false;
        });
    }
    events_->setMenu(eventMenu);
    events_->setEnabled(!menu.empty());

    auto* top = new QHBoxLayout;
    top->addWidget(name_, 1);
    top->addWidget(events_);

    auto* camerasLabel = new QLabel(QStringLiteral("Cameras"), this);
    cameras_ = new QListWidget(this);
    cameras_->setObjectName(QStringLiteral("cameras"));
    auto* callsLabel = new QLabel(QStringLiteral("Recent calls"), this);
    calls_ = new QListWidget(this);
    calls_->setObjectName(QStringLiteral("calls"));
    answer_ = new QLabel(this);
    answer_->setObjectName(QStringLiteral("answer"));

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(camerasLabel);
    left->addWidget(cameras_, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(callsLabel);
    right->addWidget(calls_, 1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(columns, 1);
    layout->addWidget(answer_);

    timer_ = new QTimer(this);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &StandInWidget::Refresh);
    timer_->start();
    // shown_ starts at the largest unsigned value, so a new core's version 0 counts as a change
    // and the first fill takes place.
    Refresh();
}

void StandInWidget::Detach()
{
    core_ = nullptr;
    timer_->stop();
    events_->setEnabled(false);
}

void StandInWidget::Refresh()
{
    if (!core_)
        return;
    // The version is read before the data. A call recorded in between on another thread may
    // already appear now, and its higher version causes another refresh at the next tick, so no
    // change is missed.
    const unsigned version = core_->Version();
    // Without this check the lists would be rebuilt on every tick, losing the selection and scroll
    // position.
    if (version == shown_)
        return;
    shown_ = version;

    const QStringList names = core_->CameraNames();
    cameras_->clear();
    cameras_->addItems(names);

    const QStringList lines = core_->RecentCallLines();
    calls_->clear();
    calls_->addItems(lines);
    // The newest call is the last line, so it is scrolled into view.
    calls_->scrollToBottom();

    answer_->setText(core_->LastAnswerLine());
}

}  // namespace standin
