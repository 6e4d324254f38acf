// A message box shown for a time only: it closes by itself after its limit,
// and one answered before keeps the answer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "platform/Prompt.h"
#include "support/MessageBoxWatch.h"
#include "widgets/ModalRun.h"

namespace {

// Runs each test with the prompt service that shows real message boxes. SetPromptService hands
// back the service it replaces, which is kept here and put back afterwards.
class ModalRunTest : public ::testing::Test {
protected:
    void SetUp() override { previous = platform::SetPromptService(std::make_unique<platform::WidgetPromptService>()); }
    void TearDown() override { platform::SetPromptService(std::move(previous)); }
    std::unique_ptr<platform::PromptService> previous;
};

TEST_F(ModalRunTest, AMessageShownForATimeClosesByItselfAfterIt)
{
    struct Case {
        const char* name;
        UINT type;
        // The time limit gives IDOK for a box with OK alone, but IDCANCEL for a yes/no question,
        // so running out of time is not mistaken for a No.
        int answer;
    } const cases[] = {
        {"OK alone", platform::MB_OK | platform::MB_ICONERROR, platform::IDOK},
        {"a question", platform::MB_YESNO, platform::IDCANCEL},
    };
    for (const Case& c : cases) {
        // Has to exist before the call below, which does not return until the box is closed.
        const testsupport::MessageBoxWatch watch;
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(ShowMessageClosingAfter(nullptr, QStringLiteral("Not saved"), QStringLiteral("Wardwell"), c.type,
                                          std::chrono::milliseconds(300)),
                  c.answer)
            << c.name;
        // Less than the limit of 300, as Qt's coarse timers may fire a little early.
        EXPECT_GE(elapsed.elapsed(), 250) << c.name;
        EXPECT_LT(elapsed.elapsed(), 30000) << c.name;  // a box that stayed would stay for ever
        EXPECT_EQ(watch.Text(), QStringLiteral("Not saved")) << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    }
}

TEST_F(ModalRunTest, AMessageAnsweredInTimeKeepsTheAnswer)
{
    // Clicks No from within the box's own event loop, while the call below is still waiting.
    const testsupport::MessageBoxWatch watch([](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(ShowMessageClosingAfter(nullptr, QStringLiteral("Again?"), QStringLiteral("Wardwell"), platform::MB_YESNO,
                                      std::chrono::minutes(5)),
              platform::IDNO);
    EXPECT_LT(elapsed.elapsed(), 30000);  // not the 5 minutes of the box's limit
}

}  // namespace
