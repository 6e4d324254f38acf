/*
 * Checks, through tables of inputs and expected results, how address texts turn into camera fields
 * and back. ParseStreamAddress fills a camera from a typed address, SplitStreamAddress cuts a
 * stored identifier into host, port and channel, GetStreamURL builds the text from the fields, and
 * the long CCameraInfo constructor works out the kind from the address. Kind 0 is a plain or kelm
 * address, 1 an RTSP link and 2 an ONVIF link. Parser and splitter treat similar texts
 * differently, so a change to one should not be carried over to the other unchecked.
 */
#include <gtest/gtest.h>

#include "common/CameraInfo.h"
#include "common/StreamAddress.h"

TEST(StreamAddressParser, FieldsFromAddressTexts)
{
    struct Case {
        const char16_t* text;
        QString address, port, channel, transport;
        int audio, kind;
    };
    // For kind 0 the scheme is matched without regard to case, the host is put in lower case, and
    // a port that is 0, too large or not all digits falls back to 2222. Links keep their address
    // as written, with defaults 554 and 80; a "//video3" tail is cut from them, but the channel
    // stays 1.
    const std::vector<Case> cases{
        {u"KELM-UDP://10.0.0.7:2220//Video2+Audio2", "10.0.0.7", "2220", "2", "UDP", 1, 0},
        {u"kelm://Cam.Example:2221//video7", "cam.example", "2221", "7", "TCP", 0, 0},
        {u"kelm-multicast://10.0.0.7//audio4", "10.0.0.7", "2222", "4", "Multicast", 1, 0},
        {u"10.0.0.7", "10.0.0.7", "2222", "1", "TCP", 0, 0},
        {u"10.0.0.7:0", "10.0.0.7", "2222", "1", "TCP", 0, 0},
        {u"10.0.0.7:99999999999", "10.0.0.7", "2222", "1", "TCP", 0, 0},  // too large to be a number
        {u"10.0.0.7:80x", "10.0.0.7", "2222", "1", "TCP", 0, 0},          // digits must end the port
        {u"10.0.0.7/video5", "10.0.0.7", "2222", "5", "TCP", 0, 0},
        {u"10.0.0.7:2220/video 6", "10.0.0.7", "2220", "6", "TCP", 0, 0},
        {u"10.0.0.7/videox", "10.0.0.7", "2222", "0", "TCP", 0, 0},       // "video" followed by no digits
        {u"host/video", "host", "2222", "1", "TCP", 0, 0},                // nothing after "video"
        {u"rtsp://Cam.Example/Stream1", "rtsp://Cam.Example/Stream1", "554", "1", "TCP", 0, 1},
        {u"rtsp-udp://10.0.0.9:8554/live//video3", "rtsp-udp://10.0.0.9:8554/live", "8554", "1", "UDP", 0, 1},
        {u"RTSP-HTTP://h/x", "RTSP-HTTP://h/x", "554", "1", "HTTP", 0, 1},
        {u"onvif-multicast://10.0.0.10", "onvif-multicast://10.0.0.10", "80", "1", "Multicast", 0, 2},
        {u"onvif://10.0.0.10:8080/onvif/device_service", "onvif://10.0.0.10:8080/onvif/device_service", "8080", "1",
         "TCP", 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString::fromUtf16(k.text).toStdString());
        CCameraInfo c;
        // A value other than the default -1, so that the reset checked at the end can be seen.
        c.SetBitrate(0, 0, 500);
        // The result is 0 here and also in the next test, where nothing is read, so it does not
        // tell a caller whether the camera was changed.
        EXPECT_EQ(ParseStreamAddress(k.text, &c), 0);
        EXPECT_EQ(c.GetAddress(), k.address);
        EXPECT_EQ(c.GetPort(), k.port);
        EXPECT_EQ(c.GetChannel(), k.channel);
        EXPECT_EQ(c.GetTransportText(), k.transport);
        EXPECT_EQ(c.GetAudio(), k.audio);
        EXPECT_EQ(c.GetAddressKind(), k.kind);
        EXPECT_EQ(c.GetBitrate(0, 0), -1) << "setting the kind resets the stream settings";
    }
}

