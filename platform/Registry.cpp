#include "platform/Registry.h"

#include <QSettings>

namespace platform {
namespace {

QString SettingsKey(const QString& keyPath, const QString& valueName)
{
    QString key = keyPath;
    key.replace(QChar('\\'), QChar('/'));
    for (const QString& prefix : {QStringLiteral("HKEY_CURRENT_USER/"), QStringLiteral("HKEY_LOCAL_MACHINE/")})
        if (key.startsWith(prefix, Qt::CaseInsensitive))
            key = key.mid(prefix.size());
    const QString root = QStringLiteral("Software/Halden");
    if (key.compare(root, Qt::CaseInsensitive) == 0)
        key.clear();
    else if (key.startsWith(root + QChar('/'), Qt::CaseInsensitive))
        key = key.mid(root.size() + 1);
    return key.isEmpty() ? valueName : key + QChar('/') + valueName;
}

QSettings& Store()
{
    // One store per process; QSettings is reentrant but not shared across threads.
    thread_local QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halden"),
                                    QStringLiteral("Halden"));
    return settings;
}

}  // namespace

QVariant ReadRegistryValue(const QString& keyPath, const QString& valueName)
{
    Store().sync();
    return Store().value(SettingsKey(keyPath, valueName));
}

QString ReadRegistryText(const QString& keyPath, const QString& valueName, const QString& fallback, int maxLength)
{
    const QVariant v = ReadRegistryValue(keyPath, valueName);
    if (v.isValid() && v.canConvert<QString>()) {
        const QString text = v.toString();
        if (!text.isEmpty() && text.size() <= maxLength)
            return text;
    }
    return fallback;
}

bool WriteRegistryValue(const QString& keyPath, const QString& valueName, const QVariant& value)
{
    Store().setValue(SettingsKey(keyPath, valueName), value);
    Store().sync();
    return Store().status() == QSettings::NoError;
}

bool DeleteRegistryValue(const QString& keyPath, const QString& valueName)
{
    Store().remove(SettingsKey(keyPath, valueName));
    Store().sync();
    return Store().status() == QSettings::NoError;
}

}  // namespace platform
