/*
 * Builds the group, relay and screen-mode records; names and relay texts are cut to their field
 * width as they are stored, so the copying constructors can take them over as they are.
 */
#include "common/Records.h"

#include "common/FixedText.h"

CGroupInfo::CGroupInfo(QStringView name) : name_(CutToWidth(name, kNameWidth)) {}

CGroupInfo::CGroupInfo(const CGroupInfo* other)
{
    if (other)
        name_ = other->name_;
}

CRelayInfo::CRelayInfo(QStringView name) : name_(CutToWidth(name, kTextWidth)) {}

CRelayInfo::CRelayInfo(const CRelayInfo* other)
{
    if (other)
        *this = *other;
}

namespace {

// An empty text is passed over, so a setter can replace a field but not clear it.
void SetIfNotEmpty(QString* field, QStringView text)
{
    if (!text.isEmpty())
        *field = CutToWidth(text, CRelayInfo::kTextWidth);
}

}  // namespace

void CRelayInfo::SetAddress(QStringView address) { SetIfNotEmpty(&address_, address); }
void CRelayInfo::SetPort(QStringView port) { SetIfNotEmpty(&port_, port); }
void CRelayInfo::SetLogin(QStringView login) { SetIfNotEmpty(&login_, login); }
void CRelayInfo::SetPassword(QStringView password) { SetIfNotEmpty(&password_, password); }

// The parameters come in another order than the members; the initialisers keep the members'
// declaration order, in which C++ runs them.
CModeInfo::CModeInfo(int modeId, int enabled, int preference, int resolution, double frameRate, int quality,
                     int bitrate, int iframe, int stream)
    : modeId(modeId),
      enabled(enabled),
      frameRate(frameRate),
      bitrate(bitrate),
      iframe(iframe),
      preference(preference),
      quality(quality),
      resolution(resolution),
      stream(stream)
{
}

ModeList DefaultModeList()
{
    ModeList modes;
    for (int id = 0; id < kScreenModeCount; ++id) {
        const bool large = id >= 7;  // 5 x 5 and up
        // Ids 0 to 8 get 30 frames, 9 gets 20, 10 gets 15; id 7 thus has resolution 3, 30 frames
        // and bitrate 500.
        const double frameRate = id == 9 ? 20.0 : id == 10 ? 15.0 : 30.0;
        modes.push_back(std::make_unique<CModeInfo>(id, 0, 1, large ? 3 : 0, frameRate, 1, large ? 500 : 1500, 30, 0));
    }
    return modes;
}
