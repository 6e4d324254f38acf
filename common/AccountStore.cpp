/*
 * Keeps user accounts as records of an XML document and reads them out only when their check
 * values fit. info1 is the account id, a hash of the login, written in hexadecimal; info2 ties
 * login, password and privilege mask together. ReadRecord rebuilds a record from its node,
 * StoredRecord::Valid compares both values, and most look-ups reach them through FindAccount.
 * AddAccount and the setters change the document in memory, and the disk sees that only through
 * Save. The free functions at the end find the file, set it aside or create the default store.
 */
#include "common/AccountStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <boost/crc.hpp>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>

#include "common/Language.h"
#include "common/ConfigFiles.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/TextCodec.h"

namespace {

const QString kUsers = QStringLiteral("users");
const QString kAuthData = QStringLiteral("auth_data");
const QString kInfo1 = QStringLiteral("info1");
const QString kInfo2 = QStringLiteral("info2");
const QString kLogin = QStringLiteral("login");
const QString kPassword = QStringLiteral("password");
const QString kDescriptionElement = QStringLiteral("description");
const QString kAutoLogin = QStringLiteral("auto_login");
const QString kPrivileges = QStringLiteral("privileges");
const QString kFunctional = QStringLiteral("functional");
const QString kPtzSchedule = QStringLiteral("ptz_schedule");
const QString kDefault = QStringLiteral("default");

// The high bytes that scrambled password units are XORed with; a unit at byte
// offset k takes entry k mod 6, so only the even entries are ever used.
//
// Every scrambled password must be storable as XML text. XOR with 0x03 maps
// the surrogate block (0xD8-0xDF) onto itself and keeps high and low halves
// apart, so every pair stays a pair and no other character becomes half of
// one. Some row of 256 characters must land on the control characters below
// U+0020, whatever the byte; with 0x03 that row is U+0300-U+03FF, and of it only
// the combining marks U+0300-U+031F (never typed on their own) become controls.
// They and U+FCFE-U+FCFF (which become the non-characters U+FFFE-U+FFFF) are
// the only characters a password cannot hold; AddAccount refuses them.
constexpr std::array<char16_t, 6> kScrambleTable = {0x03, 0x03, 0x03, 0x03, 0x03, 0x03};

// The comparison is exact: a login that differs only in the case of a letter is an ordinary
// account without the administrator rules.
bool IsAdminLogin(QStringView login) { return login == kAdminLogin; }

// The first child element of that name, or a null node.
XmlNode ChildElement(const XmlNode& parent, const QString& name)
{
    for (XmlNode n = parent.FirstChild(); n; n = n.NextSibling())
        if (n.IsElement() && n.Name() == name)
            return n;
    return XmlNode();
}

std::vector<XmlNode> NamedChildren(const XmlNode& parent, const QString& name)
{
    std::vector<XmlNode> out;
    for (XmlNode n = parent.FirstChild(); n; n = n.NextSibling())
        if (n.IsElement() && n.Name() == name)
            out.push_back(n);
    return out;
}

QString ChildText(const XmlNode& parent, const QString& name)
{
    // A missing element gives a null string, which ReadRecord uses to tell a record without an
    // auto_login element from one that has it.
    XmlNode n = ChildElement(parent, name);
    return n ? n.Text() : QString();
}

int AttributeInt(const XmlNode& element, const QString& name)
{
    return platform::LenientInt32(element.Attribute(name).value_or(QString()));
}

// True when the text comes back unchanged from the file: it survives UTF-8,
// holds no control characters (which XML cannot carry or changes at line
// ends) and no non-characters, and is not made of spaces only (text of XML
// white space alone between tags is not kept).
bool IsStorableText(const QString& text)
{
    // Half of a surrogate pair without its partner is replaced during the conversion, so such a
    // text differs afterwards and is refused.
    if (QString::fromUtf8(text.toUtf8()) != text)
        return false;
    bool onlySpaces = true;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            return false;
        onlySpaces = onlySpaces && c == QChar(' ');
    }
    // onlySpaces is still true when the loop had nothing to look at, so an empty text has to be
    // let through separately.
    return text.isEmpty() || !onlySpaces;
}

// What a record node holds, read with the administrator rules.
struct StoredRecord {
    QString info1;
    QString info2;
    AccountRecord record;   // password in clear
    std::int32_t mask = 0;  // of the privileges the file names

