/*
 * Routes message boxes and modal dialogs through one replaceable service object held in a
 * function-local static. Callers reach it through Prompt() or ShowMessage(). The widget service
 * builds a real QMessageBox from the bits of the type value and maps the clicked button back to an
 * ID, while the scripted service takes its replies from queues in the order they were added and
 * records what was asked.
 */
#include "platform/Prompt.h"

#include <QDialog>
#include <QMessageBox>
#include <mutex>

namespace platform {
namespace {

std::unique_ptr<PromptService>& Current()
{
    static std::unique_ptr<PromptService> s = std::make_unique<WidgetPromptService>();
    return s;
}

// The low four bits of the type select the button set, so icon and default-button flags do not
// affect the answer: 0x24 gives 4, MB_YESNO, and so IDYES.
int FirstButton(UINT type)
{
    switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}

}  // namespace

// The reference is valid only while that service lives; after a replacement, the caller of
// SetPromptService owns the old one.
PromptService& Prompt() { return *Current(); }

// Passing null puts a fresh widget service in place, so Prompt() has an object to dereference
// afterwards.
std::unique_ptr<PromptService> SetPromptService(std::unique_ptr<PromptService> service)
{
    auto old = std::move(Current());
    Current() = service ? std::move(service) : std::make_unique<WidgetPromptService>();
    return old;
}

int ShowMessage(QWidget* parent, const QString& text, const QString& caption, UINT type)
{
    return Prompt().MessageBox(parent, text, caption, type);
}

int WidgetPromptService::MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Button {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Button> buttons;
    switch (type & 0xF) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (auto& b : buttons)
        all |= b.button;
    box.setStandardButtons(all);
    // With type 0x124 (Yes/No, question icon, second default) this is 1, so No is preselected; a
    // lone OK button stays at 0.
    std::size_t def = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[def].button);
    if (type & MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
    for (auto& b : buttons)
        if (b.button == chosen)
            return b.id;
    // Reached only when exec() returned none of the listed buttons.
    return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
}

int WidgetPromptService::RunModal(QDialog& dialog) { return dialog.exec(); }

int ScriptedPromptService::MessageBox(QWidget*, const QString& text, const QString& caption, UINT type)
{
    int answer = FirstButton(type);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    shown_.push_back({text, caption, type, answer});
    return answer;
}

int ScriptedPromptService::RunModal(QDialog& dialog)
{
    ++dialogsRun_;
    if (dialogs_.empty())
        return QDialog::Rejected;
    // The handler leaves the queue before it runs, so a dialog it opens itself takes the next one.
    auto handler = std::move(dialogs_.front());
    dialogs_.pop_front();
    return handler(dialog);
}

}  // namespace platform
