/*
 * Binds the discovery library at run time. Load opens it, looks up its functions and hands out an
 * object only when all of them resolved, so Prove2 and Prove2Exit call their pointers without a
 * null check. The object keeps the opened library next to those pointers, for as long as it lives.
 * The remaining functions turn a load error number into the message for the user.
 */
#include "registration/DiscoveryLibrary.h"

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Library.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "registration/Strand10Library.h"

namespace {


}  // namespace

std::shared_ptr<DiscoveryLibrary> DiscoveryLibrary::Load(int* error, const QString& folder)
{
    int code = 0;
    const QString path =
        platform::LibraryPathIn(folder.isEmpty() ? platform::ProgramFolder() : folder, QLatin1String(kLibraryName));
    auto library = platform::SharedLibrary::Open(path, &code);
    std::shared_ptr<DiscoveryLibrary> result;
    if (library) {
        result.reset(new DiscoveryLibrary);
        result->library_ = library;
        // The && chain stops at the first name that does not resolve, so code keeps that failure
        // and no later lookup can overwrite it.
        const bool all = library->ResolveInto("discovery_init", &result->init_, &code) &&
                         library->ResolveInto("discovery_prove", &result->prove_, &code) &&
                         library->ResolveInto("discovery_get_count", &result->getCount_, &code) &&
                         library->ResolveInto("discovery_get_item", &result->getItem_, &code) &&
                         library->ResolveInto("discovery_term", &result->term_, &code) &&
                         library->ResolveInto("discovery_prove2", &result->prove2_, &code) &&
                         library->ResolveInto("discovery_prove2_exit", &result->prove2Exit_, &code);
        if (!all)
            result.reset();
    }
    if (!result)
        qCWarning(lcRegistration) << "The discovery library" << path << "cannot be used, error" << code;
    if (error)
        *error = result ? 0 : code;
    return result;
}

int DiscoveryLibrary::Prove2(const QString& localAddress, int timeoutMs, discovery_found_fn found) const
{
    // utf16() points into localAddress without copying, so the caller's string must stay alive and
    // unchanged until the blocking search returns.
    return prove2_(reinterpret_cast<const uint16_t*>(localAddress.utf16()), timeoutMs, found);
}

void DiscoveryLibrary::Prove2Exit() const { prove2Exit_(); }

QString DiscoveryMissingText(int error) { return platform::FormatText(u"%s is not found. %d", {"Discovery.dll", error}); }

void ShowDiscoveryMissing(QWidget* parent, int error)
{
    platform::ShowMessage(parent, DiscoveryMissingText(error), kWarningCaption,
                          platform::MB_OK | platform::MB_ICONWARNING);
}
