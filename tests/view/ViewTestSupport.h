#pragma once
// A view set up as the frame sets it up, with recording doubles around it.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "ViewFakes.h"
#include "link/NetworkMngr.h"
#include "platform/Prompt.h"
#include "view/NvrAppView.h"

namespace tools {
class RecorderSim;
}

namespace viewtest {

// Short periods (the client's own time-outs) and no local service.
NetworkMngrOptions FastOptions();

// Each part appears in a line after the line of the part before it.
::testing::AssertionResult InOrder(const QStringList& lines, const QStringList& parts);

// Writes a file below the data folder ("Corvane/<name>").
void WriteDataFile(const QString& name, const QByteArray& content);
QString DataFilePath(const QString& name);
// A recorder simulator on 127.0.0.1 answering from the files of replyDir and
// logging to logName there; port 0 takes a free one. Null (and *error) when
// it cannot listen.
std::unique_ptr<tools::RecorderSim> StartRecorder(const QString& replyDir, const QString& logName, std::string* error,
                                                  int port = 0);

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the view with the doubles (not yet created).
    void Make();
    // Make, then Create, then the controls.
    void Start(bool withControls = true);

    Journal journal;
    std::unique_ptr<FakeControls> controls;
    RecordingHost host;
    RecordingEvents* events = nullptr;
    RecordingStats* stats = nullptr;
    std::unique_ptr<ISetupDialog> setupDialog;  // handed to the view by Make when set
    std::unique_ptr<QWidget> frame;
    CNvrAppView* view = nullptr;
    // Handed to the view by Make when set.
    std::unique_ptr<INvrRegistration> registration;
    ViewDialogFactories dialogs;  // handed to the view by Make
};

// A view test whose message boxes go to a scripted prompt service (each
// answered at once and recorded in prompts->Messages()).
class PromptedViewTest : public ViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::ScriptedPromptService* prompts = nullptr;

private:
    std::unique_ptr<platform::PromptService> previousPrompts_;
};

// The view beside a recorder simulator on 127.0.0.1, whose canned replies
// and command log are in `dir`.
class RecorderViewTest : public ViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The view as the frame starts it, its manager connecting to the simulator
    // as "admin"; the view's camera list stands for the simulator's, as read
    // in this run (HoldSimulatorsList).
    void Connect();
    // The view's connection names the simulator and its camera list (whatever
    // the test puts there) is that recorder's, as a connection's routine
    // leaves it.
    void HoldSimulatorsList();
    // The simulator stops answering once the view's own read of the
    // connected recorder's event-log filter has been answered: that read
    // waits long for its reply, and the test's commands would queue behind it.
    void SilenceAfterTheFilterRead();
    // The simulator's reply to a command code from now on.
    void WriteReply(int code, const QString& text);
    // The simulator's log lines of the commands of that code.
    QStringList Logged(int code) const;

    QTemporaryDir dir;
    std::unique_ptr<tools::RecorderSim> sim;
};

}  // namespace viewtest
