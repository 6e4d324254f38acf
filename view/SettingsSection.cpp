/*
 * Saves the client settings record and the view's display settings as children of one XML element,
 * and loads them back. Saving strips the children named in one shared table, then appends a fresh
 * set, with some values kept to monitor 0 or forced to 0 elsewhere. Loading fills a hash of small
 * readers keyed by lower-case name, then walks the section once and hands each element to its
 * reader. Limits and the start-up monitor mask are settled after that walk. A smaller section for
 * the record view is replaced and read by its own pair of functions.
 */
#include "view/SettingsSection.h"

#include <QHash>
#include <array>
#include <functional>

#include "platform/Format.h"
#include "view/DocumentXml.h"
#include "view/ViewState.h"

namespace {

using platform::LenientInt32;

// RemoveWrittenSettings deletes by this table, so it must hold each name AddSettingsSection
// appends: a missing name would gain one more copy at each save. A name that is read but not
// written has to stay out, or a save would lose it. The size is spelled out and has to grow with
// the list.
constexpr std::array<QStringView, 66> kWrittenNames{
    u"osd", u"left_panel", u"sequencing_enable", u"sequencing", u"snapshot", u"onvif", u"avi_backup_folder",
    u"video_off", u"view_mode", u"osd_mode", u"time_format", u"date_format", u"disable_lack_msg", u"aspect_ratio",
    u"font-size", u"ip_ss", u"port_ss", u"login_ss", u"password_ss", u"port_control", u"port_relay", u"port_http",
    u"port_rtsp", u"enable_rtsp", u"autoget", u"only_modified", u"show_camera_tree", u"record_tree_height",
    u"show_alarms", u"show_storage", u"show_systeminfo", u"show_ptz", u"show_audio", u"show_video", u"show_timeline",
    u"timeline_type", u"timeline_period", u"show_statusbar", u"display_buffer", u"deinterlacing",
    u"decode_visible_only", u"language", u"pos_left", u"pos_top", u"pos_right", u"pos_bottom", u"pos_showcmd",
    u"ftp_address", u"ftp_dir", u"ftp_login", u"ftp_password", u"mail_server", u"mail_sendaddr", u"mail_destaddr",
    u"mail_title", u"mail_content", u"mail_auth", u"show_toolbar", u"secondary_monitor", u"mail_account",
    u"mail_password", u"video_setup", u"camera_sync_period", u"exclusive_mode", u"no_display_timediff",
    u"sync_nvr_from_pc"};

// The position here is the index into m_nOsd, for writing and reading alike; reordering the names
// would attach stored states to other items.
constexpr std::array<QStringView, CClientSettings::kOsdItems> kOsdItems{u"name", u"time", u"stat", u"motion",
                                                                         u"record"};
// Has to stay the position of name in kOsdItems, since the colour and the group name flag are read
// from that item.
constexpr int kOsdNameItem = 0;
// Used when left_panel carries no width attribute, and whenever a record_view section sets the
// panel's visibility.
constexpr int kLeftPanelWidth = 212;
// Stands in when a snapshot element has no compression attribute; an attribute without digits
// reads as 0 instead.
constexpr int kDefaultSnapshotCompression = 50;
constexpr int kMaxDisplayBuffer = 30;

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void AppendInt(XmlNode parent, QStringView name, int value)
{
    AppendTextElement(parent, name, QString::number(value));
}

// Matches the name exactly, unlike the matching of the children below it, and takes the first
// match, so a further settings element is left alone. The caller checks the result for null in
// case the append fails.
XmlNode SettingsNodeOf(XmlNode xmldata)
{
    for (const XmlNode& child : xmldata.ChildNodes()) {
        if (child.IsElement() && child.Name() == u"settings")
            return child;
    }
    return xmldata.AppendElement(u"settings");
}

// Each m_nOsd value packs visibility and edge: 0 is hidden at the top, 1 shown at the top, 2 shown
// at the bottom, 3 hidden at the bottom. Splitting it into enabled and valign keeps the edge of a
// hidden item, and ReadOsd joins the two again.
void AppendOsd(XmlNode settings, const CClientSettings& cs)
{
    // One colour serves all the items; it is repeated on each element although ReadOsd takes it
    // from the name item alone.
    const QString color = OsdColorText(cs.m_crOsdColor);
    for (int i = 0; i < CClientSettings::kOsdItems; ++i) {
        XmlNode osd = settings.AppendElement(u"osd");
        const int v = cs.m_nOsd[i];
        osd.SetAttribute(u"content", kOsdItems[i].toString());
        osd.SetAttribute(u"enabled", v == 1 || v == 2 ? QStringLiteral("true") : QStringLiteral("false"));
        osd.SetAttribute(u"valign", v == 0 || v == 1 ? QStringLiteral("top") : QStringLiteral("bottom"));
        osd.SetAttribute(u"font", QStringLiteral("Tahoma"));
        osd.SetAttribute(u"color", color);
        if (i == kOsdNameItem && cs.m_bOsdGroupName)
            osd.SetAttribute(u"groupname", QStringLiteral("1"));
    }
}

// R1: one osd element.
void ReadOsd(const XmlNode& osd, CClientSettings& cs)
{
    const std::optional<QString> content = osd.Attribute(u"content");
    if (!content)
        return;
    // Stays -1 for an unknown content, and the element is then ignored before the value can index
    // m_nOsd.
    int item = -1;
    for (int i = 0; i < CClientSettings::kOsdItems; ++i) {
        if (SameName(*content, kOsdItems[i]))
            item = i;
    }
    if (item < 0)
        return;
    // A missing enabled attribute counts as hidden.
    const bool on = SameName(osd.Attribute(u"enabled").value_or(QString()), u"true");
    const QString valign = osd.Attribute(u"valign").value_or(QString());
    // Reverses the packing of AppendOsd: enabled with bottom gives 2 and with top 1, while hidden
    // top gives 0 and hidden bottom 3.
    const int position = SameName(valign, u"bottom") ? 2 : SameName(valign, u"top") ? 1 : 0;
    if (on)
        cs.m_nOsd[item] = position;
    else
        cs.m_nOsd[item] = position == 1 ? 0 : 3;
    if (item != kOsdNameItem)
        return;
    // Text that does not parse leaves the colour the record already had.
    if (const std::optional<QString> color = osd.Attribute(u"color")) {
        if (const std::optional<COLORREF> value = ParseOsdColorText(*color))
            cs.m_crOsdColor = *value;
    }
    // Presence alone sets the flag, whatever the attribute's value, matching a writer that leaves
    // it out when the flag is 0. Absence does not clear a flag that was already set.
    if (osd.Attribute(u"groupname"))
        cs.m_bOsdGroupName = 1;
}

// R2: video_setup/monitor[@index][@video-memory-limit]. An element without
// either attribute, with an index outside 0..3 or a limit that is not a number
// is skipped.
void ReadVideoSetup(const XmlNode& videoSetup, CClientSettings& cs)
{
    for (const XmlNode& monitor : videoSetup.ChildNodes()) {
        if (!monitor.IsElement() || !SameName(monitor.Name(), u"monitor"))
            continue;
        const std::optional<QString> index = monitor.Attribute(u"index");
        const std::optional<QString> limit = monitor.Attribute(u"video-memory-limit");
        if (!index || !limit)
            continue;
        const std::optional<std::int32_t> i = platform::ParseInt32(index->trimmed());
        const std::optional<double> value = platform::ParseDouble(limit->trimmed());
        // A parsed index may still be negative or too large, so the range is checked before it is
        // used on the array. Monitors not listed in the file keep their limits.
        if (!i || !value || *i < 0 || *i >= CClientSettings::kMonitors)
            continue;
        cs.m_dVideoMemoryLimit[*i] = *value;
    }
}

using Reader = std::function<void(const XmlNode&)>;

}  // namespace

