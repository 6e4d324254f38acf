#include "view/SecondLiveDlg.h"

#include "widgets/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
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
    // before its first show).
    WhenFramed(*this, [this] {
        if (placement_.screens && windowState() == Qt::WindowNoState)
            Place(EdgeRect::From(geometry()), placement_.viewScreenRect, placement_.screens);
    });
}

void CSecondLiveDlg::Place(const EdgeRect& asked, const QRect& viewScreenRect,
                           std::function<std::vector<ScreenArea>()> screens)
{
    if (!screens)
        return;
    placement_ = {viewScreenRect, screens};
    setGeometry(SecondaryWindowRect(asked, viewScreenRect, screens(), FrameMarginsOf(*this)));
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
