#pragma once
// Message boxes when the program runs without a screen that a person sees
// (the "offscreen" and "minimal" display platforms): nobody could ever answer
// a box there, so a box with the OK button alone is written to the log and
// taken as read, and a question gets its cancelling answer (Cancel, No,
// Abort), never a confirming one. Dialogs run as usual.

#include "platform/Prompt.h"

class HeadlessPromptService : public platform::WidgetPromptService {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) override;

    // The answer given to a box of that type.
    static int AnswerFor(UINT type);
};

// True when the display platform in use shows nothing to a person.
bool IsHeadlessPlatform();

// Installs HeadlessPromptService when IsHeadlessPlatform().
void UseHeadlessPromptWhenNeeded();
