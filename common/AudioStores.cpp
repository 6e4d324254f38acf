/*
 * Turns the three audio lists into XML elements and back. Writing runs from the list methods
 * through the per-record methods down to AppendFromFormat, which attaches each new element to its
 * parent before its children are added. Reading goes through ReadList, which selects the elements
 * by XPath and hands each to the store's SetXML, where ScanLong decides whether a number counts as
 * present. The stores hold no state: the lists and nodes come in as arguments, and the first
 * failing HRESULT ends the work.
 */
#include "common/AudioStores.h"

#include <QDateTime>
#include <algorithm>
#include <map>
#include <optional>

namespace {

// A number as "%ld" reads it; none without digits or outside 32 bits.
std::optional<std::int32_t> ScanLong(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    qsizetype digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Stops before a long run of digits can overflow the 64-bit value. The bound is loose on
        // purpose, because the sign is applied later: 2147483648 must get past here, since it is
        // valid after a minus sign and is refused below without one.
        if (value > std::int64_t{1} << 32)
            return std::nullopt;
    }
    // Blanks or a sign alone are not a number, so "" and "-" give none, while "12abc" gives 12.
    if (digits == 0)
        return std::nullopt;
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A missing entry and a text that does not read both give none, so callers cannot tell the two
// apart.
std::optional<std::int32_t> ScanLong(const std::map<QString, QString>& texts, const char16_t* name)
{
    const auto it = texts.find(QString::fromUtf16(name));
    if (it == texts.end())
        return std::nullopt;
    return ScanLong(it->second);
}

QString CutToField(const QString& text, int fieldSize)
{
    // One place is left for a terminator: a field size of 260 keeps 259 characters.
    return text.left(fieldSize - 1);
}

QString TextOf(const std::map<QString, QString>& texts, const char16_t* name, int fieldSize)
{
    const auto it = texts.find(QString::fromUtf16(name));
    return it == texts.end() ? QString() : CutToField(it->second, fieldSize);
}

// Appends an element made from a pattern to the parent: the new node.
HRESULT AppendFromFormat(XmlNode& parent, QStringView format, std::initializer_list<platform::FormatArg> args,
                         XmlNode* appended = nullptr)
{
    XmlNode node;
    HRESULT hr = CreateNodeFromFormat(&node, format, args);
    // A success code other than S_OK, such as S_FALSE, also means there is no usable node here. It
    // becomes E_FAIL so that callers testing FAILED stop too.
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    hr = parent.AppendChild(node);
    if (FAILED(hr))
        return hr;
    // Set only once the node is attached, because callers add the children through this handle; on
    // failure it stays as it was.
    if (appended)
        *appended = node;
    return S_OK;
}

// A list element from its pattern appended to the parent, one child per record.
template <class Record, class Write>
HRESULT AppendList(XmlNode& parent, QStringView pattern, const std::vector<Record>& list, Write write)
{
    XmlNode element;
    HRESULT hr = AppendFromFormat(parent, pattern, {}, &element);
    // A failing record ends the loop, but the list element and the records written before it stay
    // in the parent.
    for (std::size_t i = 0; SUCCEEDED(hr) && i < list.size(); ++i)
        hr = write(list[i], element);
    return FAILED(hr) ? hr : S_OK;
}

long Signed(std::int32_t v) { return static_cast<long>(v); }

// The reading loop of the three lists: each selected node read into a fresh
// record; the first failure ends it.
template <class Record, class Read>
HRESULT ReadList(const XmlNode& node, QStringView xpath, std::vector<Record>* list, Read read)
{
    if (!list)
        return E_POINTER;
    // Cleared before the selection, so a failed or empty selection leaves an empty list and not
    // the old records.
    list->clear();
    std::vector<XmlNode> nodes;
    const HRESULT selected = SelectNodesToVector(node, xpath, &nodes);
    if (FAILED(selected))
        return selected;
    if (nodes.empty())
        return S_FALSE;
    HRESULT hr = S_OK;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // A fresh record for each element, so no value carries over from the one before. It joins
        // the list only after it was read successfully.
        Record record;
        hr = read(nodes[i], static_cast<int>(i) + 1, &record);
        if (FAILED(hr))
            return hr;
        list->push_back(std::move(record));
    }
    return hr;
}

}  // namespace

std::int32_t NewRecordId(const void* address)
{
    const auto now = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch());
    const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
    // With time 0x65000000 and low address bits 0x1234 the id is 0x65001234. Ids made within the
    // same second differ as long as the low 32 address bits differ. The result may be negative,
    // which is why ids are written signed.
    return static_cast<std::int32_t>(now ^ low);
}