    bool Valid() const
    {
        return CSecureXML::VerifyRecord(info1, info2, record.login, record.password, mask);
    }
};

StoredRecord ReadRecord(const XmlNode& node)
{
    StoredRecord s;
    s.info1 = node.Attribute(kInfo1).value_or(QString());
    s.info2 = node.Attribute(kInfo2).value_or(QString());
    s.record.login = ChildText(node, kLogin);
    s.record.password = CSecureXML::ScrambleText(ChildText(node, kPassword));
    s.record.description = ChildText(node, kDescriptionElement);
    const QString autoLogin = ChildText(node, kAutoLogin);
    s.record.auto_login = platform::LenientInt32(autoLogin.isNull() ? QStringLiteral("0") : autoLogin);
    // The administrator has bit 0 of each privilege set whatever the file says: a stored 0 is read
    // as 1. Other bits keep their stored value.
    const bool admin = IsAdminLogin(s.record.login);
    const int adminBit = admin ? 1 : 0;

    // The mask covers the privileges the file names, as they were written.
    FunctionalPrivilegeMap named;
    PtzScheduleMap& schedule = s.record.ptzSchedule;
    // Days the file does not mention count as all hours, for ordinary accounts too, so the
    // defaults go in before the entries are read.
    for (int day = kFirstPtzDay; day <= kLastPtzDay; ++day)
        schedule[day] = kAllHours;
    if (XmlNode privileges = ChildElement(node, kPrivileges)) {
        for (const XmlNode& f : NamedChildren(privileges, kFunctional)) {
            const int type = AttributeInt(f, QStringLiteral("type"));
            // Of two entries with the same type the later one wins. Types above kLastPrivilege
            // stay in the map but do not count in the mask.
            if (type > 0)
                named[type] = AttributeInt(f, QStringLiteral("privilege")) | adminBit;
        }
        for (const XmlNode& p : NamedChildren(privileges, kPtzSchedule)) {
            const int day = AttributeInt(p, QStringLiteral("day"));
            if (day >= 0)
                schedule[day] = admin ? kAllHours : AttributeInt(p, QStringLiteral("value"));
        }
    }
    s.mask = CSecureXML::GetPrivilegeMask(named, admin);
    // The mask is already taken, so privileges filled in here do not count in it. If the file
    // names just type 2 with value 1, the mask is 2, although the record ends up with an entry for
    // the whole range. Taking the mask from the filled map would make an administrator record with
    // missing entries fail its check.
    for (int t = kFirstPrivilege; t <= kLastPrivilege; ++t)
        s.record.privileges[t] = adminBit;
    for (const auto& [type, value] : named)
        s.record.privileges[type] = value;
    return s;
}

// Writes the privileges element's children for the maps (administrator rules applied).
void AppendFunctional(XmlNode& privileges, const FunctionalPrivilegeMap& map, bool admin)
{
    for (const auto& [type, value] : map) {
        XmlNode f = privileges.AppendElement(kFunctional);
        f.SetAttribute(u"type", QString::number(type));
        f.SetAttribute(u"privilege", QString::number(value | (admin ? 1 : 0)));
    }
}

void AppendSchedule(XmlNode& privileges, const PtzScheduleMap& map, bool admin)
{
    for (const auto& [day, value] : map) {
        XmlNode p = privileges.AppendElement(kPtzSchedule);
        p.SetAttribute(u"day", QString::number(day));
        p.SetAttribute(u"value", QString::number(admin ? kAllHours : value));
    }
}

bool CreateEmptyOwnerOnlyFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call fail when the name is taken, even by a dangling link, so an existing
    // file is not touched. The mode is given at creation, so there is no moment in which other
    // users could open the file.
    const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_RDONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A missing folder is created readable by its owner only; an existing one is left as it is.
bool EnsureFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir() || platform::EnsureOwnerOnlyFolder(folder))
        return true;
    qCWarning(lcApp).noquote() << "The folder" << folder << "cannot be created";
    return false;
}

}  // namespace

// ---- Privilege names -------------------------------------------------------------

