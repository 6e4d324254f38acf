#pragma once
// A view set up as the frame sets it up, with recording doubles around it.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <memory>

#include "ViewFakes.h"
#include "link/NetworkMngr.h"
#include "view/NvrAppView.h"

namespace tools {
class RecorderSim;
}

namespace viewtest {

// Short periods and no local service.
NetworkMngrOptions FastOptions();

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
    std::unique_ptr<QWidget> frame;
    CNvrAppView* view = nullptr;
};

}  // namespace viewtest
