#pragma once
// What the hunt flows of NVR remote setup and its neighbours share: what the
// recorder holds now (another client's read), what the operator was told, and
// the program settled (both sessions up, nothing queued) before and after an
// apply.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <string>

#include "FlowSupport.h"
#include "link/NetworkMngr.h"
#include "setup/SetupDlg.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"

namespace flows {

inline const QString kRefusedOnTheNvr = QStringLiteral("changed on the NVR");
inline const QString kChangedWhileOpen = QStringLiteral("changed while this window was open");

// In a reply's text: replaces the first `from` at or after the first `after`
// (the whole text when empty).
inline void ReplaceIn(QString& text, const QString& after, const QString& from, const QString& to)
{
    const qsizetype start = after.isEmpty() ? 0 : text.indexOf(after);
    ASSERT_GE(start, 0) << after.toStdString();
    const qsizetype at = text.indexOf(from, start);
    ASSERT_GE(at, 0) << from.toStdString() << " after " << after.toStdString();
    text.replace(at, from.size(), to);
}

class SetupHuntFlow : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    // What the recorder holds of that read now (another client's read).
    QString Held(int code)
    {
        testsupport::OtherClient reader(Recorder().Port());
        EXPECT_TRUE(reader.LoggedIn());
        return reader.Read(code).value_or(QString());
    }

    std::string Told(std::size_t from)
    {
        QStringList texts;
        for (std::size_t i = from; i < Operator().Messages().size(); ++i)
            texts << Operator().Messages()[i].text;
        return texts.isEmpty() ? std::string("nothing") : texts.join(u" | ").toStdString();
    }
    // Nothing told since `from` says that something changed on the recorder
    // (nobody else touched it).
    ::testing::AssertionResult NeverRefused(std::size_t from)
    {
        for (std::size_t i = from; i < Operator().Messages().size(); ++i) {
            const QString& text = Operator().Messages()[i].text;
            if (text.contains(kRefusedOnTheNvr) || text.contains(kChangedWhileOpen) ||
                text.contains(QStringLiteral("Failed")))
                return ::testing::AssertionFailure() << "told: " << text.toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult Settled(const Program& program)
    {
        if (testsupport::WaitUntil(
                [&] {
                    CNetworkMngr* manager = program.View().NetworkManager();
                    return program.ShowsConnected() && program.View().IsRecorderConnected(0) &&
                           program.View().IsRecorderConnected(1) && manager && manager->PendingCommands().empty();
                },
                kStateWait))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the program did not settle: " << program.Status().toStdString();
    }

    // The program connected and settled, the window the command opens handed
    // to `operate`; then cancelled.
    template <class D>
    void InWindow(int command, const std::function<void(Program&, D&)>& operate)
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            ASSERT_TRUE(WaitForStorageStatus(program));
            ASSERT_TRUE(Settled(program));
            EXPECT_TRUE(OperateDialog<D>(
                QStringLiteral("window"), [&] { program.Choose(command); },
                [&](D& window) { operate(program, window); }, platform::IDCANCEL))
                << "the window opened";
        });
        EXPECT_EQ(code, 1);
    }

    // The operator applies; a command of that code goes and the program has sent what it queued.
    ::testing::AssertionResult ApplyAndSettle(CSetupDlg& setup, const Program& program, int code)
    {
        const qsizetype sent = Recorder().Count(code);
        Apply(setup);
        if (!Recorder().WaitForCommands(code, sent + 1))
            return ::testing::AssertionFailure() << code << " never sent";
        return Settled(program);
    }
};

}  // namespace flows
