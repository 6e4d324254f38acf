#pragma once
// The rules of the ONVIF profile dialog, without widgets: what it asks the
// camera (on a worker), what it makes of the answers, the texts of a row and
// the check of a choice.

#include <QString>
#include <array>
#include <vector>

#include "registration/Strand10Library.h"

// Which profile the dialog chooses.
inline constexpr int kProfileModePrimary = 1;
inline constexpr int kProfileModeSecondary = 2;

// What the camera told: its information, then (only after that succeeded)
// its profiles.
struct OnvifProfileFetch {
    int infoResult = STRAND_E_CONNECT;
    OnvifDeviceInfo info;
    bool listAsked = false;
    int listResult = STRAND_E_CONNECT;
    std::vector<OnvifProfileItem> profiles;
};

// Device information first; the profile list only after it succeeded.
OnvifProfileFetch FetchOnvifProfiles(const Strand10Library& library, const QString& address, const QString& login,
                                     const QString& password);

enum class ProfileOpening {
    Rows,             // list the profiles
    InfoAuthFailed,   // the login was refused when asking for the information
    InfoUnreachable,  // the camera could not be asked
    ListAuthFailed,   // the login was refused when asking for the profiles
    ListUnusable,     // no list, or an empty one
};
ProfileOpening DecideOpening(const OnvifProfileFetch& fetch);

// Token, video encoder, "width x height", audio encoder, sample rate.
std::array<QString, 5> ProfileRowTexts(const OnvifProfileItem& item);

enum class ProfileChoice {
    NoRow,            // nothing selected
    AlreadySelected,  // the row is the other mode's profile
    Accept,
};
ProfileChoice CheckProfileChoice(int row, int mode, int primaryIndex, int secondaryIndex);