// The span points into the static table, so it stays valid for the whole run.
std::span<const QStringView> SettingsElementNames()
{
    return kWrittenNames;
}

// COLORREF keeps red in the low byte and blue in the third, so the bytes are swapped into
// red-first order. Pure red 0x0000FF becomes 0xFF0000, written ff0000; pure green is written ff00,
// since leading zeros are not added.
QString OsdColorText(COLORREF color)
{
    const std::uint32_t r = color & 0xFF;
    const std::uint32_t g = (color >> 8) & 0xFF;
    const std::uint32_t b = (color >> 16) & 0xFF;
    return QString::number((r << 16) | (g << 8) | b, 16);
}

// Undoes OsdColorText: ff0000 parses to 0xFF0000, whose top byte goes to red, giving COLORREF
// 0x0000FF. Short text such as ff is therefore blue, not an error. More than 24 bits is refused,
// so 1000000 gives nothing.
std::optional<COLORREF> ParseOsdColorText(QStringView text)
{
    const std::optional<std::uint32_t> rgb = platform::ParseUInt32(text.trimmed(), 16);
    if (!rgb || *rgb > 0xFFFFFF)
        return std::nullopt;
    return RGB((*rgb >> 16) & 0xFF, (*rgb >> 8) & 0xFF, *rgb & 0xFF);
}

