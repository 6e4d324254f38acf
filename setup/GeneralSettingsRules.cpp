/*
 * Turns client settings into the page's values, and the state of its controls into the values to
 * store, through free functions that keep nothing between calls. CopyFromSettings overwrites a
 * page's values field by field, while the folder, timeline and sync functions normalise or encode
 * single inputs. ChooseLanguage and HolidaysToSend weigh several inputs into one decision and
 * leave acting on it to the caller.
 */
#include "setup/GeneralSettingsRules.h"

#include <QDir>

namespace generalsettings {
namespace {

bool EndsWithSeparator(const QString& text) { return text.endsWith(u'/') || text.endsWith(u'\\'); }

}  // namespace

GeneralPageValues PageDefaults()
{
    GeneralPageValues values;
    values.snapshotCompression = 50;
    values.timeFormat = 1;
    values.dateFormat = 0;
    values.timelinePeriod = 1;
    values.timelineType = 3;
    values.snapshotFolder = QStringLiteral("");
    values.language = QStringLiteral("");
    return values;
}

void CopyFromSettings(const CClientSettings& s, GeneralPageValues* v)
{
    if (!v)
        return;
    // Values are taken as they come, with no range check here.
    v->snapshotFolder = s.m_bstrSnapshotFolder;
    v->snapshotCompression = s.m_nSnapshotCompression;
    v->timeFormat = s.m_nTimeFormat;
    v->dateFormat = s.m_nDateFormat;
    v->language = s.m_bstrLanguage;
    v->timelinePeriod = s.m_nTimelinePeriod;
    v->timelineType = s.m_nTimelineType;
    v->exclusiveMode = s.m_bExclusiveMode;
    v->aviBackupFolder = s.m_bstrAviBackupFolder;
    v->disableLackMessage = s.m_bDisableLackMsg;
    v->cameraSyncPeriod = s.m_nCameraSyncPeriod;
    v->noDisplayTimeDiff = s.m_bNoDisplayTimeDiff;
}

QString StoredSnapshotFolder(const QString& typed)
{
    QString folder = typed.left(kMaxSnapshotFolder);
    // An empty text stays empty, because a lone separator would name the root folder.
    if (!folder.isEmpty() && !EndsWithSeparator(folder))
        folder += QDir::separator();
    return folder;
}

QString StoredAviFolder(const QString& typed)
{
    QString folder = typed.left(kMaxAviFolder);
    // Only one separator goes: "/video/" becomes "/video" and "/video//" becomes "/video/".
    if (folder.size() > 1 && EndsWithSeparator(folder))
        folder.chop(1);
    return folder;
}

QString AviCheckPath(const QString& folder, const QString& documents)
{
    QString path = folder.isEmpty() ? documents : folder;
    if (path.size() > 1 && EndsWithSeparator(path))
        path.chop(1);
    // Tested after the documents folder has stood in for an empty text, so both cases share this
    // step. With documents "/docs", the folder "clips/" gives "/docs/clips".
    if (QDir::isRelativePath(path))
        path = QDir(documents).filePath(path);
    return path;
}

// Neither box gives 0 and both give 3, the type PageDefaults sets.
int TimelineType(bool periodically, bool onChannelChange) { return (periodically ? 1 : 0) + (onChannelChange ? 2 : 0); }

int SyncPeriod(bool enabled, int listIndex)
{
    if (!enabled)
        return kSyncOff;
    // Every index other than the day entry counts as an hour, including -1 for no selection.
    return listIndex == kSyncListDay ? kSyncDay : kSyncHour;
}

// Anything above an hour shows as a day: 7200000 selects the day entry, which SyncPeriod turns
// into 86400000. Off (0) shows the hour entry.
int SyncListIndex(int period) { return period > kSyncHour ? kSyncListDay : kSyncListHour; }

LanguageChoice ChooseLanguage(const QStringList& names, const QString& pageLanguage, const QString& current)
{
    LanguageChoice choice;
    choice.entries = names;
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == pageLanguage)
            choice.selection = i;  // the last equal entry wins
    int found = -1;
    // The language in use is looked up only when the page's text matches no entry; found stays -1
    // otherwise, and also when the lookup fails.
    if (choice.selection < 0) {
        found = static_cast<int>(names.indexOf(current));
        choice.selection = found;
    }
    // With no installed languages the page's own text becomes the single entry, so the list still
    // shows it.
    if (names.isEmpty() && !pageLanguage.isEmpty()) {
        choice.entries = QStringList{pageLanguage};
        choice.selection = 0;
        choice.disabled = true;
    }
    choice.pageLanguage = pageLanguage;
    // Only an empty page text is replaced. With English and German listed and German in use, an
    // empty text selects entry 1 and becomes German; a text of French also selects entry 1 but
    // stays French.
    if (pageLanguage.isEmpty())
        choice.pageLanguage = found >= 0 ? names[found] : QStringLiteral("");
    if (choice.entries.size() < 2)
        choice.disabled = true;
    return choice;
}

QString HolidaysToSend(bool given, bool edited, const QString& listXml)
{
    return given && edited ? listXml : QString();
}

}  // namespace generalsettings
