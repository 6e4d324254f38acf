#pragma once
// The `settings` and `record_view` sections of a client settings file: how the
// client settings record and the view's display settings are written for one
// monitor and read back. Widget-free; the view gathers the inputs (window
// placement, the record control's tree height) and makes the control calls
// that follow a load.
//
// `xmldata/settings`, every value the text of a child element unless an
// attribute is named; "0": the file of monitor 0 only, else every file.
//
//   osd (five: name, time, stat, motion, record)  content, enabled ("true"/"false"),
//        valign ("top"/"bottom"), font "Tahoma", color (0xRRGGBB as one lower-case
//        hexadecimal number: white "ffffff", blue "ff"), groupname "1" on the name
//        item when set
//   left_panel @width (0, only while the left panel is shown)
//   sequencing_enable, sequencing, snapshot @compression @folder,
//   onvif @usedefault @id @password, avi_backup_folder, video_off, view_mode,
//   osd_mode, time_format, date_format, disable_lack_msg, aspect_ratio,
//   font-size, ip_ss, port_ss, login_ss, password_ss, port_control,
//   port_relay, port_http, port_rtsp, enable_rtsp, autoget, only_modified,
//   show_camera_tree, record_tree_height, show_alarms, show_storage,
//   show_systeminfo, show_ptz, show_audio, show_video, show_timeline,
//   timeline_type, timeline_period, show_statusbar, display_buffer,
//   deinterlacing, decode_visible_only, language,
//   pos_left, pos_top, pos_right, pos_bottom, pos_showcmd (the window of the
//   monitor), ftp_* mail_* show_toolbar secondary_monitor video_setup
//   camera_sync_period (0), exclusive_mode, no_display_timediff, sync_nvr_from_pc
//
// Writing first removes the children that a previous write left (matched by
// name without regard to case), so a file never holds two sets; children the
// client does not write (such as video_loss) stay. Numbers never depend on the
// locale. Passwords stay in the file (readable by its owner only), never in a log.
//
// Reading matches names without regard to case, a later element overwriting an
// earlier one. Integers read as the C runtime reads them (blanks, a sign,
// digits up to the first other character, no digits 0) and saturate at the
// 32-bit range.

#include <QRect>
#include <QString>
#include <QStringView>
#include <optional>
#include <span>

#include "common/WindowPlacement.h"
#include "common/XmlHelpers.h"
#include "view/ClientSettings.h"

struct ViewDisplay;

// The window placement of one monitor's window: its normal rectangle and its
// show command.
struct MonitorPlacement {
    EdgeRect rect;
    int showCmd = SW_SHOWNORMAL;
    friend bool operator==(const MonitorPlacement&, const MonitorPlacement&) = default;
};

// What the section of one monitor's file is written from.
struct SettingsSource {
    const CClientSettings* settings = nullptr;
    const ViewDisplay* display = nullptr;
    int viewMode = 0;
    int secondaryMonitorWord = 0;  // written as secondary_monitor
    // Written as pos_*; left out when the window's placement is not known.
    std::optional<MonitorPlacement> placement;
};

// The names the writer gives the children of `settings`, in table order.
std::span<const QStringView> SettingsElementNames();

// Appends the section of the monitor's file to `xmldata` (creating `settings`
// when it has none). E_INVALIDARG without a document, node or source; else S_OK.
HRESULT AddSettingsSection(const XmlNode& xmldata, int monitor, const SettingsSource& source);

// Removes the children of `settings` that AddSettingsSection writes.
void RemoveWrittenSettings(const XmlNode& settings);

// Where a read goes. Monitor 0: the record and the display settings (the
// placement is not read). Monitors 1..3: only the placement, into the
// rectangle and show command for the elements present; the start-up monitor
// mask is cleared. `languageFromFile`: the language was chosen by
// language.txt at this start, so `language` is not taken.
struct SettingsTarget {
    CClientSettings* settings = nullptr;
    ViewDisplay* display = nullptr;
    bool languageFromFile = false;
    EdgeRect* rect = nullptr;
    int* showCmd = nullptr;
};

// Reads `/xmldata/settings` of the document. S_OK when the section was there,
// S_FALSE when not (nothing changed), E_INVALIDARG without a target.
HRESULT ReadSettingsSection(const XmlDocument& document, int monitor, const SettingsTarget& target);

// `xmldata/record_view`: get_video_settings, show_leftpanel, show_sensor,
// show_storage, show_timeline, each a decimal integer. A section a previous
// write left is replaced. E_FAIL without a node.
HRESULT AddRecordViewSection(const XmlNode& xmldata, const CClientSettings& settings, const ViewDisplay& display);
// Reads get_video_settings and show_leftpanel (names matched exactly); a
// show_leftpanel also sets the left panel's width back to 212. S_FALSE when
// there is no section.
HRESULT ReadRecordViewSection(const XmlDocument& document, CClientSettings& settings, ViewDisplay& display);

// The osd colour as the file writes it and reads it back.
QString OsdColorText(COLORREF color);
std::optional<COLORREF> ParseOsdColorText(QStringView text);
