/*
 * Turns stored display settings into what the controls show and back, and fills numbers into label
 * templates. The functions keep no changing state, so they can be called in any order. Values out
 * of range give no result, are clamped or are replaced by the previous one, depending on the
 * function.
 */
#include "setup/DisplayOptionsRules.h"

#include <algorithm>

namespace displayopts {

std::optional<OsdEntryView> OsdEntryFromValue(int value)
{
    switch (value) {
    case 0:
        return OsdEntryView{false, true, false};
    case 1:
        return OsdEntryView{true, true, true};
    case 2:
        return OsdEntryView{true, false, true};
    case 3:
        return OsdEntryView{false, false, false};
    default:
        return std::nullopt;
    }
}

// The inverse of OsdEntryFromValue: an entry that is off keeps its edge, so 3 shows as off at the
// bottom and is stored as 3 again.
int OsdValue(bool shown, bool top)
{
    if (shown)
        return top ? 1 : 2;
    return top ? 0 : 3;
}

std::optional<int> DwellPosition(int dwellSeconds)
{
    if (dwellSeconds <= 0)
        return std::nullopt;
    // 90 gives 60, while 0 has already returned none.
    return std::clamp(dwellSeconds, kDwellMin, kDwellMax);
}

const std::array<ChoiceText, 4>& DeinterlacingTexts()
{
    static const std::array<ChoiceText, 4> texts{{
        {u"combo_none", "None (Weave)"},
        {u"combo_vertical", "Vertical Filter"},
        {u"combo_field", "Field Interpolation"},
        {u"combo_auto", "Auto"},
    }};
    return texts;
}

int DeinterlacingFromSelection(int selection, int previous)
{
    if (selection >= 0 && selection < static_cast<int>(DeinterlacingTexts().size()))
        return selection;
    return previous;
}

// "%d of %d, 5%%" with 7 gives "7 of %d, 5%"; a lone % at the end is copied.
QString FormatCount(const QString& templ, int value)
{
    QString out;
    out.reserve(templ.size() + 8);
    bool filled = false;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ[i];
        if (c == u'%' && i + 1 < templ.size()) {
            const QChar next = templ[i + 1];
            if (next == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (!filled && (next == u'd' || next == u'i')) {
                out += QString::number(value);
                filled = true;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace displayopts
