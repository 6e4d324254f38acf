#pragma once
// CSecondLiveDlg: the top-level window of a secondary monitor (1 to 3), with
// that monitor's live control filling it. Caption "Wardwell", the program's
// icon, resizable, minimise and maximise boxes; the background is left to the
// control.
//
// Esc, Enter or the close box do not close the window themselves: while it is
// shown they ask the frame to toggle its monitor (which closes it through the
// view).

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "view/MonitorWindowRect.h"

class QVBoxLayout;

class CSecondLiveDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 234;

    // owner: the view's window; onCloseRequest(monitor) when the user closes it.
    CSecondLiveDlg(int monitor, QWidget* owner, std::function<void(int)> onCloseRequest);

    int Monitor() const { return monitor_; }
    // Puts the control's widget into the window, filling it.
    void Attach(QWidget* controlWidget);
    // Places the shown window's client area at `asked` (SecondaryWindowRect:
    // kept whole on one of the screens, its frame allowed for); placed at
    // `asked` again once the window manager has framed it, with the real
    // frame; kept on the screen when resized or framed anew later.
    void Place(const EdgeRect& asked, const QRect& viewScreenRect,
               std::function<std::vector<ScreenArea>()> screens);
    bool IsShownFlag() const { return shown_; }
    void SetShownFlag(bool shown) { shown_ = shown; }

    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement {
        QRect viewScreenRect;
        std::function<std::vector<ScreenArea>()> screens;
        std::optional<EdgeRect> asked;  // until the frame is known
    } placement_;
    void PlaceAt(const EdgeRect& rect);
    void RequestClose();
    bool keepPending_ = false;

    int monitor_;
    bool shown_ = true;
    std::function<void(int)> onCloseRequest_;
    QVBoxLayout* layout_;
};
