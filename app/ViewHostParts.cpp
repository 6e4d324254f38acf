/*
 * Connects the view's host to the splash window and the login dialog. The splash is held by a
 * QPointer, which turns null once the window has deleted itself, so its methods test it first.
 */
#include "app/ViewHostParts.h"

#include <QCoreApplication>
#include <QEvent>

#include "app/LoginDlg.h"
#include "app/Skin.h"
#include "app/SplashWnd.h"

SplashForView::SplashForView(CSplashWnd* splash) : splash_(splash) {}

SplashForView::~SplashForView() = default;

bool SplashForView::IsOpen() const
{
    return splash_ && splash_->HasWindow();
}

void SplashForView::Close()
{
    if (splash_)
        splash_->close();
    splash_.clear();
}

void SplashForView::Raise()
{
    if (splash_) {
        splash_->raise();
        splash_->activateWindow();
    }
}

std::unique_ptr<IViewSplash> CreateViewSplash(const QString& text, QWidget* owner, const QRect& rect)
{
    auto* splash = new CSplashWnd(skin::kSplashPicture, text, owner, rect);
    if (!splash->HasWindow()) {
        // A window that was never shown does not close and delete itself, so it is freed by hand
        // here.
        delete splash;
        return nullptr;
    }
    return std::make_unique<SplashForView>(splash);
}

int RunExitLogin(AccountId presetUser, int clamp, QRect* dialogRect)
{
    CLoginDlg login;
    login.SetUserById(presetUser);
    login.SetExitMode();
    login.SetClamp(clamp);
    const int result = login.DoModal(nullptr);
    // Read after the dialog has ended, whatever its result was.
    if (dialogRect)
        *dialogRect = login.WindowRect();
    return result;
}
