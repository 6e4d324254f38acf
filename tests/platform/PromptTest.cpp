/*
 * Swaps in a prompt service that answers from queues instead of showing windows, and checks its
 * answers, its defaults and what it records.
 */
#include <gtest/gtest.h>

#include <QDialog>

#include "platform/Prompt.h"

using namespace platform;

TEST(Prompt, ScriptedServiceAnswersAndRecords)
{
    // The unique_ptr below takes ownership; this pointer is good only while the service stays
    // installed.
    auto* scripted = new ScriptedPromptService;
    auto previous = SetPromptService(std::unique_ptr<PromptService>(scripted));
    scripted->QueueAnswer(IDNO);
    EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("Exit?"), QStringLiteral("Oriel"), MB_YESNO), IDNO);
    // The queue is empty again, so the buttons decide: IDYES for MB_YESNO, IDOK without it.
    EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("Again?"), QStringLiteral("Oriel"), MB_YESNO), IDYES);
    EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("Done"), QStringLiteral("Oriel")), IDOK);
    ASSERT_EQ(scripted->Messages().size(), 3u);
    EXPECT_EQ(scripted->Messages()[0].text, QStringLiteral("Exit?"));
    EXPECT_EQ(scripted->Messages()[0].answer, IDNO);

    QDialog dialog;
    EXPECT_EQ(Prompt().RunModal(dialog), QDialog::Rejected);
    scripted->QueueDialog([](QDialog& d) {
        d.setWindowTitle(QStringLiteral("seen"));
        return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_EQ(Prompt().RunModal(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("seen"));
    // The run without a queued dialog counts too.
    EXPECT_EQ(scripted->DialogsRun(), 2);
    SetPromptService(std::move(previous));
}
