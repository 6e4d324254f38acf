#pragma once
// The display options and search and playback pages without widgets: what a
// channel information entry's controls show and store, the ranges of the
// pages' numbers, the de-interlacing entries, and the counted labels
// ("%d sec", "%d frames") filled from a language template.

#include <QString>
#include <array>
#include <optional>

namespace displayopts {

// The channel information entries, in page order.
inline constexpr int kOsdEntries = 5;  // name, time, statistics, motion, recording

// One entry as its check box and its top and bottom radios show it. An entry
// value is 0 off (top), 1 on at the top, 2 on at the bottom, 3 off (bottom).
struct OsdEntryView {
    bool shown = false;          // the check box
    bool top = false;            // the top radio (else the bottom one)
    bool radiosEnabled = false;  // the radios follow the check box
};
// The controls of a value; none for a value outside 0..3 (the controls are
// then left as they are).
std::optional<OsdEntryView> OsdEntryFromValue(int value);
// The value the controls store.
int OsdValue(bool shown, bool top);

// Ranges of the page's numbers.
inline constexpr int kFontSizeMin = 10;
inline constexpr int kFontSizeMax = 18;
inline constexpr int kDisplayBufferMin = 1;
inline constexpr int kDisplayBufferMax = 30;
inline constexpr int kDwellMin = 1;
inline constexpr int kDwellMax = 60;
inline constexpr int kBufferingMin = 0;
inline constexpr int kBufferingMax = 60;

// The dwell slider's position for the record's dwell time: none for 0 or
// less (the slider keeps its place and its label), else the time within the
// slider's range.
std::optional<int> DwellPosition(int dwellSeconds);

// The de-interlacing list, entry i standing for value i: ETC_NOTEBOOK/key
// and the built-in text.
struct ChoiceText {
    const char16_t* key;
    const char* english;
};
const std::array<ChoiceText, 4>& DeinterlacingTexts();
// The value stored from the list's selection: the selection when it names an
// entry, else the value the record had.
int DeinterlacingFromSelection(int selection, int previous);

// A counted label from a language template: the first "%d" or "%i" takes the
// number and "%%" reads "%"; anything else stays as written (a template is
// never used as a format string).
QString FormatCount(const QString& templ, int value);

}  // namespace displayopts