// ---- Wave files ------------------------------------------------------------------------

HRESULT CAudioFileStore::GetXML(const WaveFileList& list, XmlNode& parent)
{
    return AppendList(parent, u"<wave_files />\n", list, &GetRecordXML);
}

HRESULT CAudioFileStore::GetRecordXML(const WaveFile& record, XmlNode& waveFiles)
{
    XmlNode file;
    HRESULT hr = AppendFromFormat(waveFiles, u"<wave_file id=\"%ld\" />\n", {Signed(record.id)}, &file);
    if (SUCCEEDED(hr))
        hr = AppendFromFormat(file, u"<name>%s</name>\n", {record.name});
    if (SUCCEEDED(hr))
        hr = AppendFromFormat(file, u"<file_path>%s</file_path>\n", {record.filePath});
    return hr;
}

HRESULT CAudioFileStore::ParseFiles(const XmlNode& node, WaveFileList* list, const QString& baseName)
{
    // The number n counts every selected element, named or not: with base name "File", a bare
    // file_path after one named wave_file becomes "File 2".
    return ReadList(node, u"wave_file|file_path", list, [&](const XmlNode& file, int n, WaveFile* record) {
        return SetXML(file, baseName + QLatin1Char(' ') + QString::number(n), record);
    });
}

HRESULT CAudioFileStore::SetXML(const XmlNode& node, const QString& defaultName, WaveFile* record)
{
    if (!record)
        return E_POINTER;
    std::map<QString, QString> texts;
    // The "." selects the node itself, so the text of a bare file_path element lands under the key
    // "file_path", just as a wave_file's child does. For a wave_file the extra entry has another
    // key and is not looked at.
    const HRESULT hr = SelectNodeTextsToMap(node, u"@id|name|file_path|.", &texts);
    if (FAILED(hr))
        return hr;
    const auto path = texts.find(QStringLiteral("file_path"));
    if (path == texts.end())
        return E_INVALIDARG;
    record->filePath = CutToField(path->second, kWaveFileTextSize);
    // The node's own address, as a new record's has none yet.
    record->id = ScanLong(texts, u"id").value_or(NewRecordId(node.Raw().internal_object()));
    // The default name applies only when there is no name entry; an entry with an empty text stays
    // empty.
    const auto name = texts.find(QStringLiteral("name"));
    record->name =
        name == texts.end() ? CutToField(defaultName, kWaveFileTextSize) : CutToField(name->second, kWaveFileTextSize);
    return S_OK;
}

// ---- Camera groups ---------------------------------------------------------------------

HRESULT CCameraGroupStore::GetXML(const CameraGroupList& list, XmlNode& parent)
{
    return AppendList(parent, u"<camera_groups />", list, &GetRecordXML);
}

HRESULT CCameraGroupStore::GetRecordXML(const CameraGroup& record, XmlNode& cameraGroups)
{
    XmlNode group;
    XmlNode cameras;
    HRESULT hr = AppendFromFormat(cameraGroups, u"<camera_group id=\"%ld\" />\n", {Signed(record.id)}, &group);
    if (SUCCEEDED(hr))
        hr = AppendFromFormat(group, u"<name>%s</name>\n", {record.name});
    if (SUCCEEDED(hr))
        hr = AppendFromFormat(group, u"<cameras />", {}, &cameras);
    // Keys are unsigned but written signed, because ScanLong refuses values above 2147483647. Key
    // 4294967295 is written as -1, and the cast in SetXML turns it back into the same key.
    for (std::size_t i = 0; SUCCEEDED(hr) && i < record.cameras.size(); ++i)
        hr = AppendFromFormat(cameras, u"<camera id=\"%ld\" />",
                              {Signed(static_cast<std::int32_t>(record.cameras[i]))});
    return hr;
}

HRESULT CCameraGroupStore::ParseGroups(const XmlNode& node, CameraGroupList* list)
{
    return ReadList(node, u"camera_group", list,
                    [](const XmlNode& group, int, CameraGroup* record) { return SetXML(group, record); });
}

HRESULT CCameraGroupStore::SetXML(const XmlNode& node, CameraGroup* record)
{
    if (!record)
        return E_POINTER;
    std::map<QString, QString> texts;
    HRESULT hr = SelectNodeTextsToMap(node, u"@id|name", &texts);
    if (FAILED(hr))
        return hr;
    const std::optional<std::int32_t> id = ScanLong(texts, u"id");
    if (!id)
        return E_INVALIDARG;
    std::vector<QString> keys;
    // Both selections are done before the record is touched, so a failure leaves it unchanged.
    if (FAILED(hr = SelectNodeTextsToVector(node, u"cameras/camera/@id", &keys)))
        return hr;
    record->id = *id;
    record->name = TextOf(texts, u"name", kAudioNameSize);
    record->cameras.clear();
    for (const QString& key : keys)
        if (const std::optional<std::int32_t> k = ScanLong(key))
            record->cameras.push_back(static_cast<DWORD>(*k));
    return S_OK;
}

