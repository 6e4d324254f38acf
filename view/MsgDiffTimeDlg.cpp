/*
 * Builds the clock notice in dialog units, with texts from the language table and English ones to
 * fall back on. The dialog stores nothing for later runs: the caller reads HideLater after it ends
 * and has to keep the choice.
 */
#include "view/MsgDiffTimeDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "platform/Prompt.h"

CMsgDiffTimeDlg::CMsgDiffTimeDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Wardwell"));
    setFixedSize(DluToPixels(QSize(278, 85)));

    text_ = CreateDlgItem<QLabel>(this, kText, QRect(7, 7, 264, 40));
    text_->setWordWrap(true);
    text_->setText(LangText(u"DIFF_TIME_MSG", u"msg1",
                            QStringLiteral("The  NVR time differ from the PC time more than 10 Minutes.\n"
                                           "You can syncronize the NVR time through the NTP server or the PC.\n"
                                           "(Menu>NVR setup>System)")));
    hide_ = CreateDlgItem<QCheckBox>(this, kHideCheck, QRect(7, 50, 264, 10));
    hide_->setText(LangText(u"DIFF_TIME_MSG", u"msg2",
                            QStringLiteral("Hide this message later. (Ignore difference of the time )")));
    ok_ = CreateDlgItem<QPushButton>(this, platform::IDOK, QRect(114, 65, 50, 14));
    ok_->setText(LangText(u"COMMON", u"ok", QStringLiteral("OK")));
    ok_->setDefault(true);

    // Noted at each toggle, so the choice holds however the dialog ends, Escape and the title bar
    // included.
    connect(hide_, &QCheckBox::toggled, this, [this](bool on) { hideLater_ = on; });
    // Ends with the platform's IDOK as the result, while Escape gives QDialog's Rejected.
    connect(ok_, &QPushButton::clicked, this, [this] { done(platform::IDOK); });
}
