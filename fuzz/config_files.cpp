// The configuration files' start-up check against their backups: the counts
// of layout cameras and servers of a file (first part of the input) and its
// backup (second part), for every key that counts.

#include "common/ConfigFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    QByteArray file, backup;
    fuzz::Split(data, size, &file, &backup);
    const QString path = fuzz::WriteFile(QStringLiteral("config.ncf"), file);
    const QString backupPath = fuzz::WriteFile(QStringLiteral("config-backup.ncf"), backup);
    int count = 0;
    CameraCountOfLayout(path, &count);
    CountServerElements(path, &count);
    CountServerElementsAlt(path, &count);
    CompareFiles(path, backupPath);
    for (int key : {1, 2, 3, 5}) {
        QString message;
        bool equal = false;
        CompareConfigWithBackup(key, path, backupPath, &message, &equal);
    }
    return 0;
}
