/*
 * Checks how client settings and panel flags are written to the settings and record_view sections
 * of a view file and how they are read back. Written builds a new document from a record through
 * AddSettingsSection, and ReadMonitor0 feeds a written or hand-made document to
 * ReadSettingsSection with a fresh record as the target. What a document does not mention
 * therefore shows up as the default. Monitor 0 carries the full section, while other monitors keep
 * little more than their window placement. Tests that need a prepared target, a second write or an
 * empty node call the section functions directly.
 */
#include <gtest/gtest.h>

#include <climits>

#include "XmlTestHelpers.h"
#include "common/XmlHelpers.h"
#include "platform/Registry.h"
#include "support/TestEnv.h"
#include "support/XmlTestSupport.h"
#include "view/SettingsSection.h"
#include "view/ViewState.h"

namespace {

using viewtest::Count;
using viewtest::Text;

// The section functions add below the node they are given, so a bare root is all a new file needs.
XmlDocument NewFile()
{
    XmlDocument doc;
    LoadXmlString(u"<xmldata/>", &doc);
    return doc;
}

using testsupport::ParseXml;

// Writes one settings section into a new document. Without a placement no pos_ elements are
// written, and word is what ends up as the start-up monitor mask when the file is read.
XmlDocument Written(int monitor, const CClientSettings& cs, const ViewDisplay& display,
                    std::optional<MonitorPlacement> placement = std::nullopt, int viewMode = 1, int word = 0)
{
    XmlDocument doc = NewFile();
    SettingsSource source;
    // The source only points at the caller's records, which therefore have to outlive the call
    // below.
    source.settings = &cs;
    source.display = &display;
    source.viewMode = viewMode;
    source.secondaryMonitorWord = word;
    source.placement = placement;
    EXPECT_EQ(AddSettingsSection(doc.DocumentElement(), monitor, source), S_OK);
    return doc;
}

XmlDocument SettingsFile(const QString& inner)
{
    return ParseXml(QStringLiteral("<xmldata><settings>") + inner + QStringLiteral("</settings></xmldata>"));
}

struct Read {
    CClientSettings cs;
    ViewDisplay display;
    // Starts as a failure, so a result that was never filled in cannot pass for a successful read.
    HRESULT hr = E_FAIL;
};

// The target points into the local result and is used only before that result is returned. No
// rectangle or show command is given, so placement elements in the document have nowhere to go.
Read ReadMonitor0(const XmlDocument& doc, bool languageFromFile = false)
{
    Read r;
    SettingsTarget target;
    target.settings = &r.cs;
    target.display = &r.display;
    target.languageFromFile = languageFromFile;
    r.hr = ReadSettingsSection(doc, 0, target);
    return r;
}

TEST(SettingsSection, AFreshRecordWritesTheStatItemHiddenAtTheBottomInWhite)
{
    const XmlDocument doc = Written(0, CClientSettings(), ViewDisplay());
    XmlNode stat;
    ASSERT_EQ(SelectSingleNode(doc, u"/xmldata/settings/osd[@content='stat']", &stat), S_OK);
    EXPECT_EQ(stat.Attribute(u"enabled"), QStringLiteral("false"));
    EXPECT_EQ(stat.Attribute(u"valign"), QStringLiteral("bottom"));
    EXPECT_EQ(stat.Attribute(u"font"), QStringLiteral("Tahoma"));
    EXPECT_EQ(stat.Attribute(u"color"), QStringLiteral("ffffff"));
    // Only the name item can carry groupname, so the attribute must be missing here, not merely 0.
    EXPECT_FALSE(stat.Attribute(u"groupname"));
    EXPECT_EQ(Count(doc, QStringLiteral("/xmldata/settings/osd")), 5);
    // The five items in their order, each with its attributes in order.
    XmlNode first;
    SelectSingleNode(doc, u"/xmldata/settings/osd", &first);
    // The group name flag is off in a fresh record, and then the attribute is left out even on the
    // name item, because the reader takes its mere presence as on.
    EXPECT_EQ(first.Xml(), QStringLiteral("<osd content=\"name\" enabled=\"true\" valign=\"top\" font=\"Tahoma\" "
                                          "color=\"ffffff\"/>"));
}

TEST(SettingsSection, ElementsInTableOrderForMonitor0)
{
    CClientSettings cs;
    // Account and password elements are written only with mail authentication on, and the pos_
    // elements only with a placement. Both are needed here for the written names to equal the full
    // table.
    cs.m_bMailAuth = 1;
    const XmlDocument doc = Written(0, cs, ViewDisplay(), MonitorPlacement{{10, 20, 800, 600}, 3});
    QStringList names;
    XmlNode settings;
    SelectSingleNode(doc, u"/xmldata/settings", &settings);
    for (const XmlNode& child : settings.ChildNodes()) {
        // The osd element repeats for each of the five items, so it is left out of both lists and
        // the rest can be compared one to one.
        if (child.Name() != QStringLiteral("osd"))
            names << child.Name();
    }
    QStringList expected;
    for (QStringView name : SettingsElementNames()) {
        if (name != u"osd")
            expected << name.toString();
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Text(doc, QStringLiteral("//pos_showcmd")), QStringLiteral("3"));
    // The placement holds edges in the order left, top, right, bottom: 800 is the right edge
    // itself and not a width counted from 10.
    EXPECT_EQ(Text(doc, QStringLiteral("//pos_right")), QStringLiteral("800"));
}

// Fills the record and the flags, writes them and compares both as a whole. A new field needs a
// value here that differs from its default, otherwise a missing write or read would go unnoticed.
TEST(SettingsSection, RoundTripOfMonitor0)
{
    CClientSettings cs;
    cs.m_bLeftPanel = 1;
    cs.m_nLeftPanelWidth = 250;
    cs.m_nSequencing = 17;
    // Covers the four codes: 2 and 1 are shown at the bottom and top, 0 and 3 are hidden at the
    // top and bottom.
    cs.m_nOsd = {2, 1, 0, 3, 2};
    cs.m_nFontSize = 22;
    cs.m_nTimeFormat = 0;
    cs.m_nDateFormat = 2;
    cs.m_nSnapshotCompression = 70;
    cs.m_nDisplayBuffer = 12;
    cs.m_nDeinterlacing = 3;
    cs.m_bstrSnapshotFolder = QStringLiteral("/data/snap & <shots>");
    cs.m_bstrVideoOff = QStringLiteral("off.png");
    cs.m_nAspectRatio = 1;
    cs.m_bOsdGroupName = 1;
    cs.m_bSequencingEnable = 1;
    cs.m_crOsdColor = RGB(0x12, 0x34, 0x56);
    cs.m_bstrFtpAddress = QStringLiteral("ftp.example");
    cs.m_bstrFtpDir = QStringLiteral("/in");
    cs.m_bstrFtpLogin = QStringLiteral("f");
    // The quote and the angle bracket, like the ampersand in the folder and in the ONVIF password,
    // must survive XML escaping.
    cs.m_bstrFtpPassword = QStringLiteral("p\"w<");
    cs.m_bstrMailServer = QStringLiteral("smtp.example:25");
    cs.m_bstrMailSendAddr = QStringLiteral("a@example");
    cs.m_bstrMailDestAddr = QStringLiteral("b@example");
    cs.m_bstrMailTitle = QStringLiteral("Alarm");
    // The line break has to come back as it was, so the element's text may not be trimmed or
    // joined.
    cs.m_bstrMailContent = QStringLiteral("Line one\nline two");
    cs.m_bstrMailAccount = QStringLiteral("acc");
    cs.m_bstrMailPassword = QStringLiteral("pw");
    cs.m_bstrLanguage = QStringLiteral("Deutsch (German)");
    // Without this the account and password above would not be written, and the comparison of the
    // whole record would fail.
    cs.m_bMailAuth = 1;
    cs.m_bDecodeVisibleOnly = 0;
    cs.m_nTimelinePeriod = 3;
    cs.m_nTimelineType = 1;
    // Has to be off, since exclusive mode clears the start-up monitor mask that is expected as 6
    // below.
    cs.m_bExclusiveMode = 0;
    cs.m_bstrAviBackupFolder = QStringLiteral("/avi");
    cs.m_bDisableLackMsg = 1;
    cs.m_nCameraSyncPeriod = 60;
    cs.m_bSyncNvrFromPc = 1;
    cs.m_bstrOnvifId = QStringLiteral("cam");
    cs.m_bstrOnvifPassword = QStringLiteral("onvif&pw");
    cs.m_bOnvifUseDefault = 0;
    cs.m_bNoDisplayTimeDiff = 1;
    // Limits are written with six decimals. These fractions are exact in binary, so they can be
    // compared for equality after the round trip.
    cs.m_dVideoMemoryLimit = {128.5, -1.0, 0.0, 2048.25};
    ViewDisplay d;
    d.showPtz = 0;
    d.showAudio = 0;
    d.showVideo = 1;
    d.showAlarms = 0;
    d.showStorage = 1;
    d.showCameraTree = 1;
    d.showSystemInfo = 1;
    d.recordTreeHeight = 420;
    d.showToolbar = 0;
    d.showTimeline = 0;
    d.showStatusbar = 0;
    d.autoGet = 1;
    d.onlyModified = 0;

    const XmlDocument doc = Written(0, cs, d, MonitorPlacement{{1, 2, 3, 4}, 1}, 2, 6);
    const Read r = ReadMonitor0(doc);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_TRUE(r.cs == cs);
    ViewDisplay expected = d;
    // The mask is no part of the written display flags. It comes from the separate word 6 passed
    // to Written, so it has to be set in the expectation by hand.
    expected.startupMonitorMask = 6;
    EXPECT_EQ(r.display, expected);
    // What is read elsewhere, not here, is still written.
    EXPECT_EQ(Text(doc, QStringLiteral("//view_mode")), QStringLiteral("2"));
    EXPECT_EQ(Text(doc, QStringLiteral("//port_control")), QStringLiteral("2220"));
    EXPECT_EQ(Text(doc, QStringLiteral("//osd_mode")), QStringLiteral("1"));
}

// For a monitor other than 0 the elements of the first list are left out entirely, and those of
// the second are written as 0 although the flags given are set.
TEST(SettingsSection, MonitorsBesideTheFirstKeepOnlyTheirWindow)
{
    ViewDisplay d;  // every panel flag set
    const XmlDocument doc = Written(1, CClientSettings(), d, MonitorPlacement{{100, 200, 900, 700}, 3});
    for (const char* absent : {"ftp_address", "ftp_dir", "ftp_login", "ftp_password", "mail_server", "mail_sendaddr",
                               "mail_destaddr", "mail_title", "mail_content", "mail_auth", "show_toolbar",
                               "secondary_monitor", "mail_account", "mail_password", "video_setup",
                               "camera_sync_period", "left_panel"})
        EXPECT_EQ(Count(doc, QStringLiteral("//") + QLatin1String(absent)), 0) << absent;
    for (const char* zero : {"show_alarms", "show_ptz", "show_audio", "show_video", "show_timeline", "show_statusbar"})
        EXPECT_EQ(Text(doc, QStringLiteral("//") + QLatin1String(zero)), QStringLiteral("0")) << zero;
    EXPECT_EQ(Text(doc, QStringLiteral("//show_storage")), QStringLiteral("3"));

    // Reading monitor 1's file: the placement only, and the start-up mask cleared.
    CClientSettings cs;
    // A value that is not the default, so the comparison with before also notices a record that
    // was reset and not just one that was overwritten.
    cs.m_nFontSize = 99;
    const CClientSettings before = cs;
    ViewDisplay display;
    // Set to a nonzero value so that the clearing can be seen.
    display.startupMonitorMask = 6;
    EdgeRect rect;
    int showCmd = 1;
    // The members are, in order, the settings, the display flags, languageFromFile, the rectangle
    // and the show command.
    SettingsTarget target{&cs, &display, false, &rect, &showCmd};
    EXPECT_EQ(ReadSettingsSection(doc, 1, target), S_OK);
    EXPECT_EQ(rect, (EdgeRect{100, 200, 900, 700}));
    EXPECT_EQ(showCmd, 3);
    EXPECT_TRUE(cs == before);
    EXPECT_EQ(display.startupMonitorMask, 0);

    // Only the elements present change the caller's rectangle.
    EdgeRect partial{1, 2, 3, 4};
    int cmd = 5;
    SettingsTarget second{&cs, &display, false, &partial, &cmd};
    EXPECT_EQ(ReadSettingsSection(SettingsFile(QStringLiteral("<pos_top>44</pos_top>")), 2, second), S_OK);
    // Only the top edge has an element, so 2 becomes 44 and the other edges keep the caller's
    // values.
    EXPECT_EQ(partial, (EdgeRect{1, 44, 3, 4}));
    EXPECT_EQ(cmd, 5);
}

TEST(SettingsSection, TheOsdRule)
{
    // The item is the index into m_nOsd: 0 name, 1 time, 2 stat, 3 motion, 4 record; -1 means that
    // no item may change. The expected codes are 0 hidden at the top, 1 shown at the top, 2 shown
    // at the bottom and 3 hidden at the bottom. Both attribute values and the content name match
    // without regard to case.
    struct Case {
        const char* element;
        int item;
        int expected;
    };
    const Case cases[] = {
        {"<osd content='time' enabled='TRUE'/>", 1, 0},  // on without valign: hidden
        {"<osd content='time' enabled='true' valign='Bottom'/>", 1, 2},
        {"<osd content='time' enabled='true' valign='top'/>", 1, 1},
        {"<osd content='time' enabled='false' valign='top'/>", 1, 0},
        {"<osd content='time' enabled='false' valign='bottom'/>", 1, 3},
        {"<osd content='time' enabled='yes' valign='middle'/>", 1, 3},  // not "true": off
        {"<osd content='RECORD' enabled='true' valign='bottom'/>", 4, 2},
        {"<osd content='clock' enabled='true' valign='bottom'/>", -1, 0},  // no such item
        {"<osd enabled='true' valign='bottom'/>", -1, 0},                  // no content
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const Read r = ReadMonitor0(SettingsFile(QString::fromUtf8(c.element)));
        // Starts from the defaults and changes one entry at most, so the comparison also catches
        // an element that alters another item.
        std::array<int, 5> expected = CClientSettings().m_nOsd;
        if (c.item >= 0)
            expected[c.item] = c.expected;
        EXPECT_EQ(r.cs.m_nOsd, expected);
    }

    // Colour and group name come from the name item only.
    Read r = ReadMonitor0(SettingsFile(QStringLiteral("<osd content='time' color='ff' groupname='0'/>")));
    // The colour given on the time item is passed over, and the default white stays.
    EXPECT_EQ(r.cs.m_crOsdColor, RGB(255, 255, 255));
    EXPECT_EQ(r.cs.m_bOsdGroupName, 0);
    r = ReadMonitor0(SettingsFile(QStringLiteral("<osd content='name' color='ff' groupname='0'/>")));
    EXPECT_EQ(r.cs.m_crOsdColor, RGB(0, 0, 255));
    EXPECT_EQ(r.cs.m_bOsdGroupName, 1);  // present, whatever its text
    r = ReadMonitor0(SettingsFile(QStringLiteral("<osd content='name' color='not a colour'/>")));
    // Text that is no hexadecimal number leaves the colour as it was.
    EXPECT_EQ(r.cs.m_crOsdColor, RGB(255, 255, 255));
}

TEST(SettingsSection, TheColourIsOneHexadecimalNumberOfRedGreenBlue)
{
    // COLORREF keeps red in its lowest byte while the text has blue lowest, so the bytes change
    // places. RGB(0, 0x0A, 0x0B) is the number 0x000A0B and is written "a0b", without leading
    // zeros. Each row is tried in both directions.
    const struct {
        COLORREF color;
        const char* text;
    } cases[] = {
        {RGB(255, 255, 255), "ffffff"}, {RGB(0, 0, 255), "ff"}, {RGB(255, 0, 0), "ff0000"},
        {RGB(0, 0, 0), "0"},            {RGB(0, 0x0A, 0x0B), "a0b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OsdColorText(c.color), QLatin1String(c.text));
        EXPECT_EQ(ParseOsdColorText(QString::fromLatin1(c.text)), c.color) << c.text;
    }
    // Hexadecimal 1000000 is one above ffffff, the largest colour, so it is refused and not cut
    // down to 24 bits.
    EXPECT_FALSE(ParseOsdColorText(u"1000000"));
    EXPECT_FALSE(ParseOsdColorText(u"-1"));
    EXPECT_FALSE(ParseOsdColorText(u""));
}

TEST(SettingsSection, NamesMatchWithoutCaseAndTheLastOneWins)
{
    // Both font sizes reach the same field although their names differ in case, and the later 31
    // replaces 30. The unknown element changes nothing.
    const Read r = ReadMonitor0(SettingsFile(
        QStringLiteral("<TIME_FORMAT>0</TIME_FORMAT><Font-Size>30</Font-Size><font-size>31</font-size>"
                       "<Show_LeftPanel>0</Show_LeftPanel><unknown>5</unknown>")));
    EXPECT_EQ(r.cs.m_nTimeFormat, 0);
    EXPECT_EQ(r.cs.m_nFontSize, 31);
    EXPECT_EQ(r.cs.m_bLeftPanel, 1);  // show_leftpanel belongs to record_view
}

TEST(SettingsSection, ValuesAreClampedAndIntegersSaturate)
{
    // Elements not given leave the defaults 2, 1 and 10. The buffer is limited to 30, so 45
    // becomes 30, but a deinterlacing value outside its range falls to 0 and not to the nearest
    // limit: 7 and -1 both give 0 while 3 is accepted. Numbers are read from the start of the
    // text, so " 7x" is 7. Those too large for an int stop at INT_MAX or INT_MIN.
    const struct {
        const char* inner;
        int buffer;
        int deinterlacing;
        int sequencing;
    } cases[] = {
        {"<display_buffer>45</display_buffer>", 30, 1, 10},
        {"<display_buffer> 7x</display_buffer><deinterlacing>7</deinterlacing>", 7, 0, 10},
        {"<deinterlacing>-1</deinterlacing>", 2, 0, 10},
        {"<deinterlacing>3</deinterlacing>", 2, 3, 10},
        {"<sequencing>99999999999</sequencing>", 2, 1, INT_MAX},
        {"<sequencing>-99999999999</sequencing>", 2, 1, INT_MIN},
        {"<sequencing/>", 2, 1, 0},  // present without text: 0
        {"<sequencing>abc</sequencing>", 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        const Read r = ReadMonitor0(SettingsFile(QString::fromUtf8(c.inner)));
        EXPECT_EQ(r.cs.m_nDisplayBuffer, c.buffer);
        EXPECT_EQ(r.cs.m_nDeinterlacing, c.deinterlacing);
        EXPECT_EQ(r.cs.m_nSequencing, c.sequencing);
    }
}

TEST(SettingsSection, AttributesWithTheirDefaults)
{
    // Provides the password that is used when the onvif element has no password attribute.
    ASSERT_TRUE(platform::WriteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"),
                                             QStringLiteral("DefaultOnvifPassword"), QStringLiteral("site")));
    // The elements are present but bare, so each attribute takes its own fallback: "admin", the
    // registry password, compression 50 and width 212.
    Read r = ReadMonitor0(SettingsFile(QStringLiteral("<onvif/><snapshot/><left_panel/>")));
    EXPECT_EQ(r.cs.m_bstrOnvifId, QStringLiteral("admin"));
    EXPECT_EQ(r.cs.m_bstrOnvifPassword, QStringLiteral("site"));
    EXPECT_EQ(r.cs.m_bOnvifUseDefault, 1);
    EXPECT_EQ(r.cs.m_nSnapshotCompression, 50);
    // The folder becomes an empty string and not a null one; Qt treats the two as equal in
    // comparisons, so both properties are checked.
    EXPECT_FALSE(r.cs.m_bstrSnapshotFolder.isNull());
    EXPECT_TRUE(r.cs.m_bstrSnapshotFolder.isEmpty());
    EXPECT_EQ(r.cs.m_nLeftPanelWidth, 212);
    // The registry value would otherwise remain for tests that run later in the same environment.
    platform::DeleteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("DefaultOnvifPassword"));

    r = ReadMonitor0(SettingsFile(QStringLiteral("<onvif usedefault='5' id='x' password=''/>"
                                                 "<snapshot compression='80' folder='/s'/>"
                                                 "<left_panel width='300'/>")));
    // The flag is reduced to 0 or 1, so a 5 in the file counts as 1.
    EXPECT_EQ(r.cs.m_bOnvifUseDefault, 1);
    EXPECT_EQ(r.cs.m_bstrOnvifId, QStringLiteral("x"));
    EXPECT_EQ(r.cs.m_bstrOnvifPassword, QString());
    EXPECT_EQ(r.cs.m_nSnapshotCompression, 80);
    EXPECT_EQ(r.cs.m_bstrSnapshotFolder, QStringLiteral("/s"));
    EXPECT_EQ(r.cs.m_nLeftPanelWidth, 300);
    r = ReadMonitor0(SettingsFile(QStringLiteral("<onvif usedefault='0'/>")));
    EXPECT_EQ(r.cs.m_bOnvifUseDefault, 0);
}

TEST(SettingsSection, MailAccountAndPasswordOnlyWithAuthentication)
{
    // Authentication is off in a fresh record, so the account and password set here must not reach
    // the file.
    CClientSettings cs;
    cs.m_bstrMailAccount = QStringLiteral("acc");
    cs.m_bstrMailPassword = QStringLiteral("secret");
    XmlDocument doc = Written(0, cs, ViewDisplay());
    EXPECT_EQ(Count(doc, QStringLiteral("//mail_account")), 0);
    EXPECT_EQ(Count(doc, QStringLiteral("//mail_password")), 0);
    // Searches the whole text, so the password may not appear under another element or attribute
    // either.
    EXPECT_FALSE(doc.Xml().contains(QStringLiteral("secret")));
    // Reading such a file leaves the members.
    CClientSettings target;
    target.m_bstrMailAccount = QStringLiteral("old");
    ViewDisplay d;
    SettingsTarget t{&target, &d, false, nullptr, nullptr};
    ReadSettingsSection(doc, 0, t);
    // An absent element leaves the target's value; it does not empty it.
    EXPECT_EQ(target.m_bstrMailAccount, QStringLiteral("old"));
}

TEST(SettingsSection, TheLanguageIsNotTakenWhenLanguageTxtChoseIt)
{
    // The second argument of ReadMonitor0 is languageFromFile. When it is set the language element
    // is passed over and the fresh record keeps its null text.
    const XmlDocument doc = SettingsFile(QStringLiteral("<language>Deutsch (German)</language>"));
    EXPECT_EQ(ReadMonitor0(doc, false).cs.m_bstrLanguage, QStringLiteral("Deutsch (German)"));
    EXPECT_TRUE(ReadMonitor0(doc, true).cs.m_bstrLanguage.isNull());
}

TEST(SettingsSection, VideoMemoryLimits)
{
    const Read r = ReadMonitor0(SettingsFile(QStringLiteral(
        "<video_setup>"
        "<monitor index='0' video-memory-limit='512.5'/>"
        "<monitor index='4' video-memory-limit='9'/>"
        "<monitor index='-1' video-memory-limit='9'/>"
        "<monitor index='2'/>"
        "<monitor video-memory-limit='9'/>"
        "<monitor index='3' video-memory-limit='lots'/>"
        "<monitor index='1' video-memory-limit=' 64 '/>"
        "</video_setup>")));
    // Entries go by their index attribute and not by their position, so the last one fills place
    // 1. Indices 4 and -1 lie outside the four places. An entry without index, without limit or
    // with a limit that is no number is passed over, which leaves -1.0 at places 2 and 3. Blanks
    // around 64 do no harm.
    EXPECT_EQ(r.cs.m_dVideoMemoryLimit, (std::array<double, 4>{512.5, 64.0, -1.0, -1.0}));
}

TEST(SettingsSection, VideoMemoryLimitsAreWrittenWithoutTheLocale)
{
    testsupport::ScopedLocale german("de_DE.UTF-8");
    // Without the locale installed the test would prove nothing about the decimal comma, so it is
    // skipped.
    if (!german.Available())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    CClientSettings cs;
    cs.m_dVideoMemoryLimit[2] = 1234.5;
    const XmlDocument doc = Written(0, cs, ViewDisplay());
    std::vector<QString> limits;
    SelectNodeTextsToVector(doc, u"//video_setup/monitor/@video-memory-limit", &limits);
    // Each monitor gets an entry, set or not, always with six decimals and a point; under this
    // locale ordinary formatting would give "1234,500000".
    EXPECT_EQ(limits, (std::vector<QString>{QStringLiteral("-1.000000"), QStringLiteral("-1.000000"),
                                            QStringLiteral("1234.500000"), QStringLiteral("-1.000000")}));
    // Read while the German locale is still active, so parsing must not depend on it either.
    EXPECT_EQ(ReadMonitor0(doc).cs.m_dVideoMemoryLimit[2], 1234.5);
}

TEST(SettingsSection, TheStartUpMonitorMask)
{
    EXPECT_EQ(ReadMonitor0(SettingsFile(QStringLiteral("<secondary_monitor>6</secondary_monitor>")))
                  .display.startupMonitorMask,
              6);
    // Exclusive mode overrides the mask: the 6 is in the file, yet the result is 0.
    EXPECT_EQ(ReadMonitor0(SettingsFile(QStringLiteral("<secondary_monitor>6</secondary_monitor>"
                                                       "<exclusive_mode>1</exclusive_mode>")))
                  .display.startupMonitorMask,
              0);
    Read none;
    // Shows that reading clears a mask the caller already had when the section has no
    // secondary_monitor element.
    none.display.startupMonitorMask = 8;
    SettingsTarget t{&none.cs, &none.display, false, nullptr, nullptr};
    ReadSettingsSection(SettingsFile(QStringLiteral("<sequencing>1</sequencing>")), 0, t);
    EXPECT_EQ(none.display.startupMonitorMask, 0);
}

TEST(SettingsSection, TwoWritesLeaveOneSetAndKeepWhatOthersWrote)
{
    // The section already holds a Time_Format in other case, which the writer must replace, and
    // two elements that it does not write, video_loss and live_own, which it must leave.
    XmlDocument doc = ParseXml(QStringLiteral(
        "<xmldata><layout mode='0'/><settings><video_loss>No signal</video_loss><Time_Format>0</Time_Format>"
        "<live_own>1</live_own></settings></xmldata>"));
    SettingsSource source;
    const CClientSettings cs;
    const ViewDisplay d;
    source.settings = &cs;
    source.display = &d;
    ASSERT_EQ(AddSettingsSection(doc.DocumentElement(), 0, source), S_OK);
    const QString once = doc.Xml();
    ASSERT_EQ(AddSettingsSection(doc.DocumentElement(), 0, source), S_OK);
    // The second write must give the same text, so elements may neither pile up nor change places
    // relative to the foreign ones.
    EXPECT_EQ(doc.Xml(), once);
    EXPECT_EQ(Count(doc, QStringLiteral("/xmldata/settings")), 1);
    EXPECT_EQ(Count(doc, QStringLiteral("//osd")), 5);
    EXPECT_EQ(Count(doc, QStringLiteral("//time_format")), 1);
    // The old spelling is removed as well; if it stayed, the file would hold two values for the
    // same setting.
    EXPECT_EQ(Count(doc, QStringLiteral("//Time_Format")), 0);
    EXPECT_EQ(Text(doc, QStringLiteral("//video_loss")), QStringLiteral("No signal"));
    EXPECT_EQ(Count(doc, QStringLiteral("//live_own")), 1);
    // The video-loss text is read back.
    EXPECT_EQ(ReadMonitor0(doc).cs.m_bstrVideoLoss, QStringLiteral("No signal"));
}

TEST(SettingsSection, NullTextsGiveEmptyElementsAndNoSectionReadsNothing)
{
    const XmlDocument doc = Written(0, CClientSettings(), ViewDisplay());
    XmlNode videoOff;
    ASSERT_EQ(SelectSingleNode(doc, u"//video_off", &videoOff), S_OK);
    // A null text still gets its element, only without content.
    EXPECT_EQ(videoOff.Xml(), QStringLiteral("<video_off/>"));
    EXPECT_EQ(Count(doc, QStringLiteral("//pos_left")), 0);  // no placement known

    CClientSettings cs;
    cs.m_nFontSize = 40;
    ViewDisplay d;
    d.startupMonitorMask = 4;
    SettingsTarget t{&cs, &d, false, nullptr, nullptr};
    // Without a settings element the call reports S_FALSE and touches nothing. Even the mask stays
    // at 4, although a section that merely lacks its element would clear it.
    EXPECT_EQ(ReadSettingsSection(ParseXml(QStringLiteral("<xmldata><layout/></xmldata>")), 0, t), S_FALSE);
    EXPECT_EQ(cs.m_nFontSize, 40);
    EXPECT_EQ(d.startupMonitorMask, 4);
    // An empty parent node is refused before anything is written.
    EXPECT_EQ(AddSettingsSection(XmlNode(), 0, SettingsSource{&cs, &d}), E_INVALIDARG);
}

TEST(SettingsSection, RecordView)
{
    CClientSettings cs;
    cs.m_bLeftPanel = 0;
    ViewDisplay d;
    d.getVideoSettings = 1;
    d.showAlarms = 0;
    d.showStorage = 3;
    d.showTimeline = 1;
    XmlDocument doc = NewFile();
    ASSERT_EQ(AddRecordViewSection(doc.DocumentElement(), cs, d), S_OK);
    // The second write replaces the record_view element of the first, so the expected text holds
    // it once.
    ASSERT_EQ(AddRecordViewSection(doc.DocumentElement(), cs, d), S_OK);
    // show_sensor takes its value from showAlarms and show_leftpanel from the settings record; the
    // others come from the display flags.
    EXPECT_EQ(doc.Xml(), QStringLiteral("<xmldata><record_view><get_video_settings>1</get_video_settings>"
                                        "<show_leftpanel>0</show_leftpanel><show_sensor>0</show_sensor>"
                                        "<show_storage>3</show_storage><show_timeline>1</show_timeline>"
                                        "</record_view></xmldata>"));
    // The error code differs from that of AddSettingsSection, which answers an empty node with
    // E_INVALIDARG.
    EXPECT_EQ(AddRecordViewSection(XmlNode(), cs, d), E_FAIL);

    // show_leftpanel sets the width back to 212, even after left_panel gave another;
    // a name in other case is not read.
    XmlDocument file = ParseXml(QStringLiteral(
        "<xmldata><settings><left_panel width='300'/></settings>"
        "<record_view><show_leftpanel>1</show_leftpanel><Get_Video_Settings>1</Get_Video_Settings></record_view>"
        "</xmldata>"));
    Read r = ReadMonitor0(file);
    EXPECT_EQ(r.cs.m_nLeftPanelWidth, 300);
    // Has to run after the settings section, as the width changes from 300 to 212 only because
    // this section is read last.
    EXPECT_EQ(ReadRecordViewSection(file, r.cs, r.display), S_OK);
    EXPECT_EQ(r.cs.m_nLeftPanelWidth, 212);
    EXPECT_EQ(r.cs.m_bLeftPanel, 1);
    // Unlike in the settings section, names here must match exactly, so Get_Video_Settings is
    // passed over and the flag stays 0.
    EXPECT_EQ(r.display.getVideoSettings, 0);

    XmlDocument capital =
        ParseXml(QStringLiteral("<xmldata><record_view><Show_LeftPanel>0</Show_LeftPanel>"
                                "</record_view></xmldata>"));
    CClientSettings untouched;
    // Neither the default 212 nor a value from the file, so a width that was reset by mistake
    // would show.
    untouched.m_nLeftPanelWidth = 250;
    ViewDisplay dd;
    // S_OK says that the section exists, not that anything in it was used; S_FALSE below means
    // that there is no record_view at all.
    EXPECT_EQ(ReadRecordViewSection(capital, untouched, dd), S_OK);
    EXPECT_EQ(untouched.m_bLeftPanel, 1);
    EXPECT_EQ(untouched.m_nLeftPanelWidth, 250);
    EXPECT_EQ(ReadRecordViewSection(NewFile(), untouched, dd), S_FALSE);
}

}  // namespace