const std::vector<PrivilegeName>& PrivilegeNames()
{
    static const std::vector<PrivilegeName> names = {
        {PrivilegeSetup, u"setup", u"Setup"},
        {PrivilegeEventHandler, u"event_handler", u"Event handler"},
        {PrivilegePtzControl, u"ptz_control", u"PTZ control"},
        {PrivilegeSearch, u"search", u"Search"},
        {PrivilegeEventLog, u"event_log", u"Event log"},
        {PrivilegeAudio, u"audio", u"Audio control"},
        {PrivilegeCameraRemote, u"camera_remote", u"Camera remote setup"},
        {PrivilegeConnectionStreaming, u"connection_streaming", u"Connection and streaming control"},
        {PrivilegeDuMapping, u"du_mapping", u"DU mapping"},
        {PrivilegeViewControl, u"view_control", u"view control"},
    };
    return names;
}

QString PrivilegeDisplayName(int type)
{
    for (const PrivilegeName& p : PrivilegeNames())
        if (p.type == type)
            return LangText(u"FUNCTIONAL_SETUP_DLG", p.key, p.builtIn.toString());
    return QString();
}

// ---- AccountRecord ------------------------------------------------------------------

AccountRecord::AccountRecord()
{
    // With an entry for each known privilege, a new record written by AddAccount names them all,
    // the refused ones with 0.
    for (int t = kFirstPrivilege; t <= kLastPrivilege; ++t)
        privileges[t] = 0;
}

void AccountRecord::Clear()
{
    login.clear();
    password.clear();
    description.clear();
    auto_login = 0;
    privileges.clear();
    for (int t = kFirstPrivilege; t <= kLastPrivilege; ++t)
        privileges[t] = 0;
}

// ---- Arithmetic -----------------------------------------------------------------------

std::uint32_t CSecureXML::HashText(QStringView text)
{
    const QByteArray bytes = platform::ToUtf16LE(text);
    // These are the parameters of the common CRC-32 except that the final inversion is left out,
    // and the length in bytes is added on top: a login of five letters adds 10. A ready-made
    // CRC-32 therefore gives other values. Changing this calculation would invalidate the stored
    // records, since both check values depend on it.
    boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0, true, true> crc;
    crc.process_bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return crc.checksum() + static_cast<std::uint32_t>(bytes.size());
}

QString CSecureXML::ToHex(std::uint32_t value)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString out;
    // The lowest digit comes first and nothing is padded: 0x1A2 becomes "2A1". Zero gives an empty
    // text, which FromHex turns back into 0.
    while (value != 0) {
        out += QChar(kDigits[value & 0xF]);
        value >>= 4;
    }
    return out;
}

std::uint32_t CSecureXML::FromHex(QStringView text)
{
    std::uint32_t value = 0;
    std::uint32_t weight = 1;  // 16^i modulo 2^32: digits past the eighth add nothing
    // Undoes ToHex: "2A1" is 2 * 1 + 10 * 16 + 1 * 256 = 418, which is 0x1A2. Other characters,
    // small letters included, count as 0 but still take up a place.
    for (QChar c : text) {
        std::uint32_t digit = 0;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F')
            digit = 10 + (u - u'A');
        value += digit * weight;
        weight *= 16;
    }
    return value;
}

QString CSecureXML::ScrambleText(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    // Only the high byte of a unit changes: "A", U+0041, becomes U+0341. Since XOR undoes itself,
    // the same function both scrambles and restores, and the length stays the same.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t key = kScrambleTable[static_cast<std::size_t>((2 * i) % 6)];
        out[i] = QChar(static_cast<char16_t>(text[i].unicode() ^ (key << 8)));
    }
    return out;
}

std::int32_t CSecureXML::GetPrivilegeMask(const FunctionalPrivilegeMap& map, bool admin)
{
    std::uint32_t mask = 0;
    // A value of type t is shifted by t - 1, so value 1 for type 4 sets bit 3 and adds 8. The
    // range test also keeps the shift count within bounds, and shifting unsigned avoids overflow
    // of a signed number.
    for (const auto& [type, value] : map)
        if (type >= kFirstPrivilege && type <= kLastPrivilege)
            mask |= static_cast<std::uint32_t>(value | (admin ? 1 : 0)) << (type - 1);
    return static_cast<std::int32_t>(mask);
}

