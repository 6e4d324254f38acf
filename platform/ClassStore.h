#pragma once
// The class store: where component libraries register their classes (class
// identifiers, program ids, type libraries), as keys below a classes root,
// each with named text values (the empty name is the key's default value).
// Key names are compared without regard to case, as the registry compares them.
//
// Two scopes: the user's store (a file below the user's configuration folder)
// and the system's store (below the first folder of $XDG_CONFIG_DIRS, else
// /etc/xdg), which only a user with the rights to write there can change.
// A store file that does not read as a store is never overwritten.

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

#include "platform/Com.h"

namespace platform {

enum class RegistrationScope { User, System };

class ClassStore {
public:
    explicit ClassStore(RegistrationScope scope);
    ~ClassStore();
    ClassStore(const ClassStore&) = delete;
    ClassStore& operator=(const ClassStore&) = delete;

    // The file of a scope's store.
    static QString FilePath(RegistrationScope scope);

    // Reads the store's file (a missing file is an empty store). S_OK, or
    // E_FAIL for a file that cannot be read or does not hold a store; such a
    // file is then never written.
    HRESULT Load();
    // Writes the store durably. S_OK; E_ACCESSDENIED when the file or its
    // folder cannot be written; E_FAIL when the file did not load.
    HRESULT Save();

    // Keys are paths with "\" between their names ("CLSID\{...}\InprocServer32").
    void CreateKey(QStringView key);
    void SetValue(QStringView key, QStringView name, const QString& value);  // creates the key
    std::optional<QString> Value(QStringView key, QStringView name = {}) const;
    bool KeyExists(QStringView key) const;
    // Removes the key with everything below it; false when there was none.
    bool DeleteKey(QStringView key);

private:
    struct Key;
    Key* Find(QStringView key, bool create);
    const Key* Find(QStringView key) const;

    const RegistrationScope scope_;
    std::unique_ptr<Key> root_;
    bool loaded_ = false;
};

}  // namespace platform
