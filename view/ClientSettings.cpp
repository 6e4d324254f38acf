/*
 * Fills in the ONVIF password of a new settings record and merges edits into a record that may
 * have changed meanwhile. The merge works on three records: the values an editor was given, the
 * same values after editing, and the record to update. Only members that differ between the first
 * two are written, so changes made elsewhere during the editing survive. One list of member
 * pointers drives the whole merge.
 */
#include "view/ClientSettings.h"

#include "platform/Registry.h"

// The password is looked up in the registry at each call and not cached, so a changed registry
// value reaches the records constructed afterwards.
QString DefaultOnvifPassword()
{
    constexpr int kPasswordBuffer = 255;  // the record's texts keep at most 254 characters
    return platform::ReadRegistryText(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("DefaultOnvifPassword"),
                                      QStringLiteral("6083"), kPasswordBuffer - 1);
}

// Default construction therefore costs a registry lookup; copying an existing record takes over
// its password instead.
CClientSettings::CClientSettings() : m_bstrOnvifPassword(DefaultOnvifPassword()) {}

namespace {

// T is deduced separately for each member pointer, so one call can mix members of different types.
// The fold handles them in the order listed. Both branches are cast to void because the
// assignments yield different types and the conditional operator needs a common one.
template <class... T>
void TakeEach(const CClientSettings& given, const CClientSettings& edited, CClientSettings* into,
              T CClientSettings::*... members)
{
    ((edited.*members != given.*members ? void(into->*members = edited.*members) : void()), ...);
}

}  // namespace

// A member added to the record is added here too (the size says when one was).
static_assert(sizeof(void*) != 8 || sizeof(CClientSettings) == 952, "every member of CClientSettings is listed in TakeEditedValues");

// If a font size was given as 10 and edited to 12, the target gets 12 even if it holds 11 by now.
// If it was left at 10, the target keeps its 11. A value changed and then set back counts as not
// edited. The given record must hold what the editor started from, since comparing with anything
// newer would take untouched values for edits.
void TakeEditedValues(const CClientSettings& given, const CClientSettings& edited, CClientSettings* into)
{
    if (!into)
        return;
    // A member absent from this list still compiles, but its edits never reach the target. The
    // size check above acts only where pointers are 8 bytes wide, so a new member belongs here and
    // the expected size is updated with it.
    TakeEach(given, edited, into,
              &CClientSettings::m_bLeftPanel,
              &CClientSettings::m_nLeftPanelWidth,
              &CClientSettings::m_nSequencing,
              &CClientSettings::m_nOsd,
              &CClientSettings::m_nFontSize,
              &CClientSettings::m_nTimeFormat,
              &CClientSettings::m_nDateFormat,
              &CClientSettings::m_nSnapshotCompression,
              &CClientSettings::m_nDisplayBuffer,
              &CClientSettings::m_nDeinterlacing,
              &CClientSettings::m_bstrSnapshotFolder,
              &CClientSettings::m_bstrVideoLoss,
              &CClientSettings::m_bstrVideoOff,
              &CClientSettings::m_nAspectRatio,
              &CClientSettings::m_bOsdGroupName,
              &CClientSettings::m_bSequencingEnable,
              &CClientSettings::m_crOsdColor,
              &CClientSettings::m_bstrNvrName,
              &CClientSettings::m_bstrIpSs,
              &CClientSettings::m_bstrPortSs,
              &CClientSettings::m_bstrLoginSs,
              &CClientSettings::m_bstrPasswordSs,
              &CClientSettings::m_bstrPortControl,
              &CClientSettings::m_bstrPortRelay,
              &CClientSettings::m_bstrPortHttp,
              &CClientSettings::m_bstrFtpAddress,
              &CClientSettings::m_bstrFtpDir,
              &CClientSettings::m_bstrFtpLogin,
              &CClientSettings::m_bstrFtpPassword,
              &CClientSettings::m_bstrMailServer,
              &CClientSettings::m_bstrMailSendAddr,
              &CClientSettings::m_bstrMailDestAddr,
              &CClientSettings::m_bstrMailTitle,
              &CClientSettings::m_bstrMailContent,
              &CClientSettings::m_bstrMailAccount,
              &CClientSettings::m_bstrMailPassword,
              &CClientSettings::m_bstrLanguage,
              &CClientSettings::m_bMailAuth,
              &CClientSettings::m_bDecodeVisibleOnly,
              &CClientSettings::m_nTimelinePeriod,
              &CClientSettings::m_nTimelineType,
              &CClientSettings::m_bExclusiveMode,
              &CClientSettings::m_bstrAviBackupFolder,
              &CClientSettings::m_bDisableLackMsg,
              &CClientSettings::m_nCameraSyncPeriod,
              &CClientSettings::m_bSyncNvrFromPc,
              &CClientSettings::m_bDnsAutomatic,
              &CClientSettings::m_bstrPrimDns,
              &CClientSettings::m_bstrSecDns,
              &CClientSettings::m_nIpMode,
              &CClientSettings::m_bstrLocalIp,
              &CClientSettings::m_bstrLocalGat,
              &CClientSettings::m_bstrLocalSub,
              &CClientSettings::m_bEnableRtsp,
              &CClientSettings::m_bstrPortRtsp,
              &CClientSettings::m_nBufferingTime,
              &CClientSettings::m_bDecodeOnlyKeyframes,
              &CClientSettings::m_bShowPlaybackTime,
              &CClientSettings::m_bShowUnregistered,
              &CClientSettings::m_bstrOnvifId,
              &CClientSettings::m_bstrOnvifPassword,
              &CClientSettings::m_bOnvifUseDefault,
              &CClientSettings::m_bNoDisplayTimeDiff,
              &CClientSettings::m_dVideoMemoryLimit);
}
