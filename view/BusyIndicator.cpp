#include "view/BusyIndicator.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CBusyIndicator::CBusyIndicator(QWidget* owner, const QString& caption, const QString& text) : QDialog(owner)
{
    setObjectName(QString::fromLatin1(kObjectName));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("busyText"));
    layout->addWidget(label_);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("busyBar"));
    bar->setRange(0, 0);  // no end known: the bar only moves
    bar->setTextVisible(false);
    layout->addWidget(bar);
    setCursor(Qt::WaitCursor);
}

QString CBusyIndicator::Text() const
{
    return label_->text();
}

void CBusyIndicator::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