void RemoveWrittenSettings(const XmlNode& settings)
{
    // Nodes are gathered first and removed after the walk, so the child list does not change while
    // it is being iterated.
    std::vector<XmlNode> written;
    for (const XmlNode& child : settings.ChildNodes()) {
        if (!child.IsElement())
            continue;
        for (QStringView name : kWrittenNames) {
            if (SameName(child.Name(), name)) {
                written.push_back(child);
                break;
            }
        }
    }
    RemoveNodes(written);
}

// The order matters: check the inputs, find or create the settings element, clear the old set,
// then append. Clearing after the appends would delete the new values along with the old. A
// missing source or node returns before the document is touched.
HRESULT AddSettingsSection(const XmlNode& xmldata, int monitor, const SettingsSource& source)
{
    if (!xmldata || !xmldata.IsElement() || !source.settings || !source.display)
        return E_INVALIDARG;
    const CClientSettings& cs = *source.settings;
    const ViewDisplay& d = *source.display;
    const bool first = monitor == 0;
    XmlNode settings = SettingsNodeOf(xmldata);
    if (!settings)
        return E_INVALIDARG;
    RemoveWrittenSettings(settings);

    // Panel flags of monitor 0's file only; 0 in the others.
    auto mainOnly = [first](int flag) { return flag && first ? 1 : 0; };

    AppendOsd(settings, cs);
    // This section has no separate flag for the panel: the element's presence tells the reader
    // that it is shown, and a hidden panel's width goes unsaved.
    if (first && cs.m_bLeftPanel) {
        XmlNode left = settings.AppendElement(u"left_panel");
        left.SetAttribute(u"width", QString::number(cs.m_nLeftPanelWidth));
    }
    AppendInt(settings, u"sequencing_enable", cs.m_bSequencingEnable);
    AppendInt(settings, u"sequencing", cs.m_nSequencing);
    {
        XmlNode snapshot = settings.AppendElement(u"snapshot");
        snapshot.SetAttribute(u"compression", QString::number(cs.m_nSnapshotCompression));
        snapshot.SetAttribute(u"folder", cs.m_bstrSnapshotFolder);
    }
    {
        XmlNode onvif = settings.AppendElement(u"onvif");
        onvif.SetAttribute(u"usedefault", cs.m_bOnvifUseDefault ? QStringLiteral("1") : QStringLiteral("0"));
        onvif.SetAttribute(u"id", cs.m_bstrOnvifId);
        onvif.SetAttribute(u"password", cs.m_bstrOnvifPassword);
    }
    AppendTextElement(settings, u"avi_backup_folder", cs.m_bstrAviBackupFolder);
    AppendTextElement(settings, u"video_off", cs.m_bstrVideoOff);
    // A mode outside 0..3 is written as an empty element rather than a number. ReadSettingsSection
    // has no reader for view_mode, osd_mode, enable_rtsp, or the names that end in _ss or start
    // with port_, so a load does not bring them back.
    AppendTextElement(settings, u"view_mode",
                      source.viewMode >= 0 && source.viewMode <= 3 ? QString::number(source.viewMode) : QString());
    AppendTextElement(settings, u"osd_mode", d.osdMode == 0 ? QStringLiteral("0") : QStringLiteral("1"));
    AppendInt(settings, u"time_format", cs.m_nTimeFormat);
    AppendInt(settings, u"date_format", cs.m_nDateFormat);
    AppendInt(settings, u"disable_lack_msg", cs.m_bDisableLackMsg);
    AppendInt(settings, u"aspect_ratio", cs.m_nAspectRatio);
    AppendInt(settings, u"font-size", cs.m_nFontSize);
    AppendTextElement(settings, u"ip_ss", cs.m_bstrIpSs);
    AppendTextElement(settings, u"port_ss", cs.m_bstrPortSs);
    AppendTextElement(settings, u"login_ss", cs.m_bstrLoginSs);
    AppendTextElement(settings, u"password_ss", cs.m_bstrPasswordSs);
    AppendTextElement(settings, u"port_control", cs.m_bstrPortControl);
    AppendTextElement(settings, u"port_relay", cs.m_bstrPortRelay);
    AppendTextElement(settings, u"port_http", cs.m_bstrPortHttp);
    AppendTextElement(settings, u"port_rtsp", cs.m_bstrPortRtsp);
    AppendInt(settings, u"enable_rtsp", cs.m_bEnableRtsp);
    AppendInt(settings, u"autoget", d.autoGet);
    AppendInt(settings, u"only_modified", d.onlyModified);
    AppendInt(settings, u"show_camera_tree", d.showCameraTree);
    AppendInt(settings, u"record_tree_height", d.recordTreeHeight);
    // Passing through mainOnly also folds the value to 0 or 1: on monitor 0 a flag of 5 becomes 1,
    // on monitor 2 it becomes 0. Its neighbours show_storage and show_systeminfo are written
    // unchanged for each monitor.
    AppendInt(settings, u"show_alarms", mainOnly(d.showAlarms));
    AppendInt(settings, u"show_storage", d.showStorage);
    AppendInt(settings, u"show_systeminfo", d.showSystemInfo);
    AppendInt(settings, u"show_ptz", mainOnly(d.showPtz));
    AppendInt(settings, u"show_audio", mainOnly(d.showAudio));
    AppendInt(settings, u"show_video", mainOnly(d.showVideo));
    AppendInt(settings, u"show_timeline", mainOnly(d.showTimeline));
    AppendInt(settings, u"timeline_type", cs.m_nTimelineType);
    AppendInt(settings, u"timeline_period", cs.m_nTimelinePeriod);
    AppendInt(settings, u"show_statusbar", mainOnly(d.showStatusbar));
    AppendInt(settings, u"display_buffer", cs.m_nDisplayBuffer);
    AppendInt(settings, u"deinterlacing", cs.m_nDeinterlacing);
    AppendInt(settings, u"decode_visible_only", cs.m_bDecodeVisibleOnly);
    AppendTextElement(settings, u"language", cs.m_bstrLanguage);
    // Without a placement the file ends up with no pos_* elements, since the earlier ones were
    // already removed above; an old position is not carried over.
    if (source.placement) {
        const MonitorPlacement& p = *source.placement;
        AppendInt(settings, u"pos_left", p.rect.left);
        AppendInt(settings, u"pos_top", p.rect.top);
        AppendInt(settings, u"pos_right", p.rect.right);
        AppendInt(settings, u"pos_bottom", p.rect.bottom);
        AppendInt(settings, u"pos_showcmd", p.showCmd);
    }
    // For the other monitors these names were still cleared above, so a copy that had got into
    // such a file disappears at its next save.
    if (first) {
        AppendTextElement(settings, u"ftp_address", cs.m_bstrFtpAddress);
        AppendTextElement(settings, u"ftp_dir", cs.m_bstrFtpDir);
        AppendTextElement(settings, u"ftp_login", cs.m_bstrFtpLogin);
        AppendTextElement(settings, u"ftp_password", cs.m_bstrFtpPassword);
        AppendTextElement(settings, u"mail_server", cs.m_bstrMailServer);
        AppendTextElement(settings, u"mail_sendaddr", cs.m_bstrMailSendAddr);
        AppendTextElement(settings, u"mail_destaddr", cs.m_bstrMailDestAddr);
        AppendTextElement(settings, u"mail_title", cs.m_bstrMailTitle);
        AppendTextElement(settings, u"mail_content", cs.m_bstrMailContent);
        AppendInt(settings, u"mail_auth", cs.m_bMailAuth);
        AppendInt(settings, u"show_toolbar", d.showToolbar);
        AppendInt(settings, u"secondary_monitor", source.secondaryMonitorWord);
        // Account and password go out only while authentication is on; saving with it off drops
        // both from the file, though not from the record in memory.
        if (cs.m_bMailAuth) {
            AppendTextElement(settings, u"mail_account", cs.m_bstrMailAccount);
            AppendTextElement(settings, u"mail_password", cs.m_bstrMailPassword);
        }
        // Each slot of m_dVideoMemoryLimit gets an entry that names its own index, so
        // ReadVideoSetup does not depend on their order.
        XmlNode videoSetup = settings.AppendElement(u"video_setup");
        for (int i = 0; i < CClientSettings::kMonitors; ++i) {
            XmlNode m = videoSetup.AppendElement(u"monitor");
            m.SetAttribute(u"index", QString::number(i));
            m.SetAttribute(u"video-memory-limit", platform::NumberText(cs.m_dVideoMemoryLimit[i], 6));
        }
        AppendInt(settings, u"camera_sync_period", cs.m_nCameraSyncPeriod);
    }
    AppendInt(settings, u"exclusive_mode", cs.m_bExclusiveMode);
    AppendInt(settings, u"no_display_timediff", cs.m_bNoDisplayTimeDiff);
    AppendInt(settings, u"sync_nvr_from_pc", cs.m_bSyncNvrFromPc);
    return S_OK;
}

