/*
 * Works out, without widgets, what the recorder list needs: new row orders, insert places,
 * duplicate tests, dialog texts and the version texts shown per row. The functions on records take
 * rows as indexes into the record list and pass over null entries. They change nothing they are
 * given, except that pruning shrinks the relay and group lists. The version table is the one part
 * with state: Reset sets its rows, replies fill them through OnDiscoveryReply and SetVersion, and
 * Versions hands out a copy, all under one lock because replies arrive on another thread.
 */
#include "registration/NvrRegistrationRules.h"

#include <algorithm>
#include <set>

#include "common/Language.h"
#include "common/NetInput.h"
#include "platform/Registry.h"
#include "registration/DiscoveryProtocol.h"

namespace nvrreg {

QString Text(QStringView key, const QString& english)
{
    return LangText(kSection, key, english);
}

namespace {

// Both duplicate tests compare addresses this way; the version table compares them exactly.
bool SameAddress(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

QString DefaultRecorderPassword()
{
    return platform::ReadRegistryText(QStringLiteral("Software\\Halden\\Ravel"),
                                      QStringLiteral("DefaultRecorderPassword"), QStringLiteral("6083"),
                                      CCameraInfo::kTextWidth);
}

QString NoRelayText() { return LangText(u"common", u"none", QStringLiteral("None")); }

RowMove MoveRowsUp(int rowCount, std::vector<int> selectedRows)
{
    RowMove result;
    for (int i = 0; i < rowCount; ++i)
        result.order.push_back(i);
    // Ascending order keeps a block together. With 4 rows and rows 1 and 2 selected, the order
    // goes 0,1,2,3 to 1,0,2,3 to 1,2,0,3. Taking row 2 first would give 2,0,1,3 and tear the block
    // apart.
    std::sort(selectedRows.begin(), selectedRows.end());
    // A row listed twice would be swapped twice, which undoes its move.
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    for (int row : selectedRows) {
        if (row <= 0 || row >= rowCount)
            continue;
        std::swap(result.order[std::size_t(row - 1)], result.order[std::size_t(row)]);
        result.moved = true;
    }
    return result;
}

RowMove MoveRowsDown(int rowCount, std::vector<int> selectedRows)
{
    RowMove result;
    for (int i = 0; i < rowCount; ++i)
        result.order.push_back(i);
    // Descending here, for the same reason: with 4 rows and rows 1 and 2 selected, the order goes
    // 0,1,2,3 to 0,1,3,2 to 0,3,1,2.
    std::sort(selectedRows.begin(), selectedRows.end(), std::greater<>());
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    for (int row : selectedRows) {
        if (row < 0 || row >= rowCount - 1)
            continue;
        std::swap(result.order[std::size_t(row)], result.order[std::size_t(row + 1)]);
        result.moved = true;
    }
    return result;
}

int InsertPosition(int rowCount, int firstSelected)
{
    // With 3 rows, a selected row 0 gives place 1 and row 2 gives 3, the end; -1 or a stale row 3
    // also gives 3.
    if (firstSelected < 0 || firstSelected + 1 > rowCount)
        return rowCount;
    return firstSelected + 1;
}

int FindDuplicateRecorder(const CameraList& records, int skipIndex, const QString& address, const QString& port)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        // A skipIndex of -1 matches no index, so every record is compared.
        if (int(i) == skipIndex || !records[i])
            continue;
        if (SameAddress(records[i]->GetAddress(), address) && netinput::SamePort(records[i]->GetPort(), port))
            return int(i);
    }
    return -1;
}

bool PortChangeMakesDuplicate(const CameraList& records, const std::vector<bool>& selected, const QString& newPort)
{
    // Flags missing at the end of a short vector count as not selected.
    const auto isSelected = [&](std::size_t i) { return i < selected.size() && selected[i]; };
    // Compares ports as they would be after the change: two selected records of one address on
    // 2220 and 2221 collide under any new port. It reads the record unchecked, so the null tests
    // must come first.
    const auto portOf = [&](std::size_t i) { return isSelected(i) ? newPort : records[i]->GetPort(); };
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i])
            continue;
        for (std::size_t j = i + 1; j < records.size(); ++j) {
            // A pair with neither record selected is left out, so a duplicate that already exists
            // elsewhere does not block the change.
            if (!records[j] || (!isSelected(i) && !isSelected(j)))
                continue;
            if (SameAddress(records[i]->GetAddress(), records[j]->GetAddress()) && netinput::SamePort(portOf(i), portOf(j)))
                return true;
        }
    }
    return false;
}

RecorderTexts NewRecorderTexts()
{
    RecorderTexts texts;
    texts.password = DefaultRecorderPassword();
    return texts;
}

