#include "app/AboutDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "common/Language.h"
#include "app/AppVersion.h"
#include "common/ui/DialogUnits.h"
#include "app/Placement.h"
#include "app/Skin.h"
#include "platform/Format.h"
#include "platform/Prompt.h"

// Build 55 with revision 2 gives 5502, and with revision 131 gives 55131, so the last group cannot
// be split back without knowing the revision's width.
QString FormatVersionText(const VersionParts& pd, const VersionParts& fl)
{
    return platform::FormatText(u"PD Version : %d.%d.%d%02d\nFL Version : %d.%d.%d%02d",
                                {pd.major, pd.minor, pd.build, pd.revision, fl.major, fl.minor, fl.build,
                                 fl.revision});
}

VersionParts ProgramProductVersion()
{
    using appversion::kProduct;
    return {kProduct[0], kProduct[1], kProduct[2], kProduct[3]};
}

VersionParts ProgramFileVersion()
{
    using appversion::kFile;
    return {kFile[0], kFile[1], kFile[2], kFile[3]};
}

QString ComposeAboutText(const QString& title, const QString& versionText, int currentYear)
{
    return title + QChar('\n') + versionText + QStringLiteral("\n\n") +
           QStringLiteral("Copyright (C) Halden, 2011-%1").arg(currentYear);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(DluToPixels(QSize(182, 100)));

    auto* group = new QGroupBox(this);
    group->setGeometry(DluToPixels(QRect(7, 7, 168, 68)));
    auto* icon = new QLabel(this);
    icon->setPixmap(skin::ProgramIcon().pixmap(32, 32));
    icon->setGeometry(DluToPixels(QRect(14, 16, 21, 20)));
    text_ = new QLabel(this);
    text_->setObjectName(QString::number(IDC_ABOUT_TEXT));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setGeometry(DluToPixels(QRect(36, 12, 136, 60)));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(platform::IDOK));
    ok->setDefault(true);
    ok->setGeometry(DluToPixels(QRect(66, 80, 50, 14)));
    connect(ok, &QPushButton::clicked, this, [this] { done(platform::IDOK); });
}

void CAboutDlg::InitDialog()
{
    setWindowTitle(LangText(u"MAIN_WINDOW", u"about_caption", QStringLiteral("About")));
    const QString title = LangText(u"MAIN_WINDOW", u"title-128", QStringLiteral("Wardwell"));
    const QString version = FormatVersionText(ProgramProductVersion(), ProgramFileVersion());
    // The year is read in UTC, so near New Year it can differ from the local one.
    text_->setText(ComposeAboutText(title, version, QDateTime::currentDateTimeUtc().date().year()));
}

QString CAboutDlg::Text() const { return text_->text(); }

// Escape and the window's close button arrive here through QDialog, whose own reject would end
// with Rejected (0) instead of IDCANCEL.
void CAboutDlg::reject() { done(platform::IDCANCEL); }

int CAboutDlg::DoModal(QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    // setParent without flags would turn the dialog into a plain child widget inside the owner;
    // passing the current flags keeps it a window.
    if (owner && owner != parentWidget())
        setParent(owner, windowFlags());
    InitDialog();
    const QRect around = owner && owner->isVisible() ? owner->frameGeometry() : PrimaryWorkArea();
    move(CentredTopLeft(size(), around));
    return platform::Prompt().RunModal(*this);
}
