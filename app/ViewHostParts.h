#pragma once
// The parts of the view's host (view/ViewHost.h) that the program's windows
// provide: the splash window and the exit confirmation by login.

#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

#include "view/ViewHost.h"

class CSplashWnd;
class QWidget;

// A CSplashWnd as the view holds it. The window deletes itself when it closes.
class SplashForView : public IViewSplash {
public:
    explicit SplashForView(CSplashWnd* splash);
    ~SplashForView() override;  // leaves the window open
    bool IsOpen() const override;
    void Close() override;
    void Raise() override;

private:
    QPointer<CSplashWnd> splash_;
};

// The splash picture (bitmap 243) with the text over rect; null when no
// picture can be shown.
std::unique_ptr<IViewSplash> CreateViewSplash(const QString& text, QWidget* owner, const QRect& rect);

// The login dialog in its exit mode with the account preset: IDOK when the
// operator confirmed the exit; *dialogRect gets the dialog's rectangle.
int RunExitLogin(AccountId presetUser, int clamp, QRect* dialogRect);
