/*
 * Turns the audio page's settings into an XML text and back, and holds the list rules behind the
 * page and its dialogs. The functions keep no state: they work on the settings, lists and keys
 * passed in, and the caller owns the result. Reading merges a text into existing settings, while
 * building writes a whole new text. Wave files, groups, sessions and schedules are tied together
 * by id, so CompleteWaveFiles gives new files distinct ids before the slots show them, and
 * ReadWaveFileSlots later rebuilds the list from slots carrying those ids.
 */
#include "setup/AudioSetupRules.h"

#include <algorithm>

#include "common/CameraInfo.h"
#include "platform/Format.h"

namespace audiosetup {

namespace {

// The limit counts UTF-16 units, as QString does, not visible characters.
QString CutTo(const QString& text, int chars)
{
    return text.size() > chars ? text.left(chars) : text;
}

// The base goes in as an argument and not as part of the format, so a percent sign in it stays
// plain text.
QString Numbered(const QString& base, int n) { return platform::FormatText(u"%s %d", {base, n}); }

}  // namespace

// ---- The page's values ---------------------------------------------------------------

HRESULT ReadAudioSetup(QStringView text, const QString& waveFileBase, AudioSettings* settings)
{
    if (!settings)
        return E_POINTER;
    XmlDocument document;
    // S_FALSE is a success code, so a SUCCEEDED test would let an unreadable text through. The
    // same holds for callers of this function, which must compare with S_OK to know that a text
    // was read.
    if (LoadXmlString(text, &document) != S_OK)
        return S_FALSE;
    const XmlNode root = document.DocumentElement();
    if (!root)
        return S_FALSE;
    HRESULT result = S_OK;
    // Values go straight into the settings as their elements are met, so a number element that
    // occurs twice leaves its last value. A failing list does not end the loop; the elements after
    // it are still read.
    for (const XmlNode& child : root.ChildNodes()) {
        if (!child.IsElement())
            continue;
        const QString name = child.Name();
        if (name == u"play_mode")
            settings->playMode = platform::LenientInt32(child.Text());
        else if (name == u"wave_files")
            result = CAudioFileStore::ParseFiles(child, &settings->waveFiles, waveFileBase);
        else if (name == u"av_sync_check")
            settings->syncWithVideo = platform::LenientInt32(child.Text());
        else if (name == u"av_sync_abuff")
            settings->audioBuffering = platform::LenientInt32(child.Text());
        else if (name == u"av_sync_resync")
            settings->resyncThreshold = platform::LenientInt32(child.Text());
        else if (name == u"file_play_sessions")
            result = CFilePlaySessionStore::ParseSessions(child, &settings->sessions);
        else if (name == u"camera_groups")
            result = CCameraGroupStore::ParseGroups(child, &settings->groups);
    }
    return result;
}

// Each step runs only while the ones before it succeeded, and any failure is reported as E_FAIL
// whatever its own code was. The out text is assigned after the last step, so a failed build
// leaves the caller's text as it was.
HRESULT BuildAudioSetup(const AudioSettings& settings, QString* text)
{
    if (!text)
        return E_POINTER;
    XmlDocument document = XmlDocument::Create();
    XmlNode root = document.AsNode().AppendElement(u"audio_setup");
    if (!root)
        return E_FAIL;
    auto number = [&root](QStringView name, int value) {
        XmlNode element = root.AppendElement(name);
        return element ? element.SetText(QString::number(value)) : E_FAIL;
    };
    HRESULT hr = number(u"play_mode", settings.playMode);
    if (SUCCEEDED(hr))
        hr = CAudioFileStore::GetXML(settings.waveFiles, root);
    if (SUCCEEDED(hr))
        hr = CFilePlaySessionStore::AppendXML(settings.sessions, root);
    if (SUCCEEDED(hr))
        hr = CCameraGroupStore::GetXML(settings.groups, root);
    if (SUCCEEDED(hr))
        hr = number(u"av_sync_check", settings.syncWithVideo);
    if (SUCCEEDED(hr))
        hr = number(u"av_sync_abuff", settings.audioBuffering);
    if (SUCCEEDED(hr))
        hr = number(u"av_sync_resync", settings.resyncThreshold);
    if (FAILED(hr))
        return E_FAIL;
    // The layout is part of the document, so it has to be applied before the text is taken from
    // it.
    PrettyPrintXml(document);
    *text = document.Xml();
    return S_OK;
}

int PlayModeButton(int playMode) { return playMode >= kPlayOff && playMode <= kPlayAll ? playMode : kPlayOff; }

// ---- Ids -------------------------------------------------------------------------------------

std::int32_t DistinctId(std::int32_t id, const std::vector<std::int32_t>& taken)
{
    // Treating -1 as used keeps the "no id" mark from being handed out. With 7 and 8 taken, 7
    // becomes 9; with -2 taken, -2 steps to -1, which is refused, and ends at 0. The search ends
    // because the taken list is finite.
    auto used = [&taken](std::int32_t v) { return v == -1 || std::find(taken.begin(), taken.end(), v) != taken.end(); };
    // Unsigned steps wrap from the largest value to the smallest.
    while (used(id))
        id = static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
    return id;
}

// ---- Wave-file slots -------------------------------------------------------------------

void CompleteWaveFiles(WaveFileList* files, const QString& base)
{
    if (!files)
        return;
    int position = 1;
    for (WaveFile& file : *files) {
        if (file.name.isEmpty())
            file.name = Numbered(base, position);
        // The ids are collected again for each new record, so an id given earlier in this loop
        // already counts as taken. Collecting them once before the loop could give two new files
        // the same id.
        if (file.id == kWaveFileIdNone)
            file.id = DistinctId(NewRecordId(&file), IdsOf(*files));
        ++position;
    }
}

// With two files, slots 0, 1 and 2 are usable; with five, only 0 to 4, since the slot limit
// rejects 5. The test for negative slots must come before the cast, which would turn them into
// huge values.
bool SlotUsable(int slot, std::size_t fileCount)
{
    return slot >= 0 && slot < kWaveSlots && static_cast<std::size_t>(slot) <= fileCount;
}

bool ReadWaveFileSlots(const std::vector<SlotTexts>& texts, WaveFileList* files)
{
    if (!files)
        return false;
    files->clear();
    bool allPaths = true;
    for (const SlotTexts& slot : texts) {
        if (slot.id == kWaveFileIdNone)
            continue;
        // Each file starts from a fresh record, so only id, name and path survive the rebuild; any
        // other field returns to its default.
        WaveFile file;
        file.id = slot.id;
        file.name = CutTo(slot.name, kWaveTextChars);
        file.filePath = CutTo(slot.path, kWaveTextChars);
        // A file without a path is still added, so the list is complete even when the result is
        // false.
        if (file.filePath.isEmpty())
            allPaths = false;
        files->push_back(std::move(file));
    }
    return allPaths;
}

// ---- Default names -----------------------------------------------------------------------

std::optional<QString> MakeDefaultName(const QString& base, int range, const QStringList& taken)
{
    // A base always gets a name when the range is larger than the number of taken names: five wave
    // files cannot use up six numbers. The case counts, so "group 1" does not block "Group 1".
    for (int n = 1; n <= range; ++n) {
        QString name = Numbered(base, n);
        if (!taken.contains(name, Qt::CaseSensitive))
            return name;
    }
    return std::nullopt;
}

QStringList WaveFileNames(const WaveFileList& files)
{
    QStringList names;
    for (const WaveFile& f : files)
        names << f.name;
    return names;
}

QStringList GroupNames(const CameraGroupList& groups)
{
    QStringList names;
    for (const CameraGroup& g : groups)
        names << g.name;
    return names;
}

QStringList SessionNames(const FilePlaySessionList& sessions)
{
    QStringList names;
    for (const FilePlaySession& s : sessions)
        names << s.name;
    return names;
}

QString WaveFileName(const WaveFileList& files, std::int32_t id)
{
    // The first match wins, which is why ids must be distinct. An empty result can also mean a
    // file whose name is empty.
    const auto it = std::find_if(files.begin(), files.end(), [id](const WaveFile& f) { return f.id == id; });
    return it != files.end() ? it->name : QString();
}

QString GroupName(const CameraGroupList& groups, std::int32_t id)
{
    const auto it = std::find_if(groups.begin(), groups.end(), [id](const CameraGroup& g) { return g.id == id; });
    return it != groups.end() ? it->name : QString();
}

QString ScheduleName(const CScheduleStore& schedules, std::int32_t id)
{
    const CGeneralSchedule* schedule = schedules.Find(id);
    return schedule ? schedule->name : QString();
}

// ---- Audio/video synchronisation -------------------------------------------------------

int TrackbarPosition(int milliseconds, int minimum, int maximum)
{
    // The division drops the remainder: 500 gives 5 and 1999 gives 19. With the resync range 1 to
    // 10, 50 gives 0 and is raised to 1. std::clamp requires that the minimum is not above the
    // maximum.
    return std::clamp(milliseconds / 100, minimum, maximum);
}

QString MillisecondsText(const QString& format, int milliseconds)
{
    return platform::FormatText(format, {milliseconds});
}

// ---- Camera rows ---------------------------------------------------------------------------

namespace {
// The returned pointer still belongs to the camera list, so it must not be kept longer than the
// list's entry. Empty entries are passed over.
const CCameraInfo* FindCamera(const CameraList& cameras, DWORD key)
{
    for (const auto& camera : cameras)
        if (camera && camera->GetCameraKey() == key)
            return camera.get();
    return nullptr;
}
}  // namespace

std::vector<CameraRow> GroupRows(const std::vector<DWORD>& keys, const CameraList& cameras)
{
    std::vector<CameraRow> rows;
    // Numbers come from the place in the key list, not from the rows made so far: if the second of
    // three keys has no camera, the rows are "1" and "3".
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (const CCameraInfo* camera = FindCamera(cameras, keys[i]))
            rows.push_back({QString::number(i + 1), camera->GetName(), keys[i]});
    return rows;
}

std::vector<CameraRow> AvailableRows(const std::vector<DWORD>& keys, const CameraList& cameras)
{
    std::vector<CameraRow> rows;
    for (const auto& camera : cameras) {
        if (!camera)
            continue;
        const DWORD key = camera->GetCameraKey();
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            rows.push_back({QString::number(rows.size() + 1), camera->GetName(), key});
    }
    return rows;
}

void AddCamera(std::vector<DWORD>* keys, DWORD key)
{
    if (keys && std::find(keys->begin(), keys->end(), key) == keys->end())
        keys->push_back(key);
}

void AddAllCameras(std::vector<DWORD>* keys, const CameraList& cameras)
{
    // AddCamera does the duplicate check and accepts a null key list, so repeating this call adds
    // nothing.
    for (const auto& camera : cameras)
        if (camera)
            AddCamera(keys, camera->GetCameraKey());
}

void RemoveCamera(std::vector<DWORD>* keys, DWORD key)
{
    if (!keys)
        return;
    // Erasing keeps the order of the remaining keys, so the cameras behind the removed one move up
    // by a number. The end test is needed because erasing the end iterator is undefined.
    const auto it = std::find(keys->begin(), keys->end(), key);
    if (it != keys->end())
        keys->erase(it);
}

// ---- The session dialog -----------------------------------------------------------------

bool ReadSession(const SessionChoice& choice, FilePlaySession* session)
{
    if (!session)
        return false;
    // The name is written before it is tested, so an empty choice also empties the session's name.
    // A caller that must keep the old session on failure should pass a copy.
    session->name = CutTo(choice.name, kNameChars);
    if (session->name.isEmpty())
        return false;
    if (!choice.group)
        return false;
    session->group = *choice.group;
    if (!choice.file)
        return false;
    session->file = *choice.file;
    if (!choice.schedule)
        return false;
    session->schedule = *choice.schedule;
    return true;
}

}  // namespace audiosetup