HRESULT CCameraGroupStore::RemoveCameras(CameraGroupList& list, const std::set<DWORD>& existing)
{
    bool removed = false;
    for (CameraGroup& group : list) {
        const auto gone = std::remove_if(group.cameras.begin(), group.cameras.end(),
                                         [&](DWORD key) { return !existing.contains(key); });
        // Must be noted before the erase, which moves the end of the vector. With cameras 7, 3, 7,
        // 5 and 3 and 5 existing, the group keeps 3, 5. A group left without cameras stays in the
        // list.
        removed = removed || gone != group.cameras.end();
        group.cameras.erase(gone, group.cameras.end());
    }
    return removed ? S_OK : S_FALSE;
}

// ---- File-play sessions ----------------------------------------------------------------

HRESULT CFilePlaySessionStore::BuildXML(const FilePlaySessionList& list, XmlNode* out)
{
    if (!out)
        return E_POINTER;
    XmlNode sessions;
    HRESULT hr = CreateNodeFromFormat(&sessions, u"<file_play_sessions />");
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    // The element is built apart and handed to the caller only when complete, so a failing record
    // leaves *out untouched.
    for (const FilePlaySession& record : list)
        if (FAILED(hr = GetRecordXML(record, sessions)))
            return hr;
    *out = sessions;
    return S_OK;
}

HRESULT CFilePlaySessionStore::AppendXML(const FilePlaySessionList& list, XmlNode& parent)
{
    XmlNode sessions;
    // Because the list is built before anything is appended, a failing record adds nothing to the
    // parent, unlike the other two lists, which are filled in place.
    const HRESULT hr = BuildXML(list, &sessions);
    if (FAILED(hr))
        return hr;
    return parent.AppendChild(sessions);
}

HRESULT CFilePlaySessionStore::GetRecordXML(const FilePlaySession& record, XmlNode& sessions)
{
    XmlNode session;
    // The argument types follow the pattern: long for %ld, int for %d.
    HRESULT hr = AppendFromFormat(sessions, u"<file_play_session id=\"%ld\" enabled=\"%d\" />\n",
                                  {Signed(record.id), static_cast<int>(record.enabled)}, &session);
    if (SUCCEEDED(hr))
        hr = AppendFromFormat(session, u"<name>%s</name>\n", {record.name});
    if (SUCCEEDED(hr))
        hr = AppendFromFormat(session, u"<group>%ld</group>\n", {Signed(record.group)});
    if (SUCCEEDED(hr))
        hr = AppendFromFormat(session, u"<file>%ld</file>\n", {Signed(record.file)});
    if (SUCCEEDED(hr))
        hr = AppendFromFormat(session, u"<schedule>%ld</schedule>\n", {Signed(record.schedule)});
    return hr;
}

HRESULT CFilePlaySessionStore::ParseSessions(const XmlNode& node, FilePlaySessionList* list)
{
    return ReadList(node, u"file_play_session", list,
                    [](const XmlNode& session, int, FilePlaySession* record) { return SetXML(session, record); });
}

HRESULT CFilePlaySessionStore::SetXML(const XmlNode& node, FilePlaySession* record)
{
    if (!record)
        return E_POINTER;
    std::map<QString, QString> texts;
    const HRESULT hr = SelectNodeTextsToMap(node, u"@id|@enabled|name|group|file|schedule", &texts);
    if (FAILED(hr))
        return hr;
    // Read into a local record first, so the caller's record changes only when all five numbers
    // have read.
    FilePlaySession read;
    // This table and the names below run in parallel: entry i of one belongs to entry i of the
    // other, so a field must be added to both at the same place. The loop takes its length from
    // this one.
    std::int32_t FilePlaySession::*const fields[] = {&FilePlaySession::id, &FilePlaySession::enabled,
                                                     &FilePlaySession::group, &FilePlaySession::file,
                                                     &FilePlaySession::schedule};
    const char16_t* const names[] = {u"id", u"enabled", u"group", u"file", u"schedule"};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const std::optional<std::int32_t> value = ScanLong(texts, names[i]);
        if (!value)
            return E_INVALIDARG;
        // The number is stored as read; enabled is not reduced to 0 or 1.
        read.*fields[i] = *value;
    }
    read.name = TextOf(texts, u"name", kAudioNameSize);
    *record = std::move(read);
    return S_OK;
}