// Builds a table of readers for the given monitor, then dispatches the section's elements through
// it. Apart from the start-up mask and the limits applied at the end, members whose elements are
// absent keep what the caller put there, so defaults belong in the target before the call. Both
// early returns come before any write to the target.
HRESULT ReadSettingsSection(const XmlDocument& document, int monitor, const SettingsTarget& target)
{
    if (!target.settings || !target.display)
        return E_INVALIDARG;
    XmlNode section;
    if (!document || SelectSingleNode(document, u"/xmldata/settings", &section) != S_OK || !section)
        return S_FALSE;
    CClientSettings& cs = *target.settings;
    ViewDisplay& d = *target.display;
    // Held in a local because the mask also depends on exclusive_mode, which may come earlier or
    // later in the file. Starting at 0, it clears the start-up mask when the element is absent and
    // for monitors other than 0, which install no reader for it.
    int secondaryMonitor = 0;

    QHash<QString, Reader> readers;
    // Names have to be given in lower case, since the lookup below lowers the element's name; a
    // key with a capital would never match.
    auto add = [&readers](QStringView name, Reader reader) { readers.insert(name.toString(), std::move(reader)); };
    // The stored reader keeps a reference to the target's own member, so the table must not
    // outlive the target. Text without leading digits gives 0, not the previous value.
    auto intInto = [&add](QStringView name, int& member) {
        add(name, [&member](const XmlNode& e) { member = LenientInt32(e.Text()); });
    };
    auto textInto = [&add](QStringView name, QString& member) {
        add(name, [&member](const XmlNode& e) { member = e.Text(); });
    };

    // The shared record and display values are loaded from the file of monitor 0; the copies
    // written to the other files are passed over, so they cannot overwrite these.
    if (monitor == 0) {
        add(u"osd", [&cs](const XmlNode& e) { ReadOsd(e, cs); });
        // Nothing here clears m_bLeftPanel when the element is absent; the flag then keeps the
        // value the caller gave.
        add(u"left_panel", [&cs](const XmlNode& e) {
            cs.m_bLeftPanel = 1;
            const std::optional<QString> width = e.Attribute(u"width");
            cs.m_nLeftPanelWidth = width ? LenientInt32(*width) : kLeftPanelWidth;
        });
        intInto(u"sequencing_enable", cs.m_bSequencingEnable);
        intInto(u"sequencing", cs.m_nSequencing);
        add(u"snapshot", [&cs](const XmlNode& e) {
            const std::optional<QString> compression = e.Attribute(u"compression");
            cs.m_nSnapshotCompression = compression ? LenientInt32(*compression) : kDefaultSnapshotCompression;
            cs.m_bstrSnapshotFolder = e.Attribute(u"folder").value_or(QStringLiteral(""));
        });
        add(u"onvif", [&cs](const XmlNode& e) {
            const std::optional<QString> useDefault = e.Attribute(u"usedefault");
            // A missing attribute means use the default, whereas a present one counts by its
            // number: 0 or text without digits turns it off.
            cs.m_bOnvifUseDefault = !useDefault || LenientInt32(*useDefault) != 0 ? 1 : 0;
            // The fallbacks replace missing attributes; an id or password stored as empty stays
            // empty.
            cs.m_bstrOnvifId = e.Attribute(u"id").value_or(QStringLiteral("admin"));
            cs.m_bstrOnvifPassword = e.Attribute(u"password").value_or(DefaultOnvifPassword());
        });
        textInto(u"avi_backup_folder", cs.m_bstrAviBackupFolder);
        textInto(u"video_off", cs.m_bstrVideoOff);
        intInto(u"time_format", cs.m_nTimeFormat);
        intInto(u"date_format", cs.m_nDateFormat);
        intInto(u"disable_lack_msg", cs.m_bDisableLackMsg);
        intInto(u"aspect_ratio", cs.m_nAspectRatio);
        intInto(u"font-size", cs.m_nFontSize);
        intInto(u"autoget", d.autoGet);
        intInto(u"only_modified", d.onlyModified);
        intInto(u"show_camera_tree", d.showCameraTree);
        intInto(u"record_tree_height", d.recordTreeHeight);
        intInto(u"show_alarms", d.showAlarms);
        intInto(u"show_storage", d.showStorage);
        intInto(u"show_systeminfo", d.showSystemInfo);
        intInto(u"show_ptz", d.showPtz);
        intInto(u"show_audio", d.showAudio);
        intInto(u"show_video", d.showVideo);
        intInto(u"show_timeline", d.showTimeline);
        intInto(u"timeline_type", cs.m_nTimelineType);
        intInto(u"timeline_period", cs.m_nTimelinePeriod);
        intInto(u"show_statusbar", d.showStatusbar);
        intInto(u"display_buffer", cs.m_nDisplayBuffer);
        intInto(u"deinterlacing", cs.m_nDeinterlacing);
        intInto(u"decode_visible_only", cs.m_bDecodeVisibleOnly);
        // Leaving the reader out is how an element is ignored: the walk passes over names with no
        // entry.
        if (!target.languageFromFile)
            textInto(u"language", cs.m_bstrLanguage);
        textInto(u"ftp_address", cs.m_bstrFtpAddress);
        textInto(u"ftp_dir", cs.m_bstrFtpDir);
        textInto(u"ftp_login", cs.m_bstrFtpLogin);
        textInto(u"ftp_password", cs.m_bstrFtpPassword);
        textInto(u"mail_server", cs.m_bstrMailServer);
        textInto(u"mail_sendaddr", cs.m_bstrMailSendAddr);
        textInto(u"mail_destaddr", cs.m_bstrMailDestAddr);
        textInto(u"mail_title", cs.m_bstrMailTitle);
        textInto(u"mail_content", cs.m_bstrMailContent);
        intInto(u"mail_auth", cs.m_bMailAuth);
        intInto(u"show_toolbar", d.showToolbar);
        intInto(u"secondary_monitor", secondaryMonitor);
        // Read whether or not mail_auth is set; when the writer left the two elements out, the
        // record keeps what it had.
        textInto(u"mail_account", cs.m_bstrMailAccount);
        textInto(u"mail_password", cs.m_bstrMailPassword);
        add(u"video_setup", [&cs](const XmlNode& e) { ReadVideoSetup(e, cs); });
        intInto(u"camera_sync_period", cs.m_nCameraSyncPeriod);
        intInto(u"exclusive_mode", cs.m_bExclusiveMode);
        intInto(u"no_display_timediff", cs.m_bNoDisplayTimeDiff);
        intInto(u"sync_nvr_from_pc", cs.m_bSyncNvrFromPc);
        // Loaded here but not written by AddSettingsSection; it lasts across saves because
        // kWrittenNames leaves it out.
        textInto(u"video_loss", cs.m_bstrVideoLoss);
    } else {
        // A null member installs no reader, so a caller can ask for the rectangle without the show
        // command, or the other way round.
        auto placementInto = [&add](QStringView name, int* member) {
            if (member)
                add(name, [member](const XmlNode& e) { *member = LenientInt32(e.Text()); });
        };
        EdgeRect* r = target.rect;
        placementInto(u"pos_left", r ? &r->left : nullptr);
        placementInto(u"pos_top", r ? &r->top : nullptr);
        placementInto(u"pos_right", r ? &r->right : nullptr);
        placementInto(u"pos_bottom", r ? &r->bottom : nullptr);
        placementInto(u"pos_showcmd", target.showCmd);
    }

    // The walk follows document order and calls a reader once per element, which lets the five osd
    // elements share one reader.
    for (const XmlNode& child : section.ChildNodes()) {
        if (!child.IsElement())
            continue;
        auto it = readers.constFind(child.Name().toLower());
        if (it != readers.constEnd())
            (*it)(child);
    }

    // R3: the monitors to open after a connection.
    d.startupMonitorMask = cs.m_bExclusiveMode ? 0 : secondaryMonitor;
    // These limits apply to the record whichever monitor's file was read. A buffer of 45 is
    // lowered to 30.
    if (cs.m_nDisplayBuffer > kMaxDisplayBuffer)
        cs.m_nDisplayBuffer = kMaxDisplayBuffer;
    // A mode out of range falls back to 0 instead of the nearest limit: 7 becomes 0, not 3.
    if (cs.m_nDeinterlacing < 0 || cs.m_nDeinterlacing > 3)
        cs.m_nDeinterlacing = 0;
    return S_OK;
}

