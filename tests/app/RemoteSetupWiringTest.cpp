// The remote setup as the program runs it against the recorder simulator on
// 127.0.0.1: a servers configuration the recorder never takes leaves the
// pages changed, and what the recorder did not give is neither shown nor
// sent back as its own.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "RecorderFrame.h"
#include "app/MainFrame.h"
#include "setup/NetworkSetup.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/NvrAppView.h"
#include "view/ServersConfigXml.h"
#include "view/SetupPageMask.h"

using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

constexpr int kRecordingCommandBit = 4;
constexpr int kNetworkCommandBit = 16;

const QString kHall = QStringLiteral(
    "<mpeg_ts_receiver_list><ts_receiver id=\"11\"><name>Hall</name><address>239.0.0.1</address>"
    "<port>5000</port></ts_receiver></mpeg_ts_receiver_list>");

class RemoteSetupWiringTest : public apptest::RecorderFrameTest {
protected:
    void BeforeConnect() override
    {
        // A recorder that gives no network values, and its destinations.
        WriteReply(2627, QStringLiteral("not a document"));
        WriteReply(2668, kHall);
    }
    CSetupDlg* Dialog() const { return dynamic_cast<CSetupDlg*>(view->SetupDialog()); }
    QStringList FailuresShown()
    {
        QStringList texts;
        for (const auto& shown : Prompts().Messages())
            if (shown.text.startsWith(QStringLiteral("Failed settings.")))
                texts << shown.text;
        return texts;
    }
};

}  // namespace

TEST_F(RemoteSetupWiringTest, AServersConfigurationTheRecorderRefusedLeavesThePageChanged)
{
    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        CSetupDlg* dialog = Dialog();
        EXPECT_EQ(&d, dialog);
        d.show();
        EXPECT_TRUE(dialog->ShowGroup(setuppages::kRecording));
        auto* tabs = apptest::Item<QTabBar>(&d, CSetupDlg::IDC_TABS);
        auto* apply = apptest::Item<QPushButton>(&d, CSetupDlg::IDC_APPLY);
        EXPECT_TRUE(tabs && apply && tabs->count() == 2);
        if (!tabs || !apply || tabs->count() < 2)
            return CSetupDlg::kResultCancel;
        tabs->setCurrentIndex(1);
        PropertyPage& record = dialog->Pages().recordSetup->Page();
        EXPECT_TRUE(record.Window() && record.Window()->isVisible());
        if (!record.Window())
            return CSetupDlg::kResultCancel;
        apptest::Item<QCheckBox>(record.Window(), CRecorgSetup::IDC_SEND_MODIFIED_ONLY)->click();
        EXPECT_TRUE(apply->isEnabled());

        // The recorder refuses every send of the servers configuration.
        sim->SetReplyStatus(2609, 1);
        const qsizetype sent = Sent(2609).size();
        apply->click();
        EXPECT_FALSE(record.IsModified());
        EXPECT_TRUE(WaitUntil([&] { return !FailuresShown().isEmpty(); }, 10s));
        EXPECT_EQ(FailuresShown(), QStringList{QStringLiteral("Failed settings. (2609)")});
        EXPECT_GT(Sent(2609).size(), sent);
        // The edit can be sent again.
        EXPECT_TRUE(record.IsModified());
        EXPECT_TRUE(dialog->IsSlotMarked(setupdlg::Slot::RecordSetup));
        EXPECT_TRUE(apply->isEnabled());

        // Now it is taken.
        sim->SetReplyStatus(2609, 0);
        Prompts().Clear();
        const qsizetype before = Sent(2609).size();
        apply->click();
        EXPECT_TRUE(WaitUntil([&] { return Sent(2609).size() > before; }, 10s));
        EXPECT_FALSE(record.IsModified());
        EXPECT_FALSE(apply->isEnabled());
        d.reject();
        return CSetupDlg::kResultCancel;
    });
    view->ShowSetupPages(setuppages::kRemoteSetupMask, kRecordingCommandBit);
    EXPECT_TRUE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(FailuresShown().isEmpty());
}

TEST_F(RemoteSetupWiringTest, WhatTheRecorderDidNotGiveIsNeitherShownNorGivenBack)
{
    // Each run checks the network page as the view prepared it.
    auto run = [&](bool destinationsRead) {
        bool ran = false;
        Prompts().QueueDialog([&](QDialog& d) {
            ran = true;
            EXPECT_TRUE(Dialog()->ShowGroup(setuppages::kNetwork));
            auto* page = dynamic_cast<CNetworkSetup*>(Dialog()->Pages().network.get());
            EXPECT_TRUE(page && page->Window());
            if (!page || !page->Window())
                return CSetupDlg::kResultCancel;
            QWidget* w = page->Window();
            EXPECT_EQ(page->GetRemoteMode(), 1);
            // No network values of the recorder: none shown, and it says so.
            EXPECT_FALSE(page->AreRecorderValuesRead());
            EXPECT_TRUE(apptest::Item<QLineEdit>(w, CNetworkSetup::kLocalIp)->text().isEmpty());
            EXPECT_TRUE(apptest::Item<QLineEdit>(w, CNetworkSetup::kPortControl)->text().isEmpty());
            const QWidget* notice = w->findChild<QWidget*>(QString::fromLatin1(CNetworkSetup::kNetworkNotRead));
            EXPECT_TRUE(notice && !notice->isHidden());
            // The destinations as read, or nothing at all.
            EXPECT_EQ(page->AreDestinationsRead(), destinationsRead);
            EXPECT_EQ(apptest::Item<QPushButton>(w, CNetworkSetup::kConfigureMpegTs)->isEnabled(), destinationsRead);
            QString config;
            EXPECT_EQ(view->BuildServersConfigXML(&config, serversconfig::kMaskNetwork, 0), 0);
            EXPECT_EQ(config.contains(QStringLiteral("<name>Hall</name>")), destinationsRead) << config.toStdString();
            // An apply that entered nothing sends no network document.
            EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
            d.reject();
            return CSetupDlg::kResultCancel;
        });
        view->ShowSetupPages(setuppages::kRemoteSetupMask, kNetworkCommandBit);
        EXPECT_TRUE(ran);
    };
    run(true);
    sim->SetReplyStatus(2668, 1);
    run(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sent(2628).isEmpty());
}
