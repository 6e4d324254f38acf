/*
 * Looks for restricted characters in text fields and warns about them in a balloon under the
 * field. One check only reports a hit, the other also removes the characters and mends the caret;
 * both end in ShowInputBalloon. That function keeps one balloon per field, as a direct child found
 * again by its object name, so no list of balloons is needed and Qt deletes each with its field.
 * Two small helpers at the end set the font and the enabled state of a window's direct children.
 */
#include "common/ui/InputCheck.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "common/Language.h"
#include "common/FixedText.h"

namespace {

constexpr int kCheckedCharacters = 259;
constexpr int kBalloonTextWidth = 260;  // 259 characters
constexpr int kBalloonTimeoutMs = 10000;
const QString kBalloonName = QStringLiteral("input_balloon");

// The warning balloon of one field: a tool-tip window with an error icon, a
// bold title and the message. It belongs to the field.
class InputBalloon : public QFrame {
public:
    // A child of the field by ownership, yet a window of its own through the tool-tip flag, so the
    // field's edges do not clip it.
    explicit InputBalloon(QWidget* field) : QFrame(field, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setObjectName(kBalloonName);
        setFrameShape(QFrame::Box);
        auto* icon = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
        title_ = new QLabel(this);
        title_->setObjectName(QStringLiteral("balloon_title"));
        title_->setTextFormat(Qt::PlainText);
        QFont bold = title_->font();
        bold.setBold(true);
        title_->setFont(bold);
        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("balloon_message"));
        // The message may list angle brackets, which automatic format detection could take for
        // rich text.
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(true);
        auto* header = new QHBoxLayout;
        header->addWidget(icon);
        header->addWidget(title_, 1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(header);
        layout->addWidget(message_);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
    }

    void Show(const QString& title, const QString& message)
    {
        title_->setText(title);
        message_->setText(message);
        adjustSize();
        auto* field = parentWidget();
        // A window is placed in screen coordinates, so the field's lower left corner is mapped
        // first.
        move(field->mapToGlobal(QPoint(0, field->height())));
        show();
        raise();
        // Starting a running timer begins the time anew: a warning repeated after 8 seconds stays
        // for another full 10.
        timer_.start(kBalloonTimeoutMs);
    }

private:
    QLabel* title_;
    QLabel* message_;
    QTimer timer_;
};

InputBalloon* BalloonOf(QWidget* field)
{
    // The class declares no meta-object of its own, so the type alone would match other frames;
    // the name singles out the balloon.
    return field ? field->findChild<InputBalloon*>(kBalloonName, Qt::FindDirectChildrenOnly) : nullptr;
}

std::optional<QString> FieldText(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line->text();
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->currentText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(field))
        return rich->toPlainText();
    // No value means that the widget is not a text field, which differs from a field with an empty
    // text.
    return std::nullopt;
}

QLineEdit* LineEditOf(QWidget* window, bool child)
{
    if (!window)
        return nullptr;
    if (!child)
        return qobject_cast<QLineEdit*>(window);
    // A combo box that is not editable has no line edit and gives null here.
    if (auto* combo = qobject_cast<QComboBox*>(window))
        return combo->lineEdit();
    return window->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

QString RestrictedCharsBalloonTitle()
{
    QString title = QStringLiteral("Restricted symbols found");
    GetLangText(u"COMMON", u"msg_invalid_input_caps", &title, kBalloonTextWidth - 1);
    return title;
}

QString RestrictedCharsBalloonMessage(QStringView restricted)
{
    QString message = QStringLiteral("The symbol you entered is restricted. Following symbols are restricted:");
    GetLangText(u"COMMON", u"msg_invalid_input", &message, kBalloonTextWidth - 1);
    // The characters \"*?\" add \" * ?\" to the lead. The cut comes afterwards, so with a very
    // long lead the last characters of the list are lost first.
    for (QChar c : restricted)
        message.append(u' ').append(c);
    return CutToWidth(message, kBalloonTextWidth);
}

int HasRestrictedChars(QWidget* edit, int show, QStringView restricted)
{
    if (restricted.isEmpty())
        return 0;
    const std::optional<QString> text = FieldText(edit);
    if (!text)
        return 0;
    // The cut to the text's own size matters, as first() must not be asked for more than there is.
    for (QChar c : QStringView(*text).first(std::min<qsizetype>(text->size(), kCheckedCharacters))) {
        if (restricted.contains(c)) {
            if (show)
                ShowRestrictedCharsBalloon(edit, restricted);
            return 1;
        }
    }
    return 0;
}

int StripRestrictedChars(QWidget* window, int child, QStringView restricted)
{
    if (restricted.isEmpty())
        return 0;
    QLineEdit* edit = LineEditOf(window, child != 0);
    if (!edit)
        return -1;
    const QString text = edit->text();
    // Read before setText, which moves the caret to the end.
    const int caret = edit->cursorPosition();
    QString kept;
    kept.reserve(text.size());
    int removedBeforeCaret = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // With * and ? restricted, \"a*b?c\" and the caret at 4 give \"abc\" and two removals
        // before the caret, so it ends at 2, still between b and c.
        if (!restricted.contains(text[i]))
            kept.append(text[i]);
        else if (i < caret)
            ++removedBeforeCaret;
    }
    // A text without them (also an empty one) is left alone, without a word.
    if (kept.size() == text.size())
        return 0;
    // setText does not emit textEdited, so a slot on that signal can call this function without
    // being entered again.
    edit->setText(kept);
    edit->setCursorPosition(std::max(0, caret - removedBeforeCaret));
    QApplication::beep();
    // The balloon belongs to the line edit, also when a combo box was passed in; hiding it later
    // takes that same line edit.
    return ShowRestrictedCharsBalloon(edit, restricted);
}

int ShowRestrictedCharsBalloon(QWidget* edit, QStringView restricted)
{
    return ShowInputBalloon(edit, RestrictedCharsBalloonTitle(), RestrictedCharsBalloonMessage(restricted));
}

int ShowInputBalloon(QWidget* edit, const QString& title, const QString& message)
{
    if (!edit)
        return 0;
    InputBalloon* balloon = BalloonOf(edit);
    if (!balloon)
        balloon = new InputBalloon(edit);
    balloon->Show(CutToWidth(title, kBalloonTextWidth), CutToWidth(message, kBalloonTextWidth));
    return 1;
}

void HideInputBalloon(QWidget* edit)
{
    // The balloon is hidden, not deleted, and the next warning in this field uses it again.
    if (InputBalloon* balloon = BalloonOf(edit))
        balloon->hide();
}

void SetDefaultGuiFont(QWidget* window)
{
    if (!window)
        return;
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Widgets deeper down take the font from their parent unless they have set their own.
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setFont(font);
}

void EnableChildWindows(QWidget* window, bool enable)
{
    if (!window)
        return;
    // Disabling a child also disables what lies inside it, while the window itself stays enabled.
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(enable);
}
