/*
 * Swaps the widget message boxes for answers computed from the box type when nobody can see the
 * screen. The text is kept as a log warning.
 */
#include "app/HeadlessPrompt.h"

#include <QGuiApplication>
#include <memory>

#include "platform/Log.h"

int HeadlessPromptService::AnswerFor(UINT type)
{
    // The low four bits select the button set, so icon flags such as MB_ICONWARNING do not affect
    // the answer.
    switch (type & 0xF) {
    case platform::MB_OK: return platform::IDOK;
    case platform::MB_YESNO: return platform::IDNO;
    case platform::MB_ABORTRETRYIGNORE: return platform::IDABORT;
    default: return platform::IDCANCEL;  // OK/Cancel, Yes/No/Cancel, Retry/Cancel
    }
}

int HeadlessPromptService::MessageBox(QWidget*, const QString& text, const QString& caption, UINT type)
{
    const int answer = AnswerFor(type);
    qCWarning(lcApp).noquote() << caption + QStringLiteral(": ") + text;
    return answer;
}

bool IsHeadlessPlatform()
{
    // Call this after the QGuiApplication exists: before that, the name does not reflect the
    // -platform option.
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

void UseHeadlessPromptWhenNeeded()
{
    if (IsHeadlessPlatform())
        platform::SetPromptService(std::make_unique<HeadlessPromptService>());
}
