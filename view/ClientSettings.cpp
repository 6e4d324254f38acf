#include "view/ClientSettings.h"

#include "platform/Registry.h"

QString DefaultOnvifPassword()
{
    constexpr int kPasswordBuffer = 255;  // the record's texts keep at most 254 characters
    return platform::ReadRegistryText(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("DefaultOnvifPassword"),
                                      QStringLiteral("6083"), kPasswordBuffer - 1);
}

CClientSettings::CClientSettings() : m_bstrOnvifPassword(DefaultOnvifPassword()) {}
