#include "widgets/PropertyPage.h"

#include <QEvent>
#include <QRect>

// The page's window: hands its events to the page first. A page laid out
// by hand (no layout) needs at least the room its shown controls take, so
// that a container smaller than that scrolls it instead of cutting them off.
class PropertyPage::PageWindow : public QWidget {
public:
    PageWindow(PropertyPage& page, QWidget* parent) : QWidget(parent), page_(&page) {}
    // The page stops hearing of the window (it is going).
    void Detach() { page_ = nullptr; }

    QSize minimumSizeHint() const override
    {
        if (layout())
            return QWidget::minimumSizeHint();
        const QRect used = childrenRect();
        return used.isEmpty() ? QSize(0, 0) : QSize(used.x() + used.width(), used.y() + used.height());
    }
    QSize sizeHint() const override { return layout() ? QWidget::sizeHint() : minimumSizeHint(); }

protected:
    bool event(QEvent* e) override { return (page_ && page_->OnWindowEvent(e)) || QWidget::event(e); }

private:
    PropertyPage* page_;
};

PropertyPage::PropertyPage(int dialogId) : dialogId_(dialogId) {}

PropertyPage::~PropertyPage()
{
    // Pages whose children call back into them destroy their window in their
    // own destructor; what is left goes without telling the page.
    if (auto* window = static_cast<PageWindow*>(window_.data())) {
        window->Detach();
        delete window;
    }
}

QWidget* PropertyPage::Create(PropertyPageSite& site, QWidget* parent)
{
    if (window_)
        return window_;
    site_ = &site;
    auto* window = new PageWindow(*this, parent);
    window->setObjectName(QString::number(dialogId_));
    window->hide();
    window_ = window;
    creating_ = true;
    OnInitDialog(*window);
    creating_ = false;
    return window_;
}

void PropertyPage::DestroyWindow()
{
    if (!window_)
        return;
    OnDestroyWindow();
    if (busy_) {
        busy_ = false;
        if (PropertyPageSite* site = Site())
            site->SetPageBusy(*this, false);
    }
    auto* window = static_cast<PageWindow*>(window_.data());
    window_.clear();
    site_ = nullptr;
    window->Detach();
    delete window;
}

void PropertyPage::ShowWindow(bool show)
{
    if (!window_ || IsWindowShown() == show)
        return;
    window_->setVisible(show);
    OnShowWindow(show);
}

LRESULT PropertyPage::Apply() { return OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; }

void PropertyPage::SetModified(bool modified)
{
    modified_ = modified;
    if (PropertyPageSite* site = Site()) {
        if (modified)
            site->OnPageChanged(*this);
        else
            site->OnPageUnchanged(*this);
    }
}

void PropertyPage::NotifyUserAdded(const QString& login)
{
    if (PropertyPageSite* site = Site())
        site->OnUserAdded(login);
}

void PropertyPage::NotifyUserRemoved(const QString& login)
{
    if (PropertyPageSite* site = Site())
        site->OnUserRemoved(login);
}

void PropertyPage::SetBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    if (PropertyPageSite* site = Site())
        site->SetPageBusy(*this, busy);
}

void PropertyPage::BusyWaitChanged()
{
    if (PropertyPageSite* site = Site(); site && busy_)
        site->SetPageBusy(*this, true);
}

PropertyPageSite* PropertyPage::Site() const { return window_ && !creating_ ? site_ : nullptr; }
