#pragma once
// Every message box and modal dialog goes through one prompt service, so that
// tests can answer them.

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/WinTypes.h"

class QDialog;
class QWidget;

namespace platform {

// Buttons and icons of a message box, and the answers.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class PromptService {
public:
    virtual ~PromptService() = default;
    // Shows a message box and returns the button chosen (IDOK ...).
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) = 0;
    // Runs a dialog modally and returns its result code.
    virtual int RunModal(QDialog& dialog) = 0;
};

// The service in use (a widget-based one unless replaced).
PromptService& Prompt();
// Replaces the service; returns the previous one.
std::unique_ptr<PromptService> SetPromptService(std::unique_ptr<PromptService> service);

// Convenience: Prompt().MessageBox(...).
int ShowMessage(QWidget* parent, const QString& text, const QString& caption, UINT type = MB_OK);

// Shows real message boxes and runs dialogs with exec().
class WidgetPromptService : public PromptService {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) override;
    int RunModal(QDialog& dialog) override;
};

// Answers from a script, recording what was asked. Message boxes without a
// scripted answer get the first button (IDOK, IDYES, IDABORT, IDRETRY);
// dialogs without a scripted handler are rejected (IDCANCEL / 0).
class ScriptedPromptService : public PromptService {
public:
    struct Shown {
        QString text;
        QString caption;
        UINT type;
        int answer;
    };
    using DialogHandler = std::function<int(QDialog&)>;

    void QueueAnswer(int answer) { answers_.push_back(answer); }
    void QueueDialog(DialogHandler handler) { dialogs_.push_back(std::move(handler)); }

    int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) override;
    int RunModal(QDialog& dialog) override;

    const std::vector<Shown>& Messages() const { return shown_; }
    int DialogsRun() const { return dialogsRun_; }
    void Clear() { shown_.clear(); }

private:
    std::deque<int> answers_;
    std::deque<DialogHandler> dialogs_;
    std::vector<Shown> shown_;
    int dialogsRun_ = 0;
};

}  // namespace platform
