#include "view/SecondLiveDlg.h"

#include "widgets/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "common/ui/DialogUnits.h"

CSecondLiveDlg::CSecondLiveDlg(int monitor, QWidget* owner, std::function<void(int)> onCloseRequest)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                         Qt::WindowCloseButtonHint),
      monitor_(monitor),
      onCloseRequest_(std::move(onCloseRequest)),
      layout_(new QVBoxLayout(this))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Wardwell"));
    setWindowIcon(QApplication::windowIcon());
    setModal(false);
    setSizeGripEnabled(true);
    // The live control paints the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    resize(DluToPixels(QSize(334, 198)));
    // Placed again once the window manager has framed it (watched from
    // before its first show): where it was asked to be, not where the window
    // manager showed it meanwhile; and where it is, when the frame changes
    // later.
    WhenFramed(*this, [this] {
        if (!placement_.screens || windowState() != Qt::WindowNoState)
            return;
        PlaceAt(placement_.asked.value_or(EdgeRect::From(geometry())));
        placement_.asked.reset();
    });
}

void CSecondLiveDlg::Place(const EdgeRect& asked, const QRect& viewScreenRect,
                           std::function<std::vector<ScreenArea>()> screens)
{
    if (!screens)
        return;
    placement_ = {viewScreenRect, screens, std::nullopt};
    // Until the window manager reports the frame, what was asked is kept for
    // the placement with it.
    if (!ReportedFrameMargins(*this))
        placement_.asked = asked;
    PlaceAt(asked);
}

void CSecondLiveDlg::PlaceAt(const EdgeRect& rect)
{
    setGeometry(SecondaryWindowRect(rect, placement_.viewScreenRect, placement_.screens(), FrameMarginsOf(*this)));
}

void CSecondLiveDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Resized while shown once framed (by the window manager, which may
    // carry out an earlier request late, or by the operator): its frame is
    // kept on a screen, from the event loop.
    if (!isVisible() || placement_.asked || keepPending_ || !placement_.screens)
        return;
    keepPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            keepPending_ = false;
            if (isVisible() && windowState() == Qt::WindowNoState && placement_.screens && !placement_.asked)
                PlaceAt(EdgeRect::From(geometry()));
        },
        Qt::QueuedConnection);
}

void CSecondLiveDlg::Attach(QWidget* controlWidget)
{
    controlWidget->setParent(this);
    layout_->addWidget(controlWidget);
    controlWidget->show();
}

void CSecondLiveDlg::accept()
{
    RequestClose();
}

void CSecondLiveDlg::reject()
{
    RequestClose();
}

void CSecondLiveDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    RequestClose();
}

void CSecondLiveDlg::RequestClose()
{
    if (!shown_)
        return;
    shown_ = false;
    if (onCloseRequest_)
        onCloseRequest_(monitor_);
}
