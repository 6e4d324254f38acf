#pragma once
// The local operator accounts, kept in the account file (configuration file 0,
// "accbook.ssu" in the data folder).
//
// File layout (element names are the file's own):
//   <users>
//     <auth_data info1="ID" info2="CHECK">
//       <login>...</login> <password>scrambled</password> <description>...</description>
//       <auto_login>0|1</auto_login>
//       <privileges>
//         <functional type="1..10" privilege="0|1"/> ...   (ascending type)
//         <ptz_schedule day="0..7" value="24-bit mask"/> ... (ascending day)
//       </privileges>
//     </auth_data> ...
//     <default>ID</default>
//   </users>
// ID is ToHex(HashText(login)); CHECK is ToHex(ComputeCheck(login, plain
// password, privilege mask)). A record whose ID or CHECK does not match its
// login, password and privileges counts as absent for every operation. The
// description, the automatic-login flag and the PTZ schedule are outside the
// check. The login "admin" (exactly) is the administrator: it always has every
// privilege and every PTZ hour.
//
// Every holder (the login dialog, each user-rights page) keeps its own store
// over the file; a change is made in the holder's document and the holder
// saves the whole document. None of the changing operations saves.
//
// Passwords are kept scrambled in the file, because the client replays them
// (automatic login, recorder login); they are never logged.
//
// GUI thread only; stores of different holders are independent.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <map>
#include <vector>

#include "common/XmlHelpers.h"

using AccountId = std::uint32_t;

// Functional privilege type (1 to 10) to value (1 allowed, 0 not).
using FunctionalPrivilegeMap = std::map<int, int>;
// Day (0 Sunday to 6 Saturday, 7 holiday) to a 24-bit mask: bit h set = PTZ
// control allowed during hour h.
using PtzScheduleMap = std::map<int, int>;

// The functional privileges: the rights vocabulary of the whole client.
enum FunctionalPrivilege : int {
    PrivilegeSetup = 1,
    PrivilegeEventHandler = 2,
    PrivilegePtzControl = 3,
    PrivilegeSearch = 4,
    PrivilegeEventLog = 5,
    PrivilegeAudio = 6,
    PrivilegeCameraRemote = 7,
    PrivilegeConnectionStreaming = 8,
    PrivilegeDuMapping = 9,
    PrivilegeViewControl = 10,
};
inline constexpr int kFirstPrivilege = 1;
inline constexpr int kLastPrivilege = 10;

struct PrivilegeName {
    int type;
    QStringView key;        // key in the language section FUNCTIONAL_SETUP_DLG
    QStringView builtIn;    // English name
};
// The ten privileges in type order.
const std::vector<PrivilegeName>& PrivilegeNames();
// The display name of a privilege: the language text, else the English name;
// an empty text for an unknown type.
QString PrivilegeDisplayName(int type);

inline constexpr int kFirstPtzDay = 0;
inline constexpr int kLastPtzDay = 7;  // 7 is a holiday
inline constexpr int kAllHours = 0xFFFFFF;

inline const QString kAdminLogin = QStringLiteral("admin");

// One account in memory; the password is in clear here.
struct AccountRecord {
    QString login;
    QString password;
    QString description;
    int auto_login = 0;
    FunctionalPrivilegeMap privileges;  // a new record: types 1 to 10 at 0
    PtzScheduleMap ptzSchedule;         // a new record: empty

    AccountRecord();
    // Empties the texts, clears the flag and sets the ten privileges to 0; the
    // schedule stays as it was.
    void Clear();
};

class CSecureXML {
public:
    // Accounts listed at most, and the longest texts that every holder keeps.
    static constexpr int kMaxAccounts = 255;
    static constexpr int kMaxLoginLength = 254;
    static constexpr int kMaxDescriptionLength = 254;
    static constexpr int kMaxPasswordLength = 199;

    CSecureXML() = default;  // no document until CreateDocument or a load

    // Creates an empty document. S_OK.
    HRESULT CreateDocument();
    // Loads the file; when none exists at the path, first creates an empty one
    // (readable by its owner only). True when the file parsed; otherwise the
    // document is empty.
    bool LoadFile(const QString& path);
    // Loads the file into the document: true when it parsed, else the
    // document is empty.
    bool Load(const QString& path);
    // Formats the document and writes it durably (temporary file, sync,
    // rename); a missing folder is created readable by its owner only. An
    // empty path gives false; so does a file that could not be written (the
    // old file then stays as it was).
    bool Save(const QString& path);

