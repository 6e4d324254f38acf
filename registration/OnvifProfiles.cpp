/*
 * Asks one camera for its device information and then its profile list, and turns the two result
 * codes into one opening case. The fetch stops at the first failure, and the list fields then keep
 * their defaults.
 */
#include "registration/OnvifProfiles.h"

OnvifProfileFetch FetchOnvifProfiles(const Strand10Library& library, const QString& address, const QString& login,
                                     const QString& password)
{
    OnvifProfileFetch fetch;
    fetch.infoResult = library.GetDeviceInfo(address, login, password, &fetch.info);
    if (fetch.infoResult != STRAND_OK)
        return fetch;
    fetch.listAsked = true;
    fetch.listResult = library.ReadProfileList(address, login, password, &fetch.profiles);
    return fetch;
}

ProfileOpening DecideOpening(const OnvifProfileFetch& fetch)
{
    // Has to come before the list checks: after a failed information call listResult still holds
    // STRAND_E_CONNECT and would read as an unusable list.
    if (fetch.infoResult != STRAND_OK)
        return IsOnvifAuthFailure(fetch.infoResult) ? ProfileOpening::InfoAuthFailed : ProfileOpening::InfoUnreachable;
    if (IsOnvifAuthFailure(fetch.listResult))
        return ProfileOpening::ListAuthFailed;
    if (fetch.listResult != STRAND_OK || fetch.profiles.empty())
        return ProfileOpening::ListUnusable;
    return ProfileOpening::Rows;
}

std::array<QString, 5> ProfileRowTexts(const OnvifProfileItem& item)
{
    return {item.token, item.videoEncoder,
            QString::number(item.width) + QStringLiteral(" x ") + QString::number(item.height), item.audioEncoder,
            QString::number(item.sampleRate)};
}

ProfileChoice CheckProfileChoice(int row, int mode, int primaryIndex, int secondaryIndex)
{
    if (row < 0)
        return ProfileChoice::NoRow;
    // In primary mode with secondaryIndex 2, row 2 is turned down and row 1 passes. An index of -1
    // matches no row, as row is at least 0 here.
    if ((mode == kProfileModePrimary && row == secondaryIndex) ||
        (mode == kProfileModeSecondary && row == primaryIndex))
        return ProfileChoice::AlreadySelected;
    return ProfileChoice::Accept;
}
