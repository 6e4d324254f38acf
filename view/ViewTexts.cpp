/*
 * Fills the texts of the central view in the current language. Load first puts the English
 * defaults back, then hands each text to Localise, which offers it to the language lookup with its
 * section, its key and a length limit. The monitor names come last, since their defaults and keys
 * are built from a number in a loop.
 */
#include "view/ViewTexts.h"

#include "common/Language.h"
#include "platform/Format.h"

namespace {

// A buffer of `buffer` characters keeps buffer - 1 of them (the last place is the terminator).
void Localise(QString& text, QStringView section, QStringView key, int buffer)
{
    // The limit is one less than the buffer: the event texts, with a buffer of 255, may take 254
    // characters.
    GetLangText(section, key, &text, buffer - 1);
}

}  // namespace

// May be called again after a change of language: without the reset to a fresh ViewTexts, a text
// the new language lacks would stay in the previous one.
void ViewTexts::Load()
{
    *this = ViewTexts();
    constexpr int kEvent = kEventBuffer;
    // Labels first, then the event texts, then the monitor names.
    Localise(alarmN, u"COMMON", u"alarm_n", 99);
    Localise(buzzer, u"COMMON", u"buzzer", 99);
    Localise(on, u"COMMON", u"on", 99);
    Localise(off, u"COMMON", u"off", 99);
    Localise(time, u"COMMON", u"time", 100);
    Localise(eventSource, u"EVENT_HANDLERS_NOTEBOOK", u"txt_event_source", 150);
    Localise(event, u"EDIT_REC_MODES_DLG", u"grid_event", 100);
    Localise(camera, u"SERIAL_SETUP", u"camera", 100);
    Localise(comment, u"COMMON", u"comment", 100);
    Localise(localServer, u"COMMON", u"local_oriel", 200);
    Localise(localEventLabel, u"COMMON", u"oriel_event", 200);

    Localise(localEvent, u"EVENT_SEARCH_DIALOG", u"txt_local_event", kEvent);
    Localise(cameraConnected, u"EVENT_SEARCH_DIALOG", u"camera_connected", kEvent);
    Localise(cameraDisconnected, u"EVENT_SEARCH_DIALOG", u"camera_disconnected", kEvent);
    Localise(settingsModified, u"EVENT_SEARCH_DIALOG", u"set_mod", kEvent);
    Localise(diskFull, u"EVENT_SEARCH_DIALOG", u"disk_full", kEvent);
    Localise(clientStarted, u"EVENT_SEARCH_DIALOG", u"vms_started", kEvent);
    Localise(recorderTerminated, u"EVENT_SEARCH_DIALOG", u"nvr_term", kEvent);
    Localise(diskWriteFailure, u"EVENT_SEARCH_DIALOG", u"disk_fail", kEvent);
    Localise(noSelectedDisk, u"EVENT_SEARCH_DIALOG", u"nsd", kEvent);
    Localise(storageInitFailed, u"EVENT_SEARCH_DIALOG", u"init_fail", kEvent);
    Localise(clientConnected, u"EVENT_SEARCH_DIALOG", u"client_connected", kEvent);
    Localise(clientDisconnected, u"EVENT_SEARCH_DIALOG", u"client_disconnected", kEvent);
    Localise(driveLost, u"SERVSTATES", u"string-e-drivelost", kEvent);
    Localise(driveRestored, u"SERVSTATES", u"string-e-driverestored", kEvent);
    // Its own key: a language file that translates the restored text does not
    // turn the failure into "restored".
    Localise(driveInitFailure, u"SERVSTATES", u"string-e-driveinitfail", kEvent);
    Localise(cpuOverload, u"EVENT_SEARCH_DIALOG", u"cpu_overload", kEvent);
    Localise(memoryLack, u"EVENT_SEARCH_DIALOG", u"memory_lack", kEvent);
    Localise(memoryExcess, u"EVENT_SEARCH_DIALOG", u"memory_excess", kEvent);
    Localise(networkLack, u"EVENT_SEARCH_DIALOG", u"net_lack", kEvent);
    Localise(framesDiscarded, u"EVENT_SEARCH_DIALOG", u"discard_frame", kEvent);

    for (int i = 0; i < static_cast<int>(monitorNames.size()); ++i) {
        // The index runs from 0 but names and keys start at 2: i = 0 gives "Monitor 2" with key
        // "m2", i = 2 gives "Monitor 4" with "m4". The default must be in place before Localise
        // gets the string.
        monitorNames[i] = platform::FormatText(u"Monitor %d", {i + 2});
        Localise(monitorNames[i], u"MAIN_WINDOW", platform::FormatText(u"m%d", {i + 2}), kMonitorNameBuffer);
    }
}
