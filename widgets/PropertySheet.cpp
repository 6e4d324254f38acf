/*
 * Runs a tabbed dialog over pages owned by the caller, from filling the tab bar to destroying the
 * page windows. DoModal resets the state, builds the tabs, shows the start page and blocks until
 * the run ends. Pages report changes and busy states through the site methods, core_ keeps them by
 * page index, and UpdateButtons turns them into enabled or disabled controls. OK and Apply both go
 * through ApplyPages, and only OK closes the sheet afterwards. The lock held by core_ gates page
 * switches, applying and closing.
 */
#include "widgets/PropertySheet.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Language.h"
#include "platform/Prompt.h"
#include "widgets/ModalRun.h"
#include "widgets/WindowFit.h"

PropertySheet::PropertySheet(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QString::number(IDC_TABS));
    tabs_->setDrawBase(false);
    // The pages lie in a scrolled area: a page larger than the room the work
    // area leaves scrolls instead of being squeezed or pushed off the screen.
    scroll_ = PageScrollAreaOf(*this);
    // Replaces the object name that the scroll area gave itself in its constructor.
    scroll_->setObjectName(QStringLiteral("pages scroll"));
    area_ = new QWidget(scroll_);
    area_->setObjectName(QStringLiteral("pages"));
    areaLayout_ = new QGridLayout(area_);
    areaLayout_->setContentsMargins(0, 0, 0, 0);
    scroll_->setWidget(area_);

    ok_ = new QPushButton(LangText(u"COMMON", u"ok", QStringLiteral("OK")), this);
    ok_->setObjectName(QString::number(platform::IDOK));
    // OK is the default button, and the other two give up autoDefault so that Enter does not move
    // to them when they have the focus.
    ok_->setDefault(true);
    cancel_ = new QPushButton(LangText(u"COMMON", u"cancel", QStringLiteral("Cancel")), this);
    cancel_->setObjectName(QString::number(platform::IDCANCEL));
    cancel_->setAutoDefault(false);
    apply_ = new QPushButton(LangText(u"COMMON", u"apply", QStringLiteral("Apply")), this);
    apply_->setObjectName(QString::number(ID_APPLY_NOW));
    apply_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(scroll_, 1);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &PropertySheet::accept);
    connect(cancel_, &QPushButton::clicked, this, &PropertySheet::reject);
    connect(apply_, &QPushButton::clicked, this, &PropertySheet::OnApplyNow);
    // The tab bar has already switched when this signal arrives. If ShowPage refuses, the bar is
    // put back on the active page, with its signals blocked so that the correction does not call
    // this handler again.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index != active_ && !ShowPage(index)) {
            const QSignalBlocker block(tabs_);
            tabs_->setCurrentIndex(active_);
        }
    });
    KeepOnWorkArea(*this);
}

// Page windows left by a run that never ended go with the sheet's children.
PropertySheet::~PropertySheet() = default;

void PropertySheet::AddPage(PropertyPage& page)
{
    // Marks are kept by page index and sized when a run starts, so the list must not grow during
    // one. Only the pointer is stored: the page has to outlive its use by the sheet.
    if (running_ || IndexOf(page) >= 0)
        return;
    pages_.push_back(&page);
}

int PropertySheet::DoModal(QWidget* owner)
{
    if (running_ || pages_.empty())
        return -1;
    running_ = true;
    anyApplied_ = false;
    okPressed_ = false;
    core_.Reset(pages_.size());

    {
        // Removing and adding tabs changes the current tab by itself. Without the blocker that
        // would make page windows before the start page is chosen.
        const QSignalBlocker block(tabs_);
        while (tabs_->count() > 0)
            tabs_->removeTab(0);
        for (PropertyPage* page : pages_)
            tabs_->addTab(page->Title());
    }
    apply_->setVisible(showApply_);
    active_ = -1;
    // A start index outside the list falls back to the first tab: with 3 pages, 3 or -1 gives 0.
    const int start = startPage_ >= 0 && startPage_ < GetPageCount() ? startPage_ : 0;
    ShowPage(start);
    UpdateButtons();
    // The size its pages ask for (not what Qt gives a window by itself), on
    // the work area; fitted again once the window manager framed it.
    if (QLayout* own = layout())
        own->activate();
    // An explicit resize marks the window as sized, so the frame watch set up by KeepOnWorkArea
    // does not size it from its hint again when it shows; it only fits it.
    resize(sizeHint().expandedTo(minimumSizeHint()));
    FitToWorkArea(*this);

    if (!owner)
        owner = QApplication::activeWindow();
    RunModalOver(*this, owner);

    hide();
    // The windows go while running_ is still set, so a nested DoModal or AddPage is refused until
    // they are gone.
    DestroyPages();
    running_ = false;
    return okPressed_ || anyApplied_ ? 1 : 0;
}