// Old sections are removed before the new one is appended, so repeated saves leave one. Flags go
// out as stored, without the monitor 0 rule of AddSettingsSection, and showAlarms travels under
// the name show_sensor.
HRESULT AddRecordViewSection(const XmlNode& parent, const CClientSettings& settings, const ViewDisplay& display)
{
    XmlNode xmldata = parent;
    if (!xmldata || !xmldata.IsElement())
        return E_FAIL;
    std::vector<XmlNode> previous;
    for (const XmlNode& child : xmldata.ChildNodes()) {
        if (child.IsElement() && child.Name() == u"record_view")
            previous.push_back(child);
    }
    RemoveNodes(previous);
    XmlNode recordView = xmldata.AppendElement(u"record_view");
    if (!recordView)
        return E_FAIL;
    AppendInt(recordView, u"get_video_settings", display.getVideoSettings);
    AppendInt(recordView, u"show_leftpanel", settings.m_bLeftPanel);
    AppendInt(recordView, u"show_sensor", display.showAlarms);
    AppendInt(recordView, u"show_storage", display.showStorage);
    AppendInt(recordView, u"show_timeline", display.showTimeline);
    return S_OK;
}

// The sensor, storage and timeline values are not taken back here. When the section holds
// show_leftpanel, calling this after ReadSettingsSection replaces the panel flag and width loaded
// from left_panel, so the order of the two reads decides which wins.
HRESULT ReadRecordViewSection(const XmlDocument& document, CClientSettings& settings, ViewDisplay& display)
{
    XmlNode section;
    if (!document || SelectSingleNode(document, u"/xmldata/record_view", &section) != S_OK || !section)
        return S_FALSE;
    for (const XmlNode& child : section.ChildNodes()) {
        if (!child.IsElement())
            continue;
        const QString name = child.Name();
        if (name == u"get_video_settings") {
            display.getVideoSettings = LenientInt32(child.Text());
        } else if (name == u"show_leftpanel") {
            settings.m_bLeftPanel = LenientInt32(child.Text());
            // The section stores no width, so the fixed one is set even when the flag is 0.
            settings.m_nLeftPanelWidth = kLeftPanelWidth;
        }
    }
    return S_OK;
}