    // By login when a login is given (not null), else by id. 1 with the record
    // filled; 0 when no record matches or the record fails its check (the
    // record is then cleared; when nothing matched it is left as it was).
    int FindAccount(AccountId id, QStringView login, AccountRecord* record) const;
    // 1 and the id when a valid account has exactly this login; else 0 (also
    // for an empty login).
    int GetAccountId(const QString& login, AccountId* id) const;
    // 1 with the text; 0 when the account is absent or invalid. GetPassword
    // gives the plain password and empties *out first.
    int GetLogin(AccountId id, QString* out) const;
    int GetPassword(AccountId id, QString* out) const;
    int GetDescription(AccountId id, QString* out) const;
    int GetAutoLogin(AccountId id, int* flag) const;
    // Rewrites the account with the new flag: 1, or 0 when it is absent or the
    // rewrite failed.
    int SetAutoLogin(AccountId id, int flag);
    // True when the password equals the account's password exactly (a null
    // text is the empty password).
    bool VerifyPassword(const QString& password, AccountId id) const;

    // Copy the account's entries into *map (adding or overwriting, removing
    // none); the result is that of FindAccount.
    int GetFunctionalPrivileges(AccountId id, FunctionalPrivilegeMap* map) const;
    int GetPtzSchedule(AccountId id, PtzScheduleMap* map) const;
    // Replace the account's entries. SetFunctionalPrivileges recomputes the
    // check value. 1 written; 0 when the account or its privileges element is
    // missing, or when the account does not pass its check (a record changed
    // outside the program is never re-signed).
    int SetFunctionalPrivileges(AccountId id, const FunctionalPrivilegeMap& map);
    int SetPtzSchedule(AccountId id, const PtzScheduleMap& map);

    // Inserts or replaces the account with the id of its login. 1 written; 0
    // when the login or description is longer than kMaxLoginLength /
    // kMaxDescriptionLength, the password longer than kMaxPasswordLength,
    // when a text cannot be kept in the file as it is, when the id belongs to
    // a valid account of another login, or on an error of the document.
    int AddAccount(const AccountRecord& record);
    // Removes every record with this id; finding none is no error. 1.
    int DeleteAccount(AccountId id);
    // The ids of the valid records in document order, at most max.
    std::vector<AccountId> GetAccountIds(int max = kMaxAccounts) const;

    // 1 and the id of the default account; 0 (id untouched) when there is none.
    int GetDefault(AccountId* id) const;
    // Makes a valid account the default: 1, or 0 when no valid account has
    // the id or the document could not be changed.
    int SetDefault(AccountId id);

    const XmlDocument& Document() const { return document_; }
    // True when the document holds a valid "admin" account: an account file
    // that does not is of no use (nobody could manage the accounts).
    static bool HoldsValidAdministrator(const XmlDocument& document);

    // ---- The arithmetic of the file ----------------------------------------
    // The CRC-32 register (reflected polynomial 0xEDB88320, initial value all
    // ones, no final inversion) over the UTF-16LE bytes, plus the byte count.
    static std::uint32_t HashText(QStringView text);
    // Hex digits 0-9 A-F, least significant first, no leading zeros; 0 is "".
    static QString ToHex(std::uint32_t value);
    // The first character is the least significant digit; characters other
    // than 0-9 and A-F count as 0.
    static std::uint32_t FromHex(QStringView text);
    // XORs the high byte of every UTF-16 unit with the scrambling table; its
    // own inverse.
    static QString ScrambleText(QStringView text);
    // Bit t-1 for each type t (1 to 10) in the map: (value OR admin) << (t-1).
    static std::int32_t GetPrivilegeMask(const FunctionalPrivilegeMap& map, bool admin);
    static std::uint32_t ComputeCheck(QStringView login, QStringView password, std::int32_t mask);
    static bool VerifyRecord(QStringView info1, QStringView info2, QStringView login, QStringView password,
                             std::int32_t mask);

private:
    XmlNode Root() const;
    XmlNode FindRecordNode(AccountId id) const;
    bool Format();

    XmlDocument document_;
};

// The path of the account file (configuration file 0); *found tells whether
// the file is there. Empty when the data folder cannot be found.
QString AccountFilePath(bool* found = nullptr);

// The administrator's password in a new default store: the setting
// "Software\Halden\Ravel" value "DefaultAdminPassword" when it holds a text,
// else "6083".
QString DefaultAdminPassword();

// Writes a store holding the administrator alone (every privilege, every PTZ
// hour, no default, no automatic login) to the path; a missing folder is
// created readable by its owner only.
// A file already there is never lost: it is first kept beside it as
// "<name>.damaged-<UTC time>" (see SetAsideAccountFile). True when written.
bool CreateDefaultAccountStore(const QString& path);

// Renames the file to "<name>.damaged-<yyyyMMdd-hhmmss>" (UTC; a counter is
// added when that name is taken). The new name, or an empty text when the
// file could not be kept.
QString SetAsideAccountFile(const QString& path);