TEST(StreamAddressParser, NothingToReadChangesNothing)
{
    // None of these texts has a host. The port in ":2220" and the channel in "/video3" are
    // therefore not taken over either, and the stream settings are not reset.
    for (const char16_t* text : {u"", u"kelm://", u":2220", u"rtsp:///x", u"/video3"}) {
        CCameraInfo c;
        c.SetAddress(u"old");
        c.SetPort(u"1");
        c.SetBitrate(0, 0, 500);
        EXPECT_EQ(ParseStreamAddress(text, &c), 0);
        EXPECT_EQ(c.GetAddress(), u"old") << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(c.GetPort(), u"1");
        EXPECT_EQ(c.GetBitrate(0, 0), 500);
    }
    EXPECT_EQ(ParseStreamAddress(u"10.0.0.7", nullptr), 0);

    CCameraInfo c;  // very long texts are cut, never overrun
    ParseStreamAddress(QString(5000, u'h') + QStringLiteral(":2220//video3"), &c);
    EXPECT_EQ(c.GetAddress(), QString(255, u'h'));
    EXPECT_EQ(c.GetPort(), u"2222") << "the parser's copy ends before the port";
}

TEST(StreamAddressSplitter, StoredIdentifiers)
{
    struct Case {
        const char16_t* text;
        QString host, port, channel;
    };
    // The channel is the third part between colons here, so "/video3" is ignored and the channel
    // stays 1. Links are put in lower case as a whole and get the fixed port of their kind: the
    // 8080 in the ONVIF text gives 80. An empty host does not stop the port and channel from being
    // read, as ":2220:3" shows.
    const std::vector<Case> cases{
        {u"10.0.0.7:2220:4", "10.0.0.7", "2220", "4"},
        {u"10.0.0.7", "10.0.0.7", "2222", "1"},
        {u"10.0.0.7:2220", "10.0.0.7", "2220", "1"},
        {u"10.0.0.7:2220/x", "10.0.0.7", "2220", "1"},
        {u"10.0.0.7/video3", "10.0.0.7", "2222", "1"},
        {u"Cam.Example:2220:4/more", "cam.example", "2220", "4"},
        {u"kelm://10.0.0.7:2220:2", "10.0.0.7", "2220", "2"},
        {u"RTSP://Cam/Live//video1", "rtsp://cam/live", "554", "1"},
        {u"onvif://10.0.0.10:8080/x", "onvif://10.0.0.10:8080/x", "80", "1"},
        {u":2220:3", "", "2220", "3"},
        {u"", "", "2222", "1"},
    };
    for (const Case& k : cases) {
        // The question marks prove that all three outputs are written, even for an empty text.
        QString host = QStringLiteral("?"), port = QStringLiteral("?"), channel = QStringLiteral("?");
        SplitStreamAddress(k.text, &host, &port, &channel);
        EXPECT_EQ(host, k.host) << QString::fromUtf16(k.text).toStdString();
        EXPECT_EQ(port, k.port) << QString::fromUtf16(k.text).toStdString();
        EXPECT_EQ(channel, k.channel) << QString::fromUtf16(k.text).toStdString();
    }
    QString host;
    // Outputs that are not wanted may be null. The host is cut to 1023 characters.
    SplitStreamAddress(QString(5000, u'a'), &host, nullptr, nullptr);
    EXPECT_EQ(host.size(), 1023);
}

