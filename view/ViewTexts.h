#pragma once
// The texts the central view shows and logs: each starts with its English
// default and takes the language text of its section and key when the
// language file has one that fits its width.

#include <QString>
#include <array>

struct ViewTexts {
    // Event texts (buffers of 255 characters; section EVENT_SEARCH_DIALOG unless noted).
    QString localEvent = QStringLiteral("Local event");
    QString cameraConnected = QStringLiteral("camera connected");
    QString cameraDisconnected = QStringLiteral("camera disconnected");
    QString settingsModified = QStringLiteral("settings modified");
    QString diskFull = QStringLiteral("disk full");
    QString clientStarted = QStringLiteral("VMS started");
    QString recorderTerminated = QStringLiteral("NVR terminated");
    QString diskWriteFailure = QStringLiteral("disk write failure");
    QString noSelectedDisk = QStringLiteral("no selected disc");
    QString storageInitFailed = QStringLiteral("init storage failed");
    QString clientConnected = QStringLiteral("Client connected");
    QString clientDisconnected = QStringLiteral("Client disconnected");
    QString driveLost = QStringLiteral("Drive %c: is lost.");                   // SERVSTATES
    QString driveRestored = QStringLiteral("Drive %c: is restored.");           // SERVSTATES
    QString driveInitFailure = QStringLiteral("Storage initialization faiure - drive %c:");  // SERVSTATES
    QString cpuOverload = QStringLiteral("CPU is overloaded.");
    QString memoryLack = QStringLiteral("Memory is lack.");
    QString memoryExcess = QStringLiteral("Process memory exceed.");
    QString networkLack = QStringLiteral("Network bandwidth is lack.");
    QString framesDiscarded = QStringLiteral("Frames are discarded");

    // Labels (buffer width, section).
    QString alarmN = QStringLiteral("Alarm %d");        // 99, COMMON
    QString buzzer = QStringLiteral("Buzzer");          // 99, COMMON
    QString on = QStringLiteral("On");                  // 99, COMMON
    QString off = QStringLiteral("Off");                // 99, COMMON
    QString time = QStringLiteral("Time");              // 100, COMMON
    QString eventSource = QStringLiteral("Event source");  // 150, EVENT_HANDLERS_NOTEBOOK
    QString event = QStringLiteral("Event");            // 100, EDIT_REC_MODES_DLG
    QString camera = QStringLiteral("camera");          // 100, SERIAL_SETUP
    QString comment = QStringLiteral("comment");        // 100, COMMON
    QString localServer = QStringLiteral("Wardwell server");  // 200, COMMON
    QString localEventLabel = QStringLiteral("Wardwell event");  // 200, COMMON

    // Names of monitors 1 to 3 ("Monitor 2" .. "Monitor 4"; MAIN_WINDOW/m2..m4).
    std::array<QString, 3> monitorNames{QStringLiteral("Monitor 2"), QStringLiteral("Monitor 3"),
                                        QStringLiteral("Monitor 4")};

    // Sets the defaults above, then the language's texts (GetLanguage()).
    void Load();

    // Buffer widths in characters, the terminator included.
    static constexpr int kEventBuffer = 255;
    static constexpr int kMonitorNameBuffer = 150;
};