std::uint32_t CSecureXML::ComputeCheck(QStringView login, QStringView password, std::int32_t mask)
{
    // The mask is hashed as the decimal text of a signed number, so its type matters as much as
    // its bits. The sum wraps at 32 bits.
    return HashText(login) + HashText(password) + HashText(QString::number(mask));
}

bool CSecureXML::VerifyRecord(QStringView info1, QStringView info2, QStringView login, QStringView password,
                              std::int32_t mask)
{
    // The texts are compared, not the numbers: "2a1" or "2A10" fails against "2A1", although
    // FromHex reads "2A10" as the same number as "2A1".
    return info1 == ToHex(HashText(login)) && info2 == ToHex(ComputeCheck(login, password, mask));
}

// ---- Document and file -------------------------------------------------------------------

HRESULT CSecureXML::CreateDocument() { return CreateDomDocument(&document_); }

bool CSecureXML::LoadFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Failing to create the file is not final here; Load decides the result.
    if (!QFileInfo::exists(path) && !CreateEmptyOwnerOnlyFile(path))
        qCDebug(lcApp).noquote() << "No account file could be created at" << path;
    return Load(path);
}

bool CSecureXML::Load(const QString& path)
{
    if (document_.IsNull())
        CreateDocument();
    QString error;
    if (document_.Load(path, &error) == S_OK)
        return true;
    // Failure on an empty file, such as one LoadFile has just created, is reported to the caller
    // but not logged.
    if (QFileInfo(path).size() > 0)
        qCWarning(lcApp).noquote() << "The account file" << path << "does not parse:" << error;
    return false;
}

bool CSecureXML::Format()
{
    // Puts a line break between adjacent tags, so that the file reads line by line.
    return !document_.IsNull() && PrettyPrintXml(document_) != E_INVALIDARG;
}

bool CSecureXML::Save(const QString& path)
{
    if (path.isEmpty() || document_.IsNull())
        return false;
    // The result is not looked at: a document that cannot be laid out is still written.
    Format();
    if (!EnsureFolderOf(path))
        return false;
    QString error;
    if (document_.Save(path, &error) != S_OK) {
        qCWarning(lcApp).noquote() << "The account file" << path << "could not be written:" << error;
        return false;
    }
    return true;
}

XmlNode CSecureXML::Root() const { return document_.IsNull() ? XmlNode() : document_.DocumentElement(); }

XmlNode CSecureXML::FindRecordNode(AccountId id) const
{
    const XmlNode root = Root();
    if (!root)
        return XmlNode();
    // The first record with this id is returned without checking its content, so callers have to
    // test ReadRecord(node).Valid() before they rely on it.
    const QString info1 = ToHex(id);
    for (XmlNode n = root.FirstChild(); n; n = n.NextSibling())
        if (n.IsElement() && n.Name() == kAuthData && n.Attribute(kInfo1).value_or(QString()) == info1)
            return n;
    return XmlNode();
}

// ---- Look-ups -----------------------------------------------------------------------------

int CSecureXML::FindAccount(AccountId id, QStringView login, AccountRecord* record) const
{
    if (!record)
        return 0;
    XmlNode node;
    // A null login, which the getters pass as {}, means a search by id. With any other login the
    // id is ignored and the first record bearing that login decides.
    if (login.isNull()) {
        node = FindRecordNode(id);
    } else if (const XmlNode root = Root()) {
        for (const XmlNode& n : NamedChildren(root, kAuthData))
            if (ChildText(n, kLogin) == login) {
                node = n;
                break;
            }
    }
    if (!node)
        return 0;
    StoredRecord stored = ReadRecord(node);
    // A record that fails its check counts as not found, but clears the caller's record, whereas a
    // missing one leaves it as it was.
    if (!stored.Valid()) {
        record->Clear();
        return 0;
    }
    *record = std::move(stored.record);
    return 1;
}

int CSecureXML::GetAccountId(const QString& login, AccountId* id) const
{
    // An empty login has to stop here: a null one would make FindAccount search for id 0 instead.
    if (login.isEmpty() || !id)
        return 0;
    AccountRecord record;
    // A record that passes its check has info1 equal to the hash of its login, so the id can be
    // computed below instead of read from the attribute.
    if (!FindAccount(0, login, &record))
        return 0;
    *id = HashText(record.login);
    return 1;
}