TEST(StreamAddressUrl, UrlsByKindAndTransport)
{
    struct Case {
        int kind;
        const char16_t* address;
        int transport;
        int audio;
        QString url;  // null: no address
    };
    // Kind 0 builds the link from scheme, port, channel and audio, and has no scheme for transport
    // 3. Kinds 1 and 2 return the address unchanged, whatever the transport, but only if it begins
    // with the scheme in lower case.
    const std::vector<Case> cases{
        {0, u"10.0.0.7", 0, 1, "kelm://10.0.0.7:2220//video3+audio3"},
        {0, u"10.0.0.7", 1, 0, "kelm-udp://10.0.0.7:2220//video3"},
        {0, u"10.0.0.7", 2, 0, "kelm-multicast://10.0.0.7:2220//video3"},
        {0, u"10.0.0.7", 3, 0, QString()},
        {1, u"rtsp://cam/live", 0, 1, "rtsp://cam/live"},
        {2, u"onvif://cam", 2, 0, "onvif://cam"},
        {1, u"RTSP://cam/live", 0, 0, QString()},
        {2, u"cam", 0, 0, QString()},
        {3, u"10.0.0.7", 0, 0, QString()},
    };
    for (const Case& k : cases) {
        CCameraInfo c;
        c.SetAddress(k.address);
        c.SetPort(u"2220");
        c.SetChannel(u"3");
        c.SetTransportCode(k.transport);
        c.SetAudio(k.audio);
        c.SetAddressKind(k.kind);
        const QString url = c.GetStreamURL();
        EXPECT_EQ(url, k.url);
        // A null QString compares equal to an empty one, so the comparison above cannot tell "no
        // address" from an empty address.
        EXPECT_EQ(url.isNull(), k.url.isNull()) << QString::fromUtf16(k.address).toStdString();
    }
}

TEST(CameraFromIdentityTexts, KindTransportAndDefaults)
{
    struct Case {
        const char16_t* address;
        const char16_t* transport;
        int kind;
        int code;
    };
    // Exactly "TCP" gives code 0 and "UDP" gives 1; the other texts here, including "tcp" and the
    // empty one, give 2.
    const std::vector<Case> cases{
        {u"10.0.0.7", u"UDP", 0, 1},
        {u"rtsp://10.0.0.7/live", u"TCP", 1, 0},
        {u"onvif-http://10.0.0.7", u"HTTP", 2, 2},
        {u"RTSP://10.0.0.7/live", u"tcp", 0, 2},         // schemes are matched with case
        {u"onvif://x/?via=rtsp://y", u"", 2, 2},          // an ONVIF scheme wins
        {u"proxy/rtsp-multicast://y", u"Multicast", 1, 2},  // anywhere in the text
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString::fromUtf16(k.address).toStdString());
        const CCameraInfo c(u"Yard", u"Gate", k.address, u"2220", u"2", 1, k.transport, u"op", u"pw");
        EXPECT_EQ(c.GetAddressKind(), k.kind);
        EXPECT_EQ(c.GetTransport(), k.code);
        // The transport text is kept as it was given, even where its code is the catch-all 2.
        EXPECT_EQ(c.GetTransportText(), QString::fromUtf16(k.transport));
        EXPECT_EQ(c.GetGroup(), u"Yard");
        EXPECT_EQ(c.GetName(), u"Gate");
        EXPECT_EQ(c.GetAddress(), QString::fromUtf16(k.address));
        EXPECT_EQ(c.GetPort(), u"2220");
        EXPECT_EQ(c.GetChannel(), u"2");
        EXPECT_EQ(c.GetLogin(), u"op");
        EXPECT_EQ(c.GetPassword(), u"pw");
        EXPECT_EQ(c.GetAudio(), 1);
        EXPECT_EQ(c.GetBackAudio(), 1);
        EXPECT_EQ(c.GetPtzSpeed(), 10);
        EXPECT_EQ(c.GetOnScreen(), 1);
        EXPECT_EQ(c.GetRecordEvents().size(), 17u);
        EXPECT_TRUE(c.GetRelayName().isEmpty());
    }
    const CCameraInfo c(u"", u"", u"abc", u"1", u"1", 0, u"UDP", u"", u"");
    EXPECT_EQ(c.GetTransport(), 1) << "UDP right after construction";
    EXPECT_EQ(c.GetUniqueId(), 1078641697u);
}