RecorderTexts TextsOf(const CCameraInfo& record)
{
    // The relay's address, port, login and password stay empty: only its name is taken from the
    // record.
    RecorderTexts t;
    t.name = record.GetName();
    t.group = record.GetGroup();
    t.address = record.GetAddress();
    t.protocol = record.GetTransportText();
    t.login = record.GetLogin();
    t.password = record.GetPassword();
    t.relayName = record.GetRelayName();
    t.userInfo = {record.GetUserInfo1(), record.GetUserInfo2(), record.GetUserInfo3()};
    t.port = record.GetPort();
    t.channel = record.GetChannel();
    t.audio = record.GetAudio();
    t.ptz = record.GetPtz();
    return t;
}

RecorderTexts GatherModifyTexts(const CameraList& records, const std::vector<int>& selected)
{
    RecorderTexts texts;
    bool first = true;
    for (int index : selected) {
        // If no index is usable, the result is a default RecorderTexts.
        if (index < 0 || std::size_t(index) >= records.size() || !records[std::size_t(index)])
            continue;
        const CCameraInfo& record = *records[std::size_t(index)];
        if (first) {
            texts = TextsOf(record);
            first = false;
            continue;
        }
        // A cleared text stays cleared: for a, b, a the second record empties it, and the third
        // finds it empty and leaves it so.
        const auto keepIfSame = [](QString& text, const QString& other) {
            if (text != other)
                text.clear();
        };
        keepIfSame(texts.login, record.GetLogin());
        keepIfSame(texts.password, record.GetPassword());
        keepIfSame(texts.port, record.GetPort());
        keepIfSame(texts.protocol, record.GetTransportText());
        keepIfSame(texts.relayName, record.GetRelayName());
        if (texts.audio != record.GetAudio())
            texts.audio = 0;
    }
    return texts;
}

void PruneRelaysAndGroups(const CameraList& records, RelayList& relays, GroupList& groups)
{
    std::set<QString> relayNames;
    std::set<QString> groupNames;
    for (const auto& record : records) {
        if (!record)
            continue;
        relayNames.insert(record->GetRelayName());
        groupNames.insert(record->GetGroup());
    }
    // Names must match exactly, and null entries go too. With no records left, both lists end up
    // empty.
    std::erase_if(relays, [&](const auto& relay) { return !relay || !relayNames.count(relay->GetName()); });
    std::erase_if(groups, [&](const auto& group) { return !group || !groupNames.count(group->GetName()); });
}

// ---- RecorderVersionTable ------------------------------------------------------------------

void RecorderVersionTable::Reset(const std::vector<QString>& addresses, bool keepVersions)
{
    std::vector<Entry> entries;
    entries.reserve(addresses.size());
    // Taken before the old entries are read and held until the new ones are in place, so a version
    // arriving meanwhile is not lost.
    std::lock_guard guard(lock_);
    for (const QString& address : addresses) {
        Entry entry{address, QString()};
        if (keepVersions) {
            for (const Entry& old : entries_) {
                // Entries without a version are passed over, so a later row of the same address
                // can still supply one.
                if (old.address == address && !old.version.isEmpty()) {
                    entry.version = old.version;
                    break;
                }
            }
        }
        entries.push_back(std::move(entry));
    }
    entries_ = std::move(entries);
}

void RecorderVersionTable::SetVersion(const QString& address, const QString& version)
{
    // Otherwise rows with an empty address would take the version.
    if (address.isEmpty())
        return;
    const QString text = version.left(kVersionWidth - 1);
    std::lock_guard guard(lock_);
    // Goes on after a match, since recorders on different ports can share an address.
    for (Entry& entry : entries_) {
        if (entry.address == address)
            entry.version = text;
    }
}

void RecorderVersionTable::OnDiscoveryReply(const std::uint8_t* data, std::size_t length)
{
    discovery::DiscoveryDeviceRecord record;
    // The record is looked at only once the reply has been accepted, so the order of the tests
    // matters.
    if (!discovery::AcceptDeviceReply(data, length, &record) || !discovery::IsBrandRecorder(record))
        return;
    // The address comes from the reply's content as dotted text, so a row entered by host name
    // gets no version.
    SetVersion(discovery::AddressText(record.ipAddress), discovery::FieldText(record.version));
}

std::vector<QString> RecorderVersionTable::Versions() const
{
    std::lock_guard guard(lock_);
    std::vector<QString> versions;
    versions.reserve(entries_.size());
    for (const Entry& entry : entries_)
        versions.push_back(entry.version);
    return versions;
}

}  // namespace nvrreg