int CSecureXML::GetLogin(AccountId id, QString* out) const
{
    AccountRecord record;
    if (!out || !FindAccount(id, {}, &record))
        return 0;
    *out = record.login;
    return 1;
}

int CSecureXML::GetPassword(AccountId id, QString* out) const
{
    if (!out)
        return 0;
    // Cleared before the search, so that a failed look-up cannot leave an earlier password in the
    // caller's string. GetLogin and GetDescription leave theirs alone.
    out->clear();
    AccountRecord record;
    if (!FindAccount(id, {}, &record))
        return 0;
    *out = record.password;
    return 1;
}

int CSecureXML::GetDescription(AccountId id, QString* out) const
{
    AccountRecord record;
    if (!out || !FindAccount(id, {}, &record))
        return 0;
    *out = record.description;
    return 1;
}

int CSecureXML::GetAutoLogin(AccountId id, int* flag) const
{
    AccountRecord record;
    if (!flag || !FindAccount(id, {}, &record))
        return 0;
    *flag = record.auto_login;
    return 1;
}

int CSecureXML::SetAutoLogin(AccountId id, int flag)
{
    AccountRecord record;
    if (!FindAccount(id, {}, &record))
        return 0;
    record.auto_login = flag != 0 ? 1 : 0;
    // The record is written anew as a whole, so AddAccount's limits apply to it again, and
    // privileges the file did not name are now written out and counted in info2.
    return AddAccount(record);
}

bool CSecureXML::VerifyPassword(const QString& password, AccountId id) const
{
    AccountRecord record;
    if (!FindAccount(id, {}, &record))
        return false;
    return record.password == password;
}

int CSecureXML::GetFunctionalPrivileges(AccountId id, FunctionalPrivilegeMap* map) const
{
    AccountRecord record;
    const int found = FindAccount(id, {}, &record);
    // The values are merged: entries of other types already in the caller's map stay. With a null
    // map the call just tells whether the account is there. GetPtzSchedule does the same with
    // days.
    if (found && map)
        for (const auto& [type, value] : record.privileges)
            (*map)[type] = value;
    return found;
}

int CSecureXML::GetPtzSchedule(AccountId id, PtzScheduleMap* map) const
{
    AccountRecord record;
    const int found = FindAccount(id, {}, &record);
    if (found && map)
        for (const auto& [day, value] : record.ptzSchedule)
            (*map)[day] = value;
    return found;
}

std::vector<AccountId> CSecureXML::GetAccountIds(int max) const
{
    std::vector<AccountId> ids;
    const XmlNode root = Root();
    if (max < 1 || !root)
        return ids;
    for (const XmlNode& n : NamedChildren(root, kAuthData)) {
        const StoredRecord stored = ReadRecord(n);
        // Records that fail the check do not count towards max.
        if (!stored.Valid())
            continue;
        ids.push_back(FromHex(stored.info1));
        if (static_cast<int>(ids.size()) >= max)
            break;
    }
    return ids;
}

int CSecureXML::GetDefault(AccountId* id) const
{
    if (!id)
        return 0;
    const XmlNode def = ChildElement(Root(), kDefault);
    if (!def)
        return 0;
    *id = FromHex(def.Text());
    return 1;
}

// ---- Changes ------------------------------------------------------------------------------

