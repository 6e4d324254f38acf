#pragma once
// The rules of the general settings page without widgets: which client
// settings the page edits, how its folders are stored, the timeline and
// camera time-synchronisation values its controls stand for, the choice of
// the language list, and when its holidays go to the recorder.

#include <QString>
#include <QStringList>
#include <array>

#include "view/ApplySeams.h"
#include "view/ClientSettings.h"

namespace generalsettings {

inline constexpr int kSyncOff = 0;
inline constexpr int kSyncHour = 3600000;   // milliseconds
inline constexpr int kSyncDay = 86400000;
inline constexpr int kSyncListHour = 0;     // entries of the period list
inline constexpr int kSyncListDay = 1;

inline constexpr int kMinTimelinePeriod = 1;   // minutes
inline constexpr int kMaxTimelinePeriod = 30;
inline constexpr int kMinQuality = 1;          // JPEG quality; 0 stands for bitmap snapshots
inline constexpr int kMaxQuality = 100;

inline constexpr int kMaxSnapshotFolder = 127;  // characters kept of the typed folders
inline constexpr int kMaxAviFolder = 260;
inline constexpr int kMaxLanguageName = 127;

// The date formats, in the order of the list (the date format is an index).
inline constexpr std::array<const char16_t*, 4> kDateFormats = {u"YYYY-MM-DD", u"Www Mmm DD YYYY", u"MM/DD/YYYY",
                                                                u"DD-MM-YYYY"};

// The page's values as a new page holds them.
GeneralPageValues PageDefaults();
// The twelve settings fields taken from the client settings into the page's
// values; the page's holidays and refresh flag stay.
void CopyFromSettings(const CClientSettings& settings, GeneralPageValues* values);

// The snapshot folder as stored: at most 127 characters, ending with a
// folder separator when not empty.
QString StoredSnapshotFolder(const QString& typed);
// The live AVI backup folder as stored: at most 260 characters, one trailing
// folder separator removed (the root folder stays as it is).
QString StoredAviFolder(const QString& typed);
// The path whose availability the page checks for the AVI backup folder: the
// folder, or the documents folder when it is empty; a relative folder is taken
// inside the documents folder; a trailing separator goes.
QString AviCheckPath(const QString& folder, const QString& documents);

// The timeline update of the two check boxes: bit 0 periodically, bit 1 on
// channel change.
int TimelineType(bool periodically, bool onChannelChange);
// The sync period the box and the period list stand for.
int SyncPeriod(bool enabled, int listIndex);
// The entry of the period list that shows a sync period.
int SyncListIndex(int period);

// The language list: its entries, the entry selected (-1: none), whether the
// list is disabled, and the page's language text afterwards.
struct LanguageChoice {
    QStringList entries;
    int selection = -1;
    bool disabled = false;
    QString pageLanguage;
};
// names: the installed languages in list order; pageLanguage: the page's
// language text; current: the name of the language in use.
LanguageChoice ChooseLanguage(const QStringList& names, const QString& pageLanguage, const QString& current);

// The holidays document the page hands the view on apply: the list as a
// document when the page was given the recorder's holidays as read when the
// dialog opened and the operator changed the list since the last apply;
// otherwise none (an empty text). A list the operator left alone is not sent
// back over days another client may have added since, and a list that was
// never read would replace every holiday of the recorder.
QString HolidaysToSend(bool given, bool edited, const QString& listXml);

}  // namespace generalsettings
