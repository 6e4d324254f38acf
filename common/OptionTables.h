#pragma once
// The fixed option lists that the setup pages, the main frame and the camera
// record share. Pages fill their choices from them in order, so an entry's
// position is the value that goes into the records and onto the wire (the
// preference and quality indexes of a stream, for example).
//
// The lists exist from first use to the end of the process. Their length never
// changes; the main frame replaces some entries with language texts
// (ApplyOptionTableLanguage) on the GUI thread while other threads may read.

#include <QString>
#include <QStringView>
#include <array>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/WinTypes.h"

class OptionList {
public:
    OptionList(std::initializer_list<const char16_t*> english);
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;

    int Size() const { return size_; }
    // A null text for a position outside the list.
    QString Text(int index) const;
    QString operator[](int index) const { return Text(index); }
    std::vector<QString> Texts() const;
    // The position of the first entry equal to the text (case-sensitive), -1 when none.
    int IndexOf(QStringView text) const;
    // Replaces one entry; a position outside the list is ignored.
    void SetText(int index, const QString& text);

private:
    mutable std::mutex mutex_;
    std::vector<QString> texts_;
    const int size_;
};

// "VBR", "CBR": the preference of a stream.
OptionList& BitrateModeList();
// "60", "50", "30", ... "0.2", parallel to FrameRateValueTable and FrameRateCodeTable.
OptionList& FrameRateTextList();
inline constexpr int kFrameRateCount = 17;
extern const std::array<double, kFrameRateCount> FrameRateValueTable;
extern const std::array<BYTE, kFrameRateCount> FrameRateCodeTable;
// "30", "15", "10", "5": the frame rates of the automatic encoding control.
OptionList& AutoFrameRateList();
// "Primary", "Secondary 1" .. "Secondary 3": index = stream.
OptionList& StreamNameList();
inline OptionList& StreamTypeNames() { return StreamNameList(); }
// "Ultra fine" .. "Very poor": the quality of a stream.
OptionList& QualityNameList();
// "Setup", "Live", "Record", "Monitor", "Search", "Geoplan", "Log".
OptionList& ViewModeNameList();
// "1 x 1" .. "8 x 8": the screen layouts, index = screen-mode id.
OptionList& ScreenLayoutList();
// Names of resolution codes 0..30 ("720x480" ...; from entry 20 on with a capital X).
OptionList& ResolutionNameList();
// "1", "2", "3", "4", "5", "10", "20", "30": the snapshot counts of event actions.
OptionList& SnapshotCountList();

// Replaces entries by the language texts of section "APP_CONSTANTS": the
// bitrate modes, the stream names (entries 1.. as "<secondary> <n>"), the
// quality names and the view-mode names. A key the language does not hold
// leaves the entry as it is.
void ApplyOptionTableLanguage();