int CSecureXML::AddAccount(const AccountRecord& record)
{
    if (record.login.size() > kMaxLoginLength || record.description.size() > kMaxDescriptionLength ||
        record.password.size() > kMaxPasswordLength) {
        qCWarning(lcApp) << "An account text is too long; the account is not written";
        return 0;
    }
    const QString scrambled = ScrambleText(record.password);
    // The password is tested in its scrambled form, the one that goes into the file: U+0301 looks
    // harmless but becomes the control character U+0001.
    if (!IsStorableText(record.login) || !IsStorableText(scrambled)) {
        qCWarning(lcApp) << "A login or password holds characters the account file cannot keep";
        return 0;
    }
    try {
        if (document_.IsNull())
            CreateDocument();
        XmlNode root = Root();
        if (!root) {
            // An empty or unparsable document: start afresh with the root element.
            document_.LoadXml(QStringLiteral("<users/>"));
            root = Root();
        }
        const bool admin = IsAdminLogin(record.login);
        const AccountId id = HashText(record.login);
        const QString info1 = ToHex(id);
        // The mask gets the same administrator flag as AppendFunctional below. Both set bit 0, as
        // ReadRecord does, so the check value still fits when the record is read back.
        const QString info2 = ToHex(ComputeCheck(record.login, record.password, GetPrivilegeMask(record.privileges, admin)));

        XmlNode node = FindRecordNode(id);
        if (node) {
            // Two logins with one id: a valid account of another login is never overwritten.
            const StoredRecord existing = ReadRecord(node);
            // A valid record of the same login is updated in place, and one that fails its check
            // is taken over whatever login it holds.
            if (existing.Valid() && existing.record.login != record.login) {
                qCWarning(lcApp) << "Another account already has this account id; the account is not written";
                return 0;
            }
        } else {
            node = root.AppendElement(kAuthData);
            if (!node || node.SetAttribute(kInfo1, info1) != S_OK)
                throw std::runtime_error("cannot add a record");
        }
        if (node.SetAttribute(kInfo2, info2) != S_OK)
            throw std::runtime_error("cannot set the check value");
        // The children are collected first because removing a node during the walk would cut the
        // chain that NextSibling follows.
        std::vector<XmlNode> children;
        for (XmlNode n = node.FirstChild(); n; n = n.NextSibling())
            if (n.IsElement())
                children.push_back(n);
        if (FAILED(RemoveNodes(children)))
            throw std::runtime_error("cannot empty the record");

        auto appendText = [&](const QString& name, const QString& text) {
            XmlNode e = node.AppendElement(name);
            if (!e || FAILED(e.SetText(text)))
                throw std::runtime_error("cannot write a record element");
        };
        appendText(kLogin, record.login);
        appendText(kPassword, scrambled);
        appendText(kDescriptionElement, record.description);
        appendText(kAutoLogin, record.auto_login != 0 ? QStringLiteral("1") : QStringLiteral("0"));
        XmlNode privileges = node.AppendElement(kPrivileges);
        if (!privileges)
            throw std::runtime_error("cannot write the privileges");
        AppendFunctional(privileges, record.privileges, admin);
        AppendSchedule(privileges, record.ptzSchedule, admin);
        Format();
        return 1;
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "Exception in CSecureXML::AddAccount:" << e.what();
        return 0;
    }
}

int CSecureXML::DeleteAccount(AccountId id)
{
    const XmlNode root = Root();
    // Success means that no record with the id is left, so a document without a root counts as
    // done. Below, records with the id go whether or not they pass their check.
    if (!root)
        return 1;
    const QString info1 = ToHex(id);
    std::vector<XmlNode> doomed;
    for (const XmlNode& n : NamedChildren(root, kAuthData))
        if (n.Attribute(kInfo1).value_or(QString()) == info1)
            doomed.push_back(n);
    if (FAILED(RemoveNodes(doomed)))
        return 0;
    return 1;
}

int CSecureXML::SetFunctionalPrivileges(AccountId id, const FunctionalPrivilegeMap& map)
{
    XmlNode node = FindRecordNode(id);
    XmlNode privileges = node ? ChildElement(node, kPrivileges) : XmlNode();
    // The record must pass its check before anything changes. info2 is computed afresh at the end,
    // which would otherwise turn an altered record into a valid one.
    if (!privileges || !ReadRecord(node).Valid())
        return 0;
    const QString login = ChildText(node, kLogin);
    const QString password = ScrambleText(ChildText(node, kPassword));
    const bool admin = IsAdminLogin(login);
    std::vector<XmlNode> old = NamedChildren(privileges, kFunctional);
    if (FAILED(RemoveNodes(old)))
        return 0;
    // The functional entries come before the schedule entries.
    std::vector<XmlNode> schedule = NamedChildren(privileges, kPtzSchedule);
    std::vector<XmlNode> kept;
    // New entries can only be appended, so the schedule is taken out, held in kept and put back
    // behind them in its old order.
    for (XmlNode& s : schedule) {
        XmlNode removed;
        if (FAILED(RemoveNode(s, &removed)))
            return 0;
        kept.push_back(removed);
    }
    AppendFunctional(privileges, map, admin);
    for (XmlNode& s : kept)
        privileges.AppendChild(s);
    // The mask comes from the new map alone, just as ReadRecord takes it from the entries in the
    // file. A type the map leaves out reads back as 0, or as 1 for the administrator.
    node.SetAttribute(kInfo2, ToHex(ComputeCheck(login, password, GetPrivilegeMask(map, admin))));
    return 1;
}

