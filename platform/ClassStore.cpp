/*
 * Keeps a tree of named keys with text values in memory and exchanges it as a whole with a JSON
 * file. Load must succeed before Save will write; changes in between live only in memory. Each
 * path lookup goes through Find, except deletion, which walks to the parent itself because the
 * parent owns the key to be removed. Names match without regard to case but keep the spelling they
 * were created with.
 */
#include "platform/ClassStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"

namespace platform {

namespace {

constexpr qint64 kMaxStoreBytes = 16 * 1024 * 1024;
const QString kFileName = QStringLiteral("Halden/classes.json");

}  // namespace

struct ClassStore::Key {
    QString name;
    std::vector<std::pair<QString, QString>> values;  // name, text
    std::vector<std::unique_ptr<Key>> subkeys;

    // The result points to the heap object, not into the vector, so it stays valid when more
    // subkeys are added, until the key itself is deleted or the tree replaced.
    Key* Child(QStringView n) const
    {
        for (const auto& k : subkeys)
            if (k->name.compare(n, Qt::CaseInsensitive) == 0)
                return k.get();
        return nullptr;
    }

    QJsonObject ToJson() const
    {
        QJsonObject values;
        // The local object hides the member of the same name, hence this->values.
        for (const auto& [n, v] : this->values)
            values.insert(n, v);
        QJsonArray keys;
        for (const auto& k : subkeys)
            keys.append(k->ToJson());
        QJsonObject o;
        o.insert(QStringLiteral("name"), name);
        o.insert(QStringLiteral("values"), values);
        o.insert(QStringLiteral("keys"), keys);
        return o;
    }

    // All or nothing: one misfit anywhere below gives null for the whole tree. Load can then
    // refuse the file, where a partly read tree would lose the rest at the next Save.
    static std::unique_ptr<Key> FromJson(const QJsonObject& o, int depth)
    {
        // Bounds the recursion. The root has depth 0; a key at depth 64 is still read, one at 65
        // rejects the store.
        if (depth > 64 || !o.value(QStringLiteral("name")).isString())
            return nullptr;
        auto key = std::make_unique<Key>();
        key->name = o.value(QStringLiteral("name")).toString();
        const QJsonValue values = o.value(QStringLiteral("values"));
        const QJsonValue keys = o.value(QStringLiteral("keys"));
        if (!values.isObject() || !keys.isArray())
            return nullptr;
        const QJsonObject valueObject = values.toObject();
        for (auto it = valueObject.begin(); it != valueObject.end(); ++it) {
            if (!it.value().isString())
                return nullptr;
            key->values.emplace_back(it.key(), it.value().toString());
        }
        for (const QJsonValue& k : keys.toArray()) {
            if (!k.isObject())
                return nullptr;
            auto child = FromJson(k.toObject(), depth + 1);
            if (!child)
                return nullptr;
            key->subkeys.push_back(std::move(child));
        }
        return key;
    }
};

ClassStore::ClassStore(RegistrationScope scope) : scope_(scope), root_(std::make_unique<Key>()) {}

// Defined here because unique_ptr needs the complete Key to delete it, and the header only
// declares that type.
ClassStore::~ClassStore() = default;

QString ClassStore::FilePath(RegistrationScope scope)
{
    QString folder;
    if (scope == RegistrationScope::User) {
        // The generic location carries no application name, so different programs of one user
        // reach the same store.
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    } else {
        const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
        for (const QString& d : dirs.split(QChar(':'), Qt::SkipEmptyParts)) {
            // Relative entries are skipped: "etc:/opt/xdg:/etc/xdg" gives /opt/xdg.
            if (QDir::isAbsolutePath(d)) {
                folder = d;
                break;
            }
        }
        if (folder.isEmpty())
            folder = QStringLiteral("/etc/xdg");
    }
    return QDir(folder).filePath(kFileName);
}

HRESULT ClassStore::Load()
{
    // Reset first, so a failed reload leaves an empty tree that cannot be saved, not the old one.
    root_ = std::make_unique<Key>();
    loaded_ = false;
    const QString path = FilePath(scope_);
    if (!QFileInfo::exists(path)) {
        // Counts as loaded, so that the first Save can create the file.
        loaded_ = true;
        return S_OK;
    }
    const auto bytes = ReadWholeFile(path, kMaxStoreBytes);
    if (!bytes) {
        qCWarning(lcPlatform) << "The class store" << path << "cannot be read";
        return E_FAIL;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    // Text that does not parse gives a null document, for which isObject() is false, so parse
    // errors end in the same branch as a wrong structure.
    std::unique_ptr<Key> root = doc.isObject() ? Key::FromJson(doc.object(), 0) : nullptr;
    if (!root) {
        qCWarning(lcPlatform) << "The class store" << path << "is damaged; it is left as it is";
        return E_FAIL;
    }
    root_ = std::move(root);
    loaded_ = true;
    return S_OK;
}

HRESULT ClassStore::Save()
{
    // Also refuses a store on which Load was never called; its empty tree would replace the
    // registrations in the file.
    if (!loaded_)
        return E_FAIL;
    const QString path = FilePath(scope_);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcPlatform) << "The class store's folder" << folder << "cannot be made";
        return E_ACCESSDENIED;
    }
    QString error;
    const QByteArray bytes = QJsonDocument(root_->ToJson()).toJson(QJsonDocument::Indented);
    if (!WriteFileAtomically(path, bytes, &error)) {
        qCWarning(lcPlatform) << "The class store" << path << "cannot be written:" << error;
        return E_ACCESSDENIED;
    }
    if (scope_ == RegistrationScope::System) {
        // every user's programs read the system's registrations
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther);
    }
    return S_OK;
}

