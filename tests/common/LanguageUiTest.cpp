/*
 * Checks which text SetDlgItemLangText leaves on a control: the entry of the selected language,
 * the caller's fallback, or the text already there. The test writes its own language file, creates
 * the language service, gives it the folder and selects the language before any lookup. Controls
 * are addressed by numbers held in their object names. The service is destroyed before the last
 * check, which shows the fallback at work without it.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/LanguageUi.h"
#include "platform/Files.h"
#include "support/TestEnv.h"

TEST(LanguageUi, ControlTextsFromTheLanguageFileOrTheFallback)
{
    const QString folder = testsupport::TestRoot() + QStringLiteral("/ui-location");
    QDir().mkpath(folder);
    // The long entry holds 256 characters, one more than the longest text that is shown.
    // SelectLanguage is later given T, the text of language_name.
    ASSERT_TRUE(platform::WriteFileAtomically(
        folder + QStringLiteral("/t.mnlng"),
        "<l><LANG_OPTIONS><language_name>T</language_name></LANG_OPTIONS>"
        "<COMMON><ok>Gut</ok><close>Zu</close><group_notice>Hinweis:</group_notice><long>" +
            QByteArray(256, 'x') + "</long></COMMON></l>"));
    CLanguage* language = CreateLanguage();
    language->SetFolder(folder);
    ASSERT_TRUE(language->SelectLanguage(QStringLiteral("T")));

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // The decimal object name is what ties a widget to its control number. The layout makes each
    // widget a child of the dialog, which then owns and deletes it.
    auto add = [&](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        layout->addWidget(w);
        return w;
    };
    auto* ok = static_cast<QPushButton*>(add(new QPushButton(QStringLiteral("OK")), 1));
    auto* label = static_cast<QLabel*>(add(new QLabel(QStringLiteral("Resource")), 1003));
    auto* edit = static_cast<QLineEdit*>(add(new QLineEdit(QStringLiteral("Resource")), 1004));
    auto* group = static_cast<QGroupBox*>(add(new QGroupBox(QStringLiteral("Notice:")), 1589));
    // A child of the group box and not of the dialog itself, so finding 1005 takes a search
    // through nested children.
    auto* inner = new QLabel(QStringLiteral("Inner"), group);
    inner->setObjectName(QStringLiteral("1005"));

    SetDlgItemLangText(&dialog, 1, u"COMMON", u"ok", QStringLiteral("OK"));
    EXPECT_EQ(ok->text(), QStringLiteral("Gut"));
    SetDlgItemLangText(&dialog, 1589, u"COMMON", u"group_notice", QString());
    EXPECT_EQ(group->title(), QStringLiteral("Hinweis:"));
    SetDlgItemLangText(&dialog, 1005, u"COMMON", u"close", QString());
    EXPECT_EQ(inner->text(), QStringLiteral("Zu")) << "controls inside containers are found";

    SetDlgItemLangText(&dialog, 1003, u"COMMON", u"missing", QString());
    EXPECT_EQ(label->text(), QStringLiteral("Resource")) << "missing key, empty fallback: unchanged";
    SetDlgItemLangText(&dialog, 1003, u"COMMON", u"long", QString());
    EXPECT_EQ(label->text(), QStringLiteral("Resource")) << "a text longer than 255 is not shown";
    SetDlgItemLangText(&dialog, 1004, u"COMMON", u"missing", QStringLiteral("Fallback"));
    EXPECT_EQ(edit->text(), QStringLiteral("Fallback"));
    SetDlgItemLangText(&dialog, 4242, u"COMMON", u"ok", QStringLiteral("x"));  // no such control
    // A null dialog is accepted; this call passes by returning.
    SetDlgItemLangText(nullptr, 1, u"COMMON", u"ok", QStringLiteral("x"));

    DestroyLanguage();
    // The language file has an ok entry, "Gut", so seeing the fallback here proves that nothing is
    // looked up after DestroyLanguage.
    SetDlgItemLangText(&dialog, 1004, u"COMMON", u"ok", QStringLiteral("No service"));
    EXPECT_EQ(edit->text(), QStringLiteral("No service"));
}
