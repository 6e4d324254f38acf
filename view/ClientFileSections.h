#pragma once
// The parts of a client settings file that the client adds to the live
// control's own settings document, besides `settings` and `record_view`
// (SettingsSection.h): the automatic stream settings of each screen mode,
// the sections the live control of monitor 0 keeps for the client, and the
// copies kept so that nothing is lost when the control cannot give a section.
// Widget-free; the view gathers the inputs and makes the control calls.
//
//   <layout mode="n"><automatic enabled="1"> stream preference resolution
//     framerate ("30.0") quality bitrate iframe </automatic></layout>
//   <audio_setup>...</audio_setup>            every monitor's file (monitor 0's control)
//   <serial_setup>...</serial_setup>          monitor 0's file, without rs_port_num
//   <event_handler/> <handler_sheduler/>     monitor 0's file
//   <general_schedule>...</general_schedule>  every monitor's file (monitor 0's control)
//
// A layout's mode is its `mode` attribute when present, else its position
// among the document's layouts; a mode outside 0..10 is skipped.

#include <QString>
#include <QStringList>
#include <optional>
#include <map>
#include <set>
#include <vector>

#include "common/Records.h"
#include "common/XmlHelpers.h"

// Removes what a previous save added to a settings document, so that adding
// the client's sections again never duplicates them: the client's children
// of `settings` (others, such as video_loss, stay), `automatic` in every
// layout, `audio_setup`, `serial_setup`, `record_view` and `general_schedule`
// under xmldata, every `event_handler` and `handler_sheduler`, and every
// `exclusive-mode` under xmldata after the first.
void StripClientSections(const XmlDocument& document);

// The mode a layout stands for (see above); no value when it is to be skipped.
std::optional<int> LayoutMode(const XmlNode& layout, int position);

// Appends `automatic` with the mode's stream settings to the layout. E_INVALIDARG
// when the layout cannot hold elements.
HRESULT AppendModeSettings(XmlNode layout, const CModeInfo& mode);
// Reads the first `automatic` of every layout of the document into the entry
// of that mode; values out of range leave the entry's value. The number of
// entries changed.
int ReadModeSettings(const XmlDocument& document, ModeList& modes);

// A section the live control gives, as text: its element `name` when the text
// parses and holds it as root or as a child of the root (serial_setup without
// rs_port_num). No value otherwise.
std::optional<QString> TakeLiveSection(const QString& text, QStringView name);

// The serial set-up's send and receive modes (missing: 0).
struct SerialModes {
    int send = 0;
    int receive = 0;
    // The counters show while either mode is on; a negative mode is not on.
    bool CountersShown() const { return (send | receive) > 0; }
};
SerialModes ReadSerialModes(const XmlNode& serialSetup);

// What the files part keeps between loads and saves.
struct ClientFileMemory {
    // The sections of monitor 0's control as last loaded or saved, each an
    // element's XML text (empty: none yet); written when the control cannot
    // give them.
    QString audio;
    QString serial;
    QString schedules;
    // The damaged files the user was told about in this run.
    std::set<QString> toldDamaged;
    // The files this run could not read (path, the system's reason): what
    // they hold is not known, so nothing is written over them in this run.
    std::map<QString, QString> unread;
    // Whether monitor 0's control holds the presets of the file (handed over,
    // or saved from it, in this run); until then the file is not replaced,
    // and from then on it is not read again.
    bool presetsHeld = false;
    // The presets file as this run knows it (each recorder's camera elements,
    // see PresetsFile.h), and the recorder whose presets monitor 0's control
    // holds ("" none): what it gives back is that recorder's.
    QString presets;
    QString presetsRecorder;
    // Whether the search control was given the search settings file in this
    // run (or there was none); until then the file is not replaced, and
    // from then on the file is not read again: it is no newer than what the
    // control holds.
    bool searchHeld = false;
    // The playback values (searchsettings::PlaybackValue bits) the operator
    // changed in this run before the search control was given the file: the
    // file's values do not replace them.
    unsigned playbackEdits = 0;
    // Whether monitor 0's file (or its absence) was handed to its live
    // control in this run. From then on the file is no newer than what the
    // run holds: a connection reads back what a save would write now.
    bool settingsHeld = false;
};
