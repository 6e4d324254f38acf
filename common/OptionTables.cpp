/*
 * Holds the option lists the pages offer and replaces part of their entries with language texts.
 * Each list is a function-local static, built in English on first call and returned by reference,
 * so callers share one instance. Entries are read and written under the list's own mutex, while
 * the length is fixed at construction and needs no lock. ApplyOptionTableLanguage changes texts
 * but not positions, because the position is the value that is stored.
 */
#include "common/OptionTables.h"

#include "common/Language.h"
#include "platform/Format.h"

OptionList::OptionList(std::initializer_list<const char16_t*> english)
    : size_(static_cast<int>(english.size()))
{
    texts_.reserve(english.size());
    for (const char16_t* text : english)
        texts_.push_back(QString::fromUtf16(text));
}

// Returns a copy made under the lock, since SetText may replace the entry as soon as the lock is
// released.
QString OptionList::Text(int index) const
{
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= size_)
        return {};
    return texts_[static_cast<size_t>(index)];
}

std::vector<QString> OptionList::Texts() const
{
    std::lock_guard lock(mutex_);
    return texts_;
}

// Compares with the present texts: once an entry has been replaced by a language text, its English
// name is no longer found.
int OptionList::IndexOf(QStringView text) const
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < size_; ++i) {
        if (texts_[static_cast<size_t>(i)] == text)
            return i;
    }
    return -1;
}

void OptionList::SetText(int index, const QString& text)
{
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < size_)
        texts_[static_cast<size_t>(index)] = text;
}

OptionList& BitrateModeList()
{
    static OptionList list{u"VBR", u"CBR"};
    return list;
}

OptionList& FrameRateTextList()
{
    static OptionList list{u"60", u"50", u"30", u"25", u"20", u"15", u"10", u"8", u"6",
                           u"5",  u"4",  u"3",  u"2",  u"1",  u"0.6", u"0.4", u"0.2"};
    return list;
}

// The three frame rate tables are matched by position and must be changed together. Too few values
// here would be filled up with zeros without a compile error, and the text list is not tied to
// kFrameRateCount.
const std::array<double, kFrameRateCount> FrameRateValueTable{60, 50, 30, 25, 20, 15, 10, 8,  6,
                                                              5,  4,  3,  2,  1,  0.6, 0.4, 0.2};
// From position 2 on the code is the position minus 2: "30" at position 2 has code 0, "0.2" at
// position 16 has code 14. The first two entries do not follow this, so take the code from the
// table.
const std::array<BYTE, kFrameRateCount> FrameRateCodeTable{160, 150, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

OptionList& AutoFrameRateList()
{
    static OptionList list{u"30", u"15", u"10", u"5"};
    return list;
}

OptionList& StreamNameList()
{
    static OptionList list{u"Primary", u"Secondary 1", u"Secondary 2", u"Secondary 3"};
    return list;
}

OptionList& QualityNameList()
{
    static OptionList list{u"Ultra fine", u"Very fine", u"Fine",  u"Normal",
                           u"Below normal", u"Economy", u"Poor", u"Very poor"};
    return list;
}

OptionList& ViewModeNameList()
{
    static OptionList list{u"Setup", u"Live", u"Record", u"Monitor", u"Search", u"Geoplan", u"Log"};
    return list;
}

OptionList& ScreenLayoutList()
{
    static OptionList list{u"1 x 1", u"2 x 2", u"3 x 3", u"4 x 4", u"1 + 12", u"2 + 8",
                           u"1 + 5", u"5 x 5", u"6 x 6", u"7 x 7", u"8 x 8"};
    return list;
}

OptionList& ResolutionNameList()
{
    // The position is the resolution code, so new names belong at the end. IndexOf is
    // case-sensitive: "320X240" is found, "320x240" gives -1.
    static OptionList list{u"720x480",   u"720x240",   u"352x480",   u"352x240",   u"720x576",   u"720x288",
                           u"352x576",   u"352x288",   u"640x480",   u"800x600",   u"1024x768",  u"1280x960",
                           u"1280x1024", u"1440x900",  u"1600x900",  u"1680x1050", u"1280x720",  u"1920x1080",
                           u"176x128",   u"176x144",   u"320X288",   u"360X288",   u"320X240",   u"2048X1536",
                           u"2560X1600", u"2592X1936", u"1920X1056", u"640X360",   u"1440X540",  u"1792X1344",
                           u"1440X1080"};
    return list;
}

OptionList& SnapshotCountList()
{
    static OptionList list{u"1", u"2", u"3", u"4", u"5", u"10", u"20", u"30"};
    return list;
}

namespace {

constexpr int kLanguageTextSize = 255;
constexpr QStringView kOptionTablesSection = u"APP_CONSTANTS";

// Replaces entry `index` by the text of `key` when the language has one.
void Localize(OptionList& list, int index, QStringView key)
{
    QString text = list.Text(index);
    if (GetLangText(kOptionTablesSection, key, &text, kLanguageTextSize) == 0)
        list.SetText(index, text);
}

}  // namespace

// Each entry is replaced under its own lock, so another thread may briefly see old and new texts
// side by side. Without a language service the lookups give -1 and the lists stay as they are.
void ApplyOptionTableLanguage()
{
    Localize(BitrateModeList(), 0, u"preference_quality");
    Localize(BitrateModeList(), 1, u"preference_bitrate");

    OptionList& streams = StreamNameList();
    Localize(streams, 0, u"streamtype_primary");
    QString secondary;
    // One key serves all the secondary streams. With the text "Extra" the entries 1 to 3 become
    // "Extra 1", "Extra 2" and "Extra 3", the number being the stream index.
    if (GetLangText(kOptionTablesSection, u"streamtype_secondary", &secondary, kLanguageTextSize) == 0) {
        for (int i = 1; i < streams.Size(); ++i)
            streams.SetText(i, platform::FormatText(u"%s %i", {secondary, i}));
    }

    // The keys stand in the order of QualityNameList; a key moved here would put its text on
    // another quality value.
    static constexpr std::array<QStringView, 8> qualityKeys{
        u"quantity_ultra_fine",   u"quantity_very_fine", u"quantity_fine", u"quantity_normal",
        u"quantity_below_normal", u"quantity_economy",   u"quantity_poor", u"quantity_very_poor"};
    for (int i = 0; i < static_cast<int>(qualityKeys.size()); ++i)
        Localize(QualityNameList(), i, qualityKeys[static_cast<size_t>(i)]);

    static constexpr std::array<QStringView, 7> viewModeKeys{u"tb_btn_setup",  u"tb_btn_live",   u"tb_btn_record",
                                                             u"tb_btn_monitor", u"tb_btn_search", u"tb_btn_geoplan",
                                                             u"tb_btn_log"};
    for (int i = 0; i < static_cast<int>(viewModeKeys.size()); ++i)
        Localize(ViewModeNameList(), i, viewModeKeys[static_cast<size_t>(i)]);
}
