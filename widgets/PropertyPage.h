#pragma once
// The page protocol of the client's settings windows.
//
// A page is an object that lives as long as its owner (the setup dialog, the
// view) and keeps its data between runs; its window is made when the page is
// first shown in a run and destroyed when the container closes. The page
// talks to its container only through a PropertyPageSite:
//   - a change: the page sets its own modified flag and tells the site
//     (PSM_CHANGED); the end of an apply: flag cleared, PSM_UNCHANGED;
//   - the apply notification (PSN_APPLY) is Apply(), answered
//     PSNRET_NOERROR or PSNRET_INVALID_NOCHANGEPAGE;
//   - an account added or removed (WM_COMMAND 32945 / 32946 with the login);
//   - a busy page may lock the closing of its container; one that waits (for
//     a recorder, say) may let its container's Cancel end that wait.
// A page tells its site nothing while its window is being made: what it
// marks during its initialisation stays in its own flag.
//
// GUI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/WinTypes.h"

class PropertyPage;

// Numbers of the protocol, as containers and tests observe them.
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr int PSN_APPLY = -202;
inline constexpr LRESULT PSNRET_NOERROR = 0;
inline constexpr LRESULT PSNRET_INVALID = 1;
inline constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;
// Commands of the user-rights pages to their container: an account was added
// or edited (every camera of the container's list gets access for the login),
// an account was removed (its access entries go).
inline constexpr UINT ID_USER_ADDED = 32945;
inline constexpr UINT ID_USER_REMOVED = 32946;

// What a container offers its pages. The login texts live for the call only.
class PropertyPageSite {
public:
    // PSM_CHANGED: the page holds changes; the container enables Apply.
    virtual void OnPageChanged(PropertyPage& page) = 0;
    // PSM_UNCHANGED: the page holds no more changes.
    virtual void OnPageUnchanged(PropertyPage& page) = 0;
    // ID_USER_ADDED with the login.
    virtual void OnUserAdded(const QString& login) = 0;
    // ID_USER_REMOVED with the login.
    virtual void OnUserRemoved(const QString& login) = 0;
    // While any page is busy the container neither closes nor applies.
    virtual void SetPageBusy(PropertyPage& page, bool busy) = 0;

protected:
    ~PropertyPageSite() = default;
};

class PropertyPage {
public:
    // dialogId names the page's window (its objectName).
    explicit PropertyPage(int dialogId);
    virtual ~PropertyPage();
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    int DialogId() const { return dialogId_; }
    // The tab title.
    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // Makes the window as a hidden child of `parent` and initialises it
    // (OnInitDialog); returns it. A page that has its window keeps it.
    QWidget* Create(PropertyPageSite& site, QWidget* parent);
    // Destroys the window (OnDestroyWindow first); the page object stays. A
    // page whose widgets call back into it calls this in its destructor.
    void DestroyWindow();
    QWidget* Window() const { return window_; }
    bool HasWindow() const { return !window_.isNull(); }

    // Shows or hides the window; OnShowWindow tells the page when this
    // changes its state.
    void ShowWindow(bool show);
    bool IsWindowShown() const { return window_ && !window_->isHidden(); }

    // The apply notification: PSNRET_NOERROR when OnApply succeeded,
    // else PSNRET_INVALID_NOCHANGEPAGE (the container then shows this page).
    LRESULT Apply();

    // A busy page whose wait the operator may end: the container's Cancel,
    // Escape and close box then end the wait (CancelWait) instead of being
    // refused, and the container stays open on the page.
    virtual bool CanCancelWait() const { return false; }
    // Ends that wait: the page goes idle, and what it did not apply stays
    // marked.
    virtual void CancelWait() {}

    // The page's own modified flag.
    bool IsModified() const { return modified_; }
    // Clears the flag without telling the site (a container starting a run).
    void ResetModified() { modified_ = false; }
    // What the page applied was not taken in the end (the recorder refused
    // it later): the page counts as changed again, flag 1 and PSM_CHANGED.
    void MarkNotApplied() { SetModified(true); }

protected:
    // Builds the window's children; the window has the dialog id as name.
    virtual void OnInitDialog(QWidget& window) = 0;
    // The window is about to go: its children still exist.
    virtual void OnDestroyWindow() {}
    // The window was shown (true) or hidden (false).
    virtual void OnShowWindow(bool shown) {}
    // Stores the page's values; false keeps the container open on the page.
    virtual bool OnApply() { return true; }
    // Events of the window before it handles them; true when consumed.
    virtual bool OnWindowEvent(QEvent* event) { return false; }

    // The page-changed step: flag 1 and PSM_CHANGED; with false flag 0 and
    // PSM_UNCHANGED.
    void SetModified(bool modified = true);
    // Commands to the container.
    void NotifyUserAdded(const QString& login);
    void NotifyUserRemoved(const QString& login);
    void SetBusy(bool busy);
    // A busy page's wait became one the operator may end, or stopped being
    // one (CanCancelWait): the container looks again.
    void BusyWaitChanged();
    // The site while it may be told something: null without a window and
    // while the window is being made.
    PropertyPageSite* Site() const;

private:
    class PageWindow;

    int dialogId_;
    QString title_;
    bool modified_ = false;
    bool creating_ = false;
    bool busy_ = false;
    PropertyPageSite* site_ = nullptr;
    QPointer<QWidget> window_;
};
