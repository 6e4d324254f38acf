// The reply folder of a configured recorder (tools/replies/recorder) as the
// client's own readers take it: every document parses, and each says what the
// flows and a new user rely on (four cameras in two groups behind two relays,
// sixteen channels, the recorder's own port, its clock, disks, holidays, log
// filter and MPEG-TS destinations).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/CameraInfo.h"
#include "common/VirtualEventScheduleStore.h"
#include "setup/MpegTsReceiverStore.h"
#include "setup/SystemRules.h"
#include "tools/RecorderSim.h"
#include "view/ConnectionRules.h"
#include "view/LogEventFilter.h"
#include "view/RecordSettingsXml.h"
#include "view/RecorderLists.h"
#include "view/StorageXml.h"

namespace {

// A reply of the folder as the simulator on `port` sends it.
QString ShippedReply(int code, int port = 2220)
{
    QFile file(QStringLiteral(FLOWS_REPLIES_DIR "/%1.xml").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray raw = file.readAll();
    return QString::fromStdString(
        tools::ExpandReplyText(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())),
                               tools::ReplyValues::Now(port)));
}

TEST(RecorderReplies, EveryDocumentParses)
{
    const QStringList files = QDir(QStringLiteral(FLOWS_REPLIES_DIR)).entryList({QStringLiteral("*.xml")}, QDir::Files);
    EXPECT_GE(files.size(), 20);
    for (const QString& name : files) {
        if (name == QStringLiteral("2672.xml"))  // the version is a text
            continue;
        XmlDocument doc;
        EXPECT_EQ(LoadXmlString(ShippedReply(QFileInfo(name).baseName().toInt()), &doc), S_OK) << name.toStdString();
        EXPECT_TRUE(doc.DocumentElement()) << name.toStdString();
    }
}

TEST(RecorderReplies, TheConnectionSequence)
{
    // Sixteen channels, read where both readers read them.
    const QString version = ShippedReply(2672);
    EXPECT_EQ(connection::ChannelCountFromVersion(version), 16);
    EXPECT_EQ(systemrules::ChannelCountOfVersion(version), 16);

    // The clock is the recorder's own now: no time-difference notice.
    const auto clock = connection::RecorderTimeFromReply(ShippedReply(2631));
    ASSERT_TRUE(clock.has_value());
    EXPECT_FALSE(connection::ShouldShowTimeDifference(*clock, QDateTime::currentDateTime(), 0));
    systemrules::TimeInformation time;
    ASSERT_TRUE(systemrules::ParseTimeInformation(ShippedReply(2631), &time));
    EXPECT_EQ(time.zones.size(), 5u);

    // The servers configuration: four cameras in two groups, two behind relays.
    XmlDocument servers;
    ASSERT_EQ(LoadXmlString(connection::ConfigurationText(ShippedReply(2608)), &servers), S_OK);
    EXPECT_TRUE(connection::StartTimeFromConfiguration(servers).has_value());
    const connection::CameraBuild build =
        connection::BuildCameras(servers, 16, [](const XmlNode& recCfg, CCameraInfo* camera) {
            EXPECT_EQ(recordsettings::ReadRecordSettings(recCfg, *camera), S_OK);
        });
    ASSERT_EQ(build.cameras.size(), 4u);
    QStringList names;
    for (const auto& camera : build.cameras)
        names << camera->GetName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Yard"),
                                  QStringLiteral("Loading bay")}));
    EXPECT_EQ(build.groups, (std::vector<QString>{QStringLiteral("Entrance"), QStringLiteral("Outside")}));
    ASSERT_EQ(build.relays.size(), 2u);
    EXPECT_EQ(build.relays[0].name, QStringLiteral("Relay 1"));
    EXPECT_EQ(build.relays[0].address, QStringLiteral("192.168.10.5"));
    EXPECT_EQ(build.relays[0].port, QStringLiteral("2323"));
    EXPECT_FALSE(build.adminAdded) << "every camera names admin: a connection sends nothing back";
    const CCameraInfo& door = *build.cameras[0];
    EXPECT_EQ(door.GetAddress(), QStringLiteral("192.168.10.21"));
    EXPECT_EQ(door.GetPort(), QStringLiteral("2220"));
    EXPECT_EQ(door.GetChannel(), QStringLiteral("1"));
    EXPECT_EQ(door.GetAlarmName(1), QStringLiteral("Siren"));
    EXPECT_EQ(door.GetSensorName(0), QStringLiteral("Door contact"));
    EXPECT_EQ(door.GetUserAccess(QStringLiteral("operator")), 1);
    EXPECT_EQ(door.GetRecMode(), 1);
    EXPECT_EQ(door.GetBitrate(1, 0), 4096);
    EXPECT_EQ(build.cameras[3]->GetAddress(), QStringLiteral("rtsp://192.168.10.30:554/stream1"));

    // The stream settings fill the encoder set.
    XmlDocument streams;
    ASSERT_EQ(LoadXmlString(ShippedReply(2613), &streams), S_OK);
    CameraList cameras;
    for (const auto& camera : build.cameras)
        cameras.push_back(std::make_unique<CCameraInfo>(*camera));
    connection::FillVideoSettings(streams.DocumentElement(), cameras);
    EXPECT_EQ(cameras[1]->GetBitrate(0, 0), 2048);
    EXPECT_EQ(cameras[0]->GetCapBitrateMax(0, 1), 2048u);

    // The network settings name the simulator's own port.
    const connection::RecorderNetwork network = connection::ParseRecorderNetwork(ShippedReply(2627, 40123));
    EXPECT_TRUE(network.hasRoot);
    EXPECT_EQ(network.portControl, QStringLiteral("40123"));
    EXPECT_EQ(network.enableRtsp, 1);
    EXPECT_EQ(network.localIp, QStringLiteral("192.168.10.2"));

    // Relay clients: the relay with the most distinct clients has two.
    EXPECT_EQ(connection::RelayClientCount(ShippedReply(2610)), 2);
}

TEST(RecorderReplies, TheDocumentsTheWorkerAndThePagesRead)
{
    const auto storage = storagexml::ParseStorageStatus(ShippedReply(2642), QStringLiteral("No data"));
    ASSERT_TRUE(storage.has_value());
    EXPECT_EQ(storage->disks.size(), 2u);
    EXPECT_EQ(storage->deleteOldDays, 30);
    EXPECT_TRUE(storage->logDuration.has_value());

    const auto holidays = recorderlists::ParseHolidays(ShippedReply(2645));
    ASSERT_TRUE(holidays.has_value());
    EXPECT_EQ(holidays->size(), 3u);

    const auto filter = ReadLogEventFilter(ShippedReply(2652), 0);
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(filter->serverEvents, 0x1ff8u);

    CMPEGTSStreamReceiverStore destinations;
    ASSERT_EQ(destinations.SetXMLText(ShippedReply(2668)), S_OK);
    EXPECT_EQ(destinations.GetCount(), 2);

    CVirtualEventScheduleStore timeEvents;
    XmlNode root;
    ASSERT_EQ(CreateNodeFromXmlText(ShippedReply(2665), &root), S_OK);
    EXPECT_EQ(timeEvents.SetXML(root), S_OK);
}

}  // namespace