// Empty parts are dropped, so leading or doubled backslashes do not matter and an empty path means
// the root. With create, each missing level is added: if only "CLSID" exists, "CLSID\A\B" adds A
// and, below it, B. Without create, nothing changes and a missing level gives null.
ClassStore::Key* ClassStore::Find(QStringView key, bool create)
{
    Key* node = root_.get();
    for (QStringView part : key.split(u'\\', Qt::SkipEmptyParts)) {
        Key* child = node->Child(part);
        if (!child) {
            if (!create)
                return nullptr;
            node->subkeys.push_back(std::make_unique<Key>());
            child = node->subkeys.back().get();
            child->name = part.toString();
        }
        node = child;
    }
    return node;
}

const ClassStore::Key* ClassStore::Find(QStringView key) const
{
    // Casting const away is sound because a lookup without create modifies nothing.
    return const_cast<ClassStore*>(this)->Find(key, false);
}

void ClassStore::CreateKey(QStringView key) { Find(key, true); }

void ClassStore::SetValue(QStringView key, QStringView name, const QString& value)
{
    Key* node = Find(key, true);
    for (auto& [n, v] : node->values) {
        // An existing value is replaced in place and keeps its name's first spelling, so no second
        // entry differing only in case is added.
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    node->values.emplace_back(name.toString(), value);
}

std::optional<QString> ClassStore::Value(QStringView key, QStringView name) const
{
    const Key* node = Find(key);
    // A missing key and a missing value look the same to the caller; a value that exists but is
    // empty returns an empty string instead.
    if (!node)
        return std::nullopt;
    for (const auto& [n, v] : node->values)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

bool ClassStore::KeyExists(QStringView key) const { return Find(key) != nullptr; }

bool ClassStore::DeleteKey(QStringView key)
{
    const auto parts = key.split(u'\\', Qt::SkipEmptyParts);
    // The root has no parent to be removed from, so it cannot be deleted.
    if (parts.isEmpty())
        return false;
    Key* parent = root_.get();
    // Stops one part early, at the owner of the key. The parents stay, even when the deletion
    // leaves them empty.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        parent = parent->Child(parts[i]);
        if (!parent)
            return false;
    }
    auto& subkeys = parent->subkeys;
    for (auto it = subkeys.begin(); it != subkeys.end(); ++it) {
        if ((*it)->name.compare(parts.last(), Qt::CaseInsensitive) == 0) {
            // Erasing frees the whole subtree and invalidates the iterator, so the loop must end
            // here.
            subkeys.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace platform