bool PropertySheet::SetActivePage(int index)
{
    if (!running_ || index < 0 || index >= GetPageCount())
        return false;
    // Asking for the page already shown succeeds even while the sheet is locked; a real switch is
    // left to ShowPage, which refuses then.
    return index == active_ || ShowPage(index);
}

bool PropertySheet::IsPageChanged(const PropertyPage& page) const
{
    const int i = IndexOf(page);
    return i >= 0 && core_.IsMarked(static_cast<std::size_t>(i));
}

void PropertySheet::OnPageChanged(PropertyPage& page)
{
    const int i = IndexOf(page);
    // Only pages with a window take part in an apply, so a change reported without one leaves no
    // mark. Taking a mark back, below, needs no window.
    if (i < 0 || !page.HasWindow())
        return;
    core_.SetMark(static_cast<std::size_t>(i), true);
    UpdateButtons();
}

void PropertySheet::OnPageUnchanged(PropertyPage& page)
{
    const int i = IndexOf(page);
    if (i < 0)
        return;
    core_.SetMark(static_cast<std::size_t>(i), false);
    UpdateButtons();
}

void PropertySheet::SetPageBusy(PropertyPage& page, bool busy)
{
    if (IndexOf(page) < 0)
        return;
    core_.SetBusy(page, busy);
    UpdateButtons();
}

void PropertySheet::accept()
{
    if (!running_ || core_.Locked())
        return;
    if (!ApplyPages())
        return;
    // Set only after the pages have applied, because DoModal builds its result from this flag and
    // not from the dialog's result code.
    okPressed_ = true;
    QDialog::accept();
}

void PropertySheet::reject()
{
    // Escape, the close box and Cancel: nothing is asked, nothing applied. A
    // page that waits has its wait ended first, the sheet open on it.
    if (running_ && core_.Locked()) {
        if (core_.CancelWaits())
            UpdateButtons();
        // A locked run never gets to QDialog::reject, even when a wait was just ended: closing
        // takes another Cancel once the lock is gone.
        return;
    }
    QDialog::reject();
}

int PropertySheet::IndexOf(const PropertyPage& page) const
{
    const auto it = std::find(pages_.begin(), pages_.end(), &page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

bool PropertySheet::ShowPage(int index)
{
    if (index < 0 || index >= GetPageCount() || core_.Locked())
        return false;
    PropertyPage& page = *pages_[static_cast<std::size_t>(index)];
    if (!page.HasWindow()) {
        QWidget* window = page.Create(*this, area_);
        if (!window)
            return false;
        // Page windows share one grid cell and lie on top of each other; hiding the previous page
        // leaves just the active one visible.
        areaLayout_->addWidget(window, 0, 0);
        // The area grows to the largest width and height met so far: a 400 x 300 page followed by
        // a 300 x 500 one gives 400 x 500.
        area_->setMinimumSize(area_->minimumSize().expandedTo(window->size()));
    }
    // The old page is hidden only once the new one has its window, so a failed Create leaves the
    // sheet as it was.
    if (active_ >= 0 && active_ != index)
        pages_[static_cast<std::size_t>(active_)]->ShowWindow(false);
    active_ = index;
    page.ShowWindow(true);
    // A page shown anew starts at its top left.
    scroll_->horizontalScrollBar()->setValue(0);
    scroll_->verticalScrollBar()->setValue(0);
    // The tab bar has to follow when the switch came from SetActivePage or from a refused apply
    // and not from a click.
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(index);
    return true;
}

bool PropertySheet::ApplyPages()
{
    const PageContainer::ApplyResult result =
        core_.Apply(pages_, [this](std::size_t i) { return pages_[i]->HasWindow(); }, [this] { UpdateButtons(); });
    // Looked at before the failure check, so a partial apply counts too: if page 0 applies and
    // page 1 refuses, a later Cancel still makes DoModal return 1.
    if (!result.applied.empty())
        anyApplied_ = true;
    if (!result.Succeeded()) {
        ShowPage(result.failed);
        UpdateButtons();
        return false;
    }
    core_.ClearMarks();
    UpdateButtons();
    return true;
}

void PropertySheet::OnApplyNow()
{
    if (running_ && !core_.Locked())
        ApplyPages();
}

void PropertySheet::UpdateButtons()
{
    const bool locked = core_.Locked();
    ok_->setEnabled(!locked);
    // Cancel stays usable during a wait that may be ended, since its click is what leads reject()
    // to CancelWaits.
    cancel_->setEnabled(!locked || core_.WaitsCanBeCancelled());
    tabs_->setEnabled(!locked);
    apply_->setEnabled(core_.ApplyEnabled());
}

void PropertySheet::DestroyPages()
{
    for (PropertyPage* page : pages_)
        page->DestroyWindow();
    // With no active page, the first ShowPage of the next run has no previous page to hide.
    active_ = -1;
}