int CSecureXML::SetPtzSchedule(AccountId id, const PtzScheduleMap& map)
{
    XmlNode node = FindRecordNode(id);
    XmlNode privileges = node ? ChildElement(node, kPrivileges) : XmlNode();
    if (!privileges || !ReadRecord(node).Valid())
        return 0;
    std::vector<XmlNode> old = NamedChildren(privileges, kPtzSchedule);
    if (FAILED(RemoveNodes(old)))
        return 0;
    // info2 does not cover the schedule, so it still fits and is not written again.
    AppendSchedule(privileges, map, IsAdminLogin(ChildText(node, kLogin)));
    return 1;
}

int CSecureXML::SetDefault(AccountId id)
{
    AccountRecord record;
    // Only an account that passes its check can become the default. Finding it also proves that
    // the root used below exists.
    if (!FindAccount(id, {}, &record))
        return 0;
    try {
        XmlNode root = Root();
        if (XmlNode old = ChildElement(root, kDefault); old && FAILED(RemoveNode(old)))
            throw std::runtime_error("cannot remove the old default");
        XmlNode def = root.AppendElement(kDefault);
        // Written with the lowest digit first, the form in which GetDefault reads it.
        if (!def || FAILED(def.SetText(ToHex(id))))
            throw std::runtime_error("cannot write the default");
        root.AppendText(QStringLiteral("\n"));
        return 1;
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "Exception in CSecureXML::SetDefault:" << e.what();
        return 0;
    }
}

// ---- Free operations ----------------------------------------------------------------------

QString AccountFilePath(bool* found)
{
    QString path;
    const int result = BuildConfigFilePath(&path, ConfigUsers);
    if (found)
        *found = result == 0;
    return path;
}

QString DefaultAdminPassword()
{
    return platform::ReadRegistryText(QStringLiteral("Software\\Halden\\Ravel"),
                                      QStringLiteral("DefaultAdminPassword"), QStringLiteral("6083"),
                                      CSecureXML::kMaxPasswordLength);
}

QString SetAsideAccountFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QString();
    const QString base =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = base;
    // Names already taken get -1, -2 and so on up to -999. The test after the loop catches the
    // case that even the last one exists.
    for (int n = 1; QFileInfo::exists(target) && n < 1000; ++n)
        target = base + QChar('-') + QString::number(n);
    if (QFileInfo::exists(target) || !QFile::rename(path, target)) {
        qCWarning(lcApp).noquote() << "The account file" << path << "could not be set aside";
        return QString();
    }
    qCWarning(lcApp).noquote() << "The account file" << path << "was set aside as" << target;
    return target;
}

bool CreateDefaultAccountStore(const QString& path)
{
    if (path.isEmpty() || !EnsureFolderOf(path))
        return false;
    // An empty file holds nothing to keep; anything else is kept under another
    // name, also what is not a file at all (a FIFO, a folder, a link to a device).
    const QFileInfo info(path);
    if (info.size() > 0 || (info.exists() && !info.isFile())) {
        // If the old content cannot be moved away, nothing is created, so it is not overwritten.
        if (SetAsideAccountFile(path).isEmpty())
            return false;
    }
    CSecureXML store;
    store.CreateDocument();
    AccountRecord admin;
    admin.login = kAdminLogin;
    admin.password = DefaultAdminPassword();
    for (int t = kFirstPrivilege; t <= kLastPrivilege; ++t)
        admin.privileges[t] = 1;
    for (int day = kFirstPtzDay; day <= kLastPtzDay; ++day)
        admin.ptzSchedule[day] = kAllHours;
    // A refused record, for example because the configured password holds characters that cannot
    // be stored, means that no file is written. The old file may already have been set aside by
    // then.
    return store.AddAccount(admin) && store.Save(path);
}

bool CSecureXML::HoldsValidAdministrator(const XmlDocument& document)
{
    if (document.IsNull())
        return false;
    // A temporary store around the document lets GetAccountId do the work, so an administrator
    // record counts only if its check values fit.
    CSecureXML store;
    store.document_ = document;
    AccountId id = 0;
    return store.GetAccountId(kAdminLogin, &id) == 1;
}
