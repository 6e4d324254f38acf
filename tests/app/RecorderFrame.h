#pragma once
// The program's main frame logged in as "admin" with every right, its view
// connected to a recorder simulator on 127.0.0.1 whose replies and command
// log are in a folder of the test's own.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "AppTestSupport.h"

#include "app/MainFrame.h"

class CNvrAppView;
namespace tools {
class RecorderSim;
}

namespace apptest {

// The frame's options with short periods and no local recorder service.
CMainFrame::Options QuickFrameOptions();
// "admin" with every right.
CMainFrame::LoginInfo AdminWithEveryRight(const QString& password);

class RecorderFrameTest : public AppTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the replies the connection already reads (before the simulator starts).
    virtual void BeforeConnect() {}

    // The simulator's reply to a command code from now on.
    void WriteReply(int code, const QString& text);
    QString LogPath() const;
    // The texts of the commands of that code the recorder got, in order.
    QStringList Sent(int code) const;

    QTemporaryDir dir;
    std::unique_ptr<tools::RecorderSim> sim;
    std::unique_ptr<CMainFrame> frame;
    CNvrAppView* view = nullptr;
};

}  // namespace apptest
