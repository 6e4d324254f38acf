#include "view/ClientSettings.h"

#include <QVariant>

#include "platform/Registry.h"

QString DefaultOnvifPassword()
{
    const QVariant value =
        platform::ReadRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("DefaultOnvifPassword"));
    if (value.isValid() && value.canConvert<QString>()) {
        const QString text = value.toString();
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("6083");
}

CClientSettings::CClientSettings() : m_bstrOnvifPassword(DefaultOnvifPassword()) {}
