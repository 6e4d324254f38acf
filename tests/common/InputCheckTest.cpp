/*
 * Checks how text fields are searched for restricted characters, how those are stripped while the
 * caret keeps its place, and how a balloon under the field explains it. A search can show the
 * balloon on request, and stripping shows it too, with texts taken from the process-wide language
 * service or from built-in English. The English expectations need that service to be absent or
 * without these keys, so the test that installs one destroys it at the end. The last test covers
 * the dialog helpers that set fonts and enabled states.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/InputCheck.h"

namespace {

// The fixed sentence is followed by the restricted characters, each with a space before it.
const QString kEnglishMessage = QStringLiteral(
    "The symbol you entered is restricted. Following symbols are restricted: * ? \" < > |");

// The balloon is looked up by object name among the field's children. The result is null until one
// has been shown, and a hidden balloon is still found.
QWidget* Balloon(QWidget* field) { return field->findChild<QWidget*>(QStringLiteral("input_balloon")); }

// Gives an empty string when the balloon or the label is absent, so a comparison fails instead of
// crashing on a null pointer.
QString BalloonText(QWidget* field, const char* part)
{
    QWidget* balloon = Balloon(field);
    auto* label = balloon ? balloon->findChild<QLabel*>(QString::fromLatin1(part)) : nullptr;
    return label ? label->text() : QString();
}

// A file-name field as the setup pages wire it: every edit is checked and the
// restricted characters are stripped at once.
struct FileNameField {
    // Must stay declared before edit, whose initializer already takes the dialog as its parent.
    // The dialog also deletes the edit.
    QDialog dialog;
    QLineEdit* edit = new QLineEdit(&dialog);

    FileNameField()
    {
        // textEdited reports edits by the user and is not emitted by setText, so rewriting the
        // text from inside the handler does not start the check again.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this] {
            if (HasRestrictedChars(edit, 0, kFileNameRestrictedChars))
                StripRestrictedChars(edit, 0, kFileNameRestrictedChars);
        });
        dialog.show();
    }
};

}  // namespace

TEST(InputCheck, FindsRestrictedCharacters)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("a.b"));
    EXPECT_EQ(HasRestrictedChars(&edit, 1, kFileNameRestrictedChars), 0);
    EXPECT_EQ(Balloon(&edit), nullptr);
    edit.setText(QStringLiteral("a?b"));
    EXPECT_EQ(HasRestrictedChars(&edit, 0, kFileNameRestrictedChars), 1);
    EXPECT_EQ(Balloon(&edit), nullptr) << "no balloon unless asked";
    // The second argument asks for the balloon here. The result is 1 with or without it.
    EXPECT_EQ(HasRestrictedChars(&edit, 1, kFileNameRestrictedChars), 1);
    ASSERT_NE(Balloon(&edit), nullptr);
    // The edit itself was never shown, so the balloon can be visible only as a window of its own.
    EXPECT_TRUE(Balloon(&edit)->isVisible());
    HideInputBalloon(&edit);
    EXPECT_FALSE(Balloon(&edit)->isVisible());

    EXPECT_EQ(HasRestrictedChars(&edit, 1, QStringView()), 0) << "no set: nothing is checked";
    // The star is character 260, one past the part that is searched.
    edit.setText(QString(259, u'a') + u'*');
    EXPECT_EQ(HasRestrictedChars(&edit, 0, kFileNameRestrictedChars), 0) << "only the first 259 characters";

    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("x<y"));
    EXPECT_EQ(HasRestrictedChars(&combo, 0, kFileNameRestrictedChars), 1);
    QPushButton button(QStringLiteral("a|b"));
    EXPECT_EQ(HasRestrictedChars(&button, 0, kFileNameRestrictedChars), 0) << "not a text field";
    EXPECT_EQ(HasRestrictedChars(nullptr, 1, kFileNameRestrictedChars), 0);
}

TEST(InputCheck, StripsAndShowsTheBalloon)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("a|b"));
    edit.setCursorPosition(2);  // after the bar
    // For stripping, the second argument tells the kind of field: 0 for a plain edit, 1 for a
    // combo box with an edit part. A kind that does not match the widget gives -1.
    EXPECT_EQ(StripRestrictedChars(&edit, 0, kFileNameRestrictedChars), 1);
    EXPECT_EQ(edit.text(), u"ab");
    // The caret moves back by one for each character removed before it: 2 - 1 = 1.
    EXPECT_EQ(edit.cursorPosition(), 1) << "after the a";
    EXPECT_EQ(BalloonText(&edit, "balloon_title"), u"Restricted symbols found");
    EXPECT_EQ(BalloonText(&edit, "balloon_message"), kEnglishMessage);

    edit.setText(QStringLiteral("**x?"));
    edit.setCursorPosition(4);
    // All three removed characters stand before the caret, so it goes from 4 to 1.
    StripRestrictedChars(&edit, 0, kFileNameRestrictedChars);
    EXPECT_EQ(edit.text(), u"x");
    EXPECT_EQ(edit.cursorPosition(), 1) << "a pasted run keeps the caret at the end";

    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("c\"d"));
    EXPECT_EQ(StripRestrictedChars(&combo, 1, kFileNameRestrictedChars), 1);
    EXPECT_EQ(combo.currentText(), u"cd");
    QComboBox fixed;
    EXPECT_EQ(StripRestrictedChars(&fixed, 1, kFileNameRestrictedChars), -1) << "no edit part";
    EXPECT_EQ(StripRestrictedChars(&combo, 0, kFileNameRestrictedChars), -1) << "a combo box is not an edit";
    EXPECT_EQ(StripRestrictedChars(&edit, 0, QStringView()), 0);
}

TEST(InputCheck, TypingARestrictedCharacter)
{
    FileNameField field;
    QTest::keyClicks(field.edit, QStringLiteral("ab"));
    // The caret now stands between a and b. The bar makes "a|b" with the caret at 2, and stripping
    // returns it to 1, which is why the later c lands in the middle.
    QTest::keyClick(field.edit, Qt::Key_Left);
    QTest::keyClicks(field.edit, QStringLiteral("|"));
    EXPECT_EQ(field.edit->text(), u"ab");
    EXPECT_EQ(field.edit->cursorPosition(), 1);
    ASSERT_NE(Balloon(field.edit), nullptr);
    EXPECT_TRUE(Balloon(field.edit)->isVisible());
    EXPECT_EQ(BalloonText(field.edit, "balloon_message"), kEnglishMessage);
    QTest::keyClicks(field.edit, QStringLiteral("c"));
    EXPECT_EQ(field.edit->text(), u"acb");
}

TEST(InputCheck, BalloonTextsFromTheLanguage)
{
    CreateLanguage();
    ASSERT_TRUE(GetLanguage()->InitXML(u"<lang><COMMON><other>x</other></COMMON></lang>"));
    EXPECT_EQ(RestrictedCharsBalloonTitle(), u"Restricted symbols found") << "a section without the keys";
    ASSERT_TRUE(GetLanguage()->InitXML(u"<lang><COMMON><msg_invalid_input_caps>Unzul\u00e4ssig</msg_invalid_input_caps>"
                                       u"<msg_invalid_input>Nicht erlaubt:</msg_invalid_input></COMMON></lang>"));
    EXPECT_EQ(RestrictedCharsBalloonTitle(), QStringLiteral("Unzul\u00e4ssig"));
    EXPECT_EQ(RestrictedCharsBalloonMessage(u"<>"), u"Nicht erlaubt: < >");
    ASSERT_TRUE(GetLanguage()->InitXML(QStringLiteral("<lang><COMMON><msg_invalid_input>") + QString(250, u'm') +
                                       QStringLiteral("</msg_invalid_input></COMMON></lang>")));
    // The 250 letters and six characters with a space each make 262, cut to 259.
    EXPECT_EQ(RestrictedCharsBalloonMessage(kFileNameRestrictedChars).size(), 259) << "the message is cut";
    // Left in place, this document would supply the balloon texts of tests that run later.
    DestroyLanguage();
}

TEST(DialogHelpers, FontAndEnableReachDirectChildrenOnly)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    auto* button = new QPushButton(&dialog);
    layout->addWidget(edit);
    layout->addWidget(button);
    auto* inner = new QLabel(button);
    // Set explicitly on the label, so that it does not inherit a new font from the button.
    QFont odd(QStringLiteral("Serif"), 31);
    inner->setFont(odd);

    SetDefaultGuiFont(&dialog);
    EXPECT_EQ(edit->font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    EXPECT_EQ(inner->font().pointSize(), 31) << "grandchildren keep their font";

    inner->setEnabled(true);
    EnableChildWindows(&dialog, false);
    // Disabling the button also disables the label inside it. Qt enables the label again with the
    // button, because it was never disabled itself.
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(dialog.isEnabled());
    EnableChildWindows(&dialog, true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
    SetDefaultGuiFont(nullptr);
    EnableChildWindows(nullptr, true);
}
