/*
 * Checks the XML account store from its arithmetic up to the opening of its file at program start.
 * A login is hashed to the account's identifier, which is written as info1; the password is
 * scrambled, and info2 is a check value over login, password and privilege mask. A record whose
 * two values do not match its content is treated as absent by the lookups. The file tests share
 * one account file per fixture: they write it, change it through the store or straight through the
 * DOM, and load it into a new store to see what survived. A store needs CreateDocument before it
 * loads or takes accounts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "AppTestSupport.h"
#include "app/AccountFile.h"
#include "common/AccountStore.h"
#include "platform/Registry.h"
#include "support/OddFiles.h"
#include "support/UnreadableFiles.h"

using apptest::AppTest;

namespace {

// Expected values computed independently: the CRC-32 register is the
// complement of the usual CRC-32 of the UTF-16LE bytes.
struct HashCase {
    const char16_t* text;
    std::uint32_t hash;
    // The hash as the file holds it, with the least significant digit first: 0x526A8555 becomes
    // 5558A625.
    const char* hex;
};
// The values for admin and operator come back below as identifiers, as info1 and as the text of
// the default element. A change to the hash would make the records of existing files invalid.
const HashCase kHashCases[] = {
    {u"abc", 0x526A8555, "5558A625"},
    {u"", 0xFFFFFFFF, "FFFFFFFF"},
    {u"admin", 0x7FCBB4AC, "CA4BBCF7"},
    {u"6083", 0x1CF1C8C7, "7C8C1FC1"},
    {u"1023", 0x798921CA, "AC129897"},
    {u"operator", 0xFE73B04C, "C40B37EF"},
};

TEST(AccountArithmetic, HashTextMatchesVectors)
{
    for (const HashCase& c : kHashCases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(CSecureXML::HashText(text), c.hash) << text.toStdString();
        EXPECT_EQ(CSecureXML::ToHex(CSecureXML::HashText(text)), QString::fromLatin1(c.hex)) << text.toStdString();
    }
}

TEST(AccountArithmetic, HexIsLeastSignificantDigitFirst)
{
    struct Case {
        std::uint32_t value;
        const char* hex;
    };
    // There is no padding, so 0 gives no digits at all and 0x10 gives 01, the zero of the lowest
    // place coming first. Each text must also read back as its value.
    for (const Case& c : {Case{0x12AB, "BA21"}, Case{0, ""}, Case{0xF, "F"}, Case{0x10, "01"},
                          Case{0xFFFFFFFF, "FFFFFFFF"}}) {
        EXPECT_EQ(CSecureXML::ToHex(c.value), QString::fromLatin1(c.hex));
        EXPECT_EQ(CSecureXML::FromHex(QString::fromLatin1(c.hex)), c.value);
    }
    // Anything but 0-9 and A-F counts as 0; digits past the eighth add nothing.
    EXPECT_EQ(CSecureXML::FromHex(u"ba21"), 0x1200u);
    // The G still takes up the lowest place, so the 1 behind it counts 16.
    EXPECT_EQ(CSecureXML::FromHex(u"G1"), 0x10u);
    EXPECT_EQ(CSecureXML::FromHex(u"FFFFFFFF1"), 0xFFFFFFFFu);
}

TEST(AccountArithmetic, ScramblingIsItsOwnInverseAndKeepsTheLowBytes)
{
    const QString plain = QStringLiteral("aaaaaa");
    const QString scrambled = CSecureXML::ScrambleText(plain);
    ASSERT_EQ(scrambled.size(), plain.size());
    // Entries 0, 2 and 4 of the table take turns; the low bytes stay.
    EXPECT_EQ(scrambled[0], scrambled[3]);
    // The unit at index i takes entry 2i mod 6, so indexes 1 and 4 both get entry 2, as 0 and 3
    // both get entry 0.
    EXPECT_EQ(scrambled[1], scrambled[4]);
    for (QChar c : scrambled) {
        EXPECT_EQ(c.unicode() & 0xFF, u'a');
        EXPECT_NE(c, QChar('a'));
    }
    // These characters bring high bytes of their own, unlike the plain letters above, and the last
    // one is a surrogate pair whose two units are scrambled one by one.
    const QString mixed = QStringLiteral("P@ss w0rd ÄÖü € 阿里 ab비 😀");
    EXPECT_EQ(CSecureXML::ScrambleText(CSecureXML::ScrambleText(mixed)), mixed);
    EXPECT_NE(CSecureXML::ScrambleText(mixed), mixed);
}

TEST(AccountArithmetic, PrivilegeMaskAndCheckValue)
{
    FunctionalPrivilegeMap all;
    FunctionalPrivilegeMap none;
    for (int t = 1; t <= 10; ++t) {
        all[t] = 1;
        none[t] = 0;
    }
    // Type t stands for bit t - 1, so types 1 to 10 together give 2^10 - 1 = 1023.
    EXPECT_EQ(CSecureXML::GetPrivilegeMask(all, false), 1023);
    EXPECT_EQ(CSecureXML::GetPrivilegeMask(none, false), 0);
    // With true a type counts as allowed because it is present, whatever its value. This is how
    // the administrator's mask stays full.
    EXPECT_EQ(CSecureXML::GetPrivilegeMask(none, true), 1023);
    // Types 1 and 3 give 1 + 4 = 5; types 11 and 0 lie outside the range and add nothing.
    EXPECT_EQ(CSecureXML::GetPrivilegeMask({{1, 1}, {3, 1}, {11, 1}, {0, 1}}, false), 5);
    EXPECT_EQ(CSecureXML::GetPrivilegeMask({{2, 1}}, true), 2);  // only the types present
    // The default administrator's check value, and an operator's with mask 5.
    EXPECT_EQ(CSecureXML::ToHex(CSecureXML::ComputeCheck(u"admin", u"6083", 1023)), QStringLiteral("D3F96461"));
    EXPECT_EQ(CSecureXML::ToHex(CSecureXML::ComputeCheck(u"operator", u"secret", 5)), QStringLiteral("106FF99D"));
    EXPECT_TRUE(CSecureXML::VerifyRecord(u"CA4BBCF7", u"D3F96461", u"admin", u"6083", 1023));
    // The stored texts are compared as they are, so the same digits in lowercase do not pass.
    EXPECT_FALSE(CSecureXML::VerifyRecord(u"ca4bbcf7", u"D3F96461", u"admin", u"6083", 1023));
    EXPECT_FALSE(CSecureXML::VerifyRecord(u"CA4BBCF7", u"D3F96461", u"admin", u"6084", 1023));
    // 1022 is the full mask without type 1: a single changed privilege is enough to break the
    // check value.
    EXPECT_FALSE(CSecureXML::VerifyRecord(u"CA4BBCF7", u"D3F96461", u"admin", u"6083", 1022));
}

// ---- The store over files --------------------------------------------------------------

class AccountStore : public AppTest {
protected:
    // The load is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value; a failed load therefore still hands its store to the test.
    CSecureXML Load()
    {
        CSecureXML store;
        store.CreateDocument();
        EXPECT_TRUE(store.LoadFile(AccountPath()));
        return store;
    }
    // Changes the file through the DOM, as a hand edit would.
    void EditFile(const std::function<void(XmlDocument&)>& edit)
    {
        // The change goes around CSecureXML, so info1 and info2 are not computed again. A failing
        // ASSERT here leaves this helper, not the test that called it.
        XmlDocument doc;
        ASSERT_EQ(LoadXmlFile(AccountPath(), &doc), S_OK);
        edit(doc);
        ASSERT_EQ(doc.Save(AccountPath()), S_OK);
    }
    static XmlNode Record(const XmlDocument& doc, const QString& login)
    {
        // The login is passed as an XPath variable, so quotes in it need no escaping. The node
        // stays empty when no record matches, which callers can test.
        XmlNode n;
        SelectSingleNode(doc, u"/users/auth_data[login=$l]", &n, {{QStringLiteral("l"), login}});
        return n;
    }
    static XmlNode Select(const XmlNode& from, QStringView xpath)
    {
        // The path is relative to the given node. The result refers to the node in the document
        // itself, so setting its text or attributes changes that document.
        XmlNode n;
        SelectSingleNode(from, xpath, &n);
        return n;
    }
    // Computed from the login without looking into a store, so it also gives identifiers for
    // accounts that do not exist, such as nobody.
    static AccountId Id(const char16_t* login) { return CSecureXML::HashText(QString::fromUtf16(login)); }
};

TEST_F(AccountStore, DefaultStoreHoldsTheAdministratorWithItsVectors)
{
    ASSERT_TRUE(CreateDefaultAccountStore(AccountPath()));
    // Octal modes: the file can be read and written by its owner alone, and the folder opened by
    // its owner alone.
    EXPECT_EQ(apptest::FileMode(AccountPath()), 0600);
    EXPECT_EQ(apptest::FileMode(DataFolder()), 0700);

    XmlDocument doc;
    ASSERT_EQ(LoadXmlFile(AccountPath(), &doc), S_OK);
    XmlNode admin = Record(doc, QStringLiteral("admin"));
    ASSERT_TRUE(admin);
    // A missing attribute becomes an empty text, so it fails the comparison instead of being read
    // as a value.
    EXPECT_EQ(admin.Attribute(u"info1").value_or(QString()), QStringLiteral("CA4BBCF7"));
    EXPECT_EQ(admin.Attribute(u"info2").value_or(QString()), QStringLiteral("D3F96461"));
    // The password is scrambled and not hashed, which is why GetPassword can give it back.
    EXPECT_EQ(Select(admin, u"password").Text(), CSecureXML::ScrambleText(u"6083"));
    EXPECT_EQ(Select(admin, u"auto_login").Text(), QStringLiteral("0"));
    std::vector<XmlNode> functional, schedule, defaults;
    SelectNodesToVector(admin, u"privileges/functional[@privilege='1']", &functional);
    // 16777215 is 0xFFFFFF, 24 bits set for the hours of a day. The eight entries below are days 0
    // to 7.
    SelectNodesToVector(admin, u"privileges/ptz_schedule[@value='16777215']", &schedule);
    SelectNodesToVector(doc, u"/users/default", &defaults);
    EXPECT_EQ(functional.size(), 10u);
    EXPECT_EQ(schedule.size(), 8u);
    EXPECT_TRUE(defaults.empty());
    // The children come in their fixed order.
    std::vector<QString> names;
    for (const XmlNode& c : admin.ChildNodes())
        names.push_back(c.Name());
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("login"), QStringLiteral("password"),
                                           QStringLiteral("description"), QStringLiteral("auto_login"),
                                           QStringLiteral("privileges")}));

    CSecureXML store = Load();
    AccountId id = 0;
    ASSERT_EQ(store.GetAccountId(QStringLiteral("admin"), &id), 1);
    EXPECT_EQ(id, 0x7FCBB4ACu);
    EXPECT_TRUE(store.VerifyPassword(QStringLiteral("6083"), id));
    EXPECT_TRUE(apptest::HoldsAdministrator(AccountPath()));
}

TEST_F(AccountStore, DefaultAdministratorPasswordComesFromItsSetting)
{
    const QString key = QStringLiteral("Software\\Halden\\Ravel");
    const QString value = QStringLiteral("DefaultAdminPassword");
    EXPECT_EQ(DefaultAdminPassword(), QStringLiteral("6083"));
    ASSERT_TRUE(platform::WriteRegistryValue(key, value, QStringLiteral("Tr1cky")));
    ASSERT_TRUE(CreateDefaultAccountStore(AccountPath()));
    // The setting matters while the store is being made. Once it is removed, the password already
    // written keeps working and new defaults go back to the built-in one, as the checks below
    // show.
    platform::DeleteRegistryValue(key, value);

    CSecureXML store = Load();
    EXPECT_TRUE(store.VerifyPassword(QStringLiteral("Tr1cky"), Id(u"admin")));
    EXPECT_FALSE(store.VerifyPassword(QStringLiteral("6083"), Id(u"admin")));
    EXPECT_EQ(DefaultAdminPassword(), QStringLiteral("6083"));
}

TEST_F(AccountStore, HandEditsKeepOrBreakTheCheckValue)
{
    // One hand edit and whether the record survives it. The last member is the login the record
    // carries after the edit, which differs from operator in a single case.
    struct Case {
        const char* what;
        std::function<void(XmlNode&)> edit;
        bool valid;
        const char16_t* loginInFile = u"operator";
    };
    // The check value covers the login, the password and the privilege mask. Description,
    // automatic login and schedule lie outside it, so editing them keeps the record valid. The
    // info2 case changes just the last digit, from D to E.
    const Case cases[] = {
        {"description", [](XmlNode& r) { Select(r, u"description").SetText(QStringLiteral("day shift")); }, true},
        {"automatic login", [](XmlNode& r) { Select(r, u"auto_login").SetText(QStringLiteral("1")); }, true},
        {"a schedule value",
         [](XmlNode& r) { Select(r, u"privileges/ptz_schedule[@day='2']").SetAttribute(u"value", QStringLiteral("7")); },
         true},
        {"the login", [](XmlNode& r) { Select(r, u"login").SetText(QStringLiteral("operatos")); }, false,
         u"operatos"},
        {"the password",
         [](XmlNode& r) { Select(r, u"password").SetText(CSecureXML::ScrambleText(u"secreT")); }, false},
        {"a privilege",
         [](XmlNode& r) { Select(r, u"privileges/functional[@type='2']").SetAttribute(u"privilege", QStringLiteral("1")); },
         false},
        {"info1 in lowercase",
         [](XmlNode& r) { r.SetAttribute(u"info1", r.Attribute(u"info1").value_or(QString()).toLower()); }, false},
        {"info2", [](XmlNode& r) { r.SetAttribute(u"info2", QStringLiteral("106FF99E")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The accounts are written anew for each case, so that one edit does not carry over into
        // the next.
        WriteAccounts();
        EditFile([&](XmlDocument& doc) {
            XmlNode r = Record(doc, QStringLiteral("operator"));
            if (!r)  // the login edit looks the record up by its new name afterwards
                r = Record(doc, QStringLiteral("operatos"));
            ASSERT_TRUE(r);
            c.edit(r);
        });
        CSecureXML store = Load();
        AccountId id = 0;
        EXPECT_EQ(store.GetAccountId(QStringLiteral("operator"), &id), c.valid ? 1 : 0);
        // The renamed record is not found under its new login either: its info1 is still the hash
        // of operator.
        EXPECT_EQ(store.GetAccountId(QStringLiteral("operatos"), &id), 0);
        const std::vector<AccountId> ids = store.GetAccountIds();
        // admin and operator when the edit is harmless, admin alone when operator has become
        // invalid.
        EXPECT_EQ(ids.size(), c.valid ? 2u : 1u);
        AccountRecord record;
        // Filled beforehand so that the check further down can tell a cleared record from one that
        // was merely left alone.
        record.description = QStringLiteral("kept?");
        EXPECT_EQ(store.FindAccount(0, c.loginInFile, &record), c.valid ? 1 : 0);
        if (!c.valid) {
            // An invalid record is cleared, and is never the default nor re-signed.
            EXPECT_TRUE(record.login.isEmpty() && record.password.isEmpty() && record.description.isEmpty());
            EXPECT_EQ(store.SetDefault(Id(u"operator")), 0);
            // Setting privileges computes a new info2. Were it allowed on an invalid record, the
            // hand edit would come out with a matching check value.
            EXPECT_EQ(store.SetFunctionalPrivileges(Id(u"operator"), {{1, 1}}), 0);
            EXPECT_FALSE(store.VerifyPassword(QStringLiteral("secret"), Id(u"operator")));
        }
    }
}

TEST_F(AccountStore, OperatorCheckValueMatchesItsVector)
{
    WriteAccounts();
    XmlDocument doc;
    ASSERT_EQ(LoadXmlFile(AccountPath(), &doc), S_OK);
    XmlNode op = Record(doc, QStringLiteral("operator"));
    EXPECT_EQ(op.Attribute(u"info1").value_or(QString()), QStringLiteral("C40B37EF"));
    // The same value as the arithmetic test gives for the password secret and mask 5, so operator
    // starts with types 1 and 3 allowed. Later tests build on this.
    EXPECT_EQ(op.Attribute(u"info2").value_or(QString()), QStringLiteral("106FF99D"));
}

TEST_F(AccountStore, AdministratorRulesApplyToTheExactLoginOnly)
{
    WriteAccounts();
    // A hand edit that takes a privilege or PTZ hours from "admin" changes nothing.
    EditFile([](XmlDocument& doc) {
        XmlNode admin = Record(doc, QStringLiteral("admin"));
        // Taking type 4 away would lower the mask by 8, to 1015. For this login the types present
        // count as allowed, so the mask stays 1023 and the record stays valid.
        Select(admin, u"privileges/functional[@type='4']").SetAttribute(u"privilege", QStringLiteral("0"));
        Select(admin, u"privileges/ptz_schedule[@day='3']").SetAttribute(u"value", QStringLiteral("5"));
    });
    CSecureXML store = Load();
    FunctionalPrivilegeMap privileges;
    PtzScheduleMap schedule;
    ASSERT_EQ(store.GetFunctionalPrivileges(Id(u"admin"), &privileges), 1);
    ASSERT_EQ(store.GetPtzSchedule(Id(u"admin"), &schedule), 1);
    for (int t = 1; t <= 10; ++t)
        EXPECT_EQ(privileges[t], 1) << t;
    for (int d = 0; d <= 7; ++d)
        EXPECT_EQ(schedule[d], 0xFFFFFF) << d;

    // "Admin" is an ordinary account.
    AccountRecord other;
    // Logins are compared by case, and this one hashes to another identifier, so it is added
    // beside admin and gets none of its special treatment.
    other.login = QStringLiteral("Admin");
    other.password = QStringLiteral("x");
    // Eight of the 24 hour bits, for day 1 alone; the other days get no entry.
    other.ptzSchedule[1] = 0x00FF00;
    ASSERT_EQ(store.AddAccount(other), 1);
    privileges.clear();
    schedule.clear();
    ASSERT_EQ(store.GetFunctionalPrivileges(Id(u"Admin"), &privileges), 1);
    ASSERT_EQ(store.GetPtzSchedule(Id(u"Admin"), &schedule), 1);
    EXPECT_EQ(privileges[1], 0);
    EXPECT_EQ(schedule[1], 0x00FF00);
    EXPECT_EQ(schedule[2], 0xFFFFFF);  // a day without an element allows every hour
}

TEST_F(AccountStore, ScheduleAndPrivilegeElementsAreReadTolerantly)
{
    WriteAccounts();
    EditFile([](XmlDocument& doc) {
        XmlNode privileges = Select(Record(doc, QStringLiteral("operator")), u"privileges");
        // Day 9 lies beyond the usual 0 to 7 but is kept, day -1 is dropped, and day 0 is an
        // ordinary day.
        for (auto [day, value] : {std::pair{9, 77}, std::pair{-1, 5}, std::pair{0, 12}}) {
            XmlNode p = privileges.AppendElement(u"ptz_schedule");
            p.SetAttribute(u"day", QString::number(day));
            p.SetAttribute(u"value", QString::number(value));
        }
        XmlNode zero = privileges.AppendElement(u"functional");  // type 0: ignored
        zero.SetAttribute(u"type", QStringLiteral("0"));
        zero.SetAttribute(u"privilege", QStringLiteral("1"));
        privileges.AppendElement(u"functional").SetAttribute(u"privilege", QStringLiteral("1"));  // no type
    });
    CSecureXML store = Load();
    PtzScheduleMap schedule;
    ASSERT_EQ(store.GetPtzSchedule(Id(u"operator"), &schedule), 1);
    EXPECT_EQ(schedule[9], 77);
    // Looked up with count, because indexing the map would insert the day being asked about.
    EXPECT_EQ(schedule.count(-1), 0u);
    EXPECT_EQ(schedule[0], 12);
    EXPECT_EQ(schedule[5], 0xFFFFFF);

    // Day 9 is written back with the account.
    ASSERT_EQ(store.SetAutoLogin(Id(u"operator"), 1), 1);
    ASSERT_TRUE(store.Save(AccountPath()));
    CSecureXML again = Load();
    PtzScheduleMap reread;
    ASSERT_EQ(again.GetPtzSchedule(Id(u"operator"), &reread), 1);
    EXPECT_EQ(reread[9], 77);
    int flag = 0;
    EXPECT_EQ(again.GetAutoLogin(Id(u"operator"), &flag), 1);
    EXPECT_EQ(flag, 1);
}

TEST_F(AccountStore, AddListAndDeleteRoundTrip)
{
    WriteAccounts();
    CSecureXML store = Load();
    AccountRecord third;
    third.login = QStringLiteral("guard");
    third.password = QStringLiteral("pw");
    ASSERT_EQ(store.AddAccount(third), 1);
    ASSERT_TRUE(store.Save(AccountPath()));

    CSecureXML loaded = Load();
    // The identifiers come in the order of the records in the file, not sorted.
    EXPECT_EQ(loaded.GetAccountIds(), (std::vector<AccountId>{Id(u"admin"), Id(u"operator"), Id(u"guard")}));
    // The argument is an upper limit: 2 gives the first two, 0 gives none, and without it all
    // valid accounts are listed.
    EXPECT_EQ(loaded.GetAccountIds(2), (std::vector<AccountId>{Id(u"admin"), Id(u"operator")}));
    EXPECT_TRUE(loaded.GetAccountIds(0).empty());
    QString text;
    EXPECT_EQ(loaded.GetDescription(Id(u"operator"), &text), 1);
    EXPECT_EQ(text, QStringLiteral("night shift"));
    EXPECT_EQ(loaded.GetPassword(Id(u"guard"), &text), 1);
    EXPECT_EQ(text, QStringLiteral("pw"));
    // A failed lookup must clear the output, so that a caller never takes the text of an earlier
    // account for this one's.
    text = QStringLiteral("left over");
    EXPECT_EQ(loaded.GetPassword(Id(u"nobody"), &text), 0);
    EXPECT_TRUE(text.isEmpty());

    // Rewriting a record keeps its place; a changed login adds a second account.
    AccountRecord op;
    ASSERT_EQ(loaded.FindAccount(0, u"operator", &op), 1);
    op.description = QStringLiteral("changed");
    // The login is unchanged and so is the identifier, which makes this a replacement of the
    // existing record and not an addition.
    ASSERT_EQ(loaded.AddAccount(op), 1);
    // The identifier follows from the login, so renaming a record and adding it creates a new
    // account. The old one stays until it is deleted.
    op.login = QStringLiteral("operator2");
    ASSERT_EQ(loaded.AddAccount(op), 1);
    EXPECT_EQ(loaded.GetAccountIds(),
              (std::vector<AccountId>{Id(u"admin"), Id(u"operator"), Id(u"guard"), Id(u"operator2")}));

    const QString before = loaded.Document().Xml();
    // Deleting an account that is not there counts as success and leaves the document's text as it
    // was.
    EXPECT_EQ(loaded.DeleteAccount(Id(u"nobody")), 1);
    EXPECT_EQ(loaded.Document().Xml(), before);
    EXPECT_EQ(loaded.DeleteAccount(Id(u"operator")), 1);
    EXPECT_EQ(loaded.GetAccountIds(), (std::vector<AccountId>{Id(u"admin"), Id(u"guard"), Id(u"operator2")}));
}

TEST_F(AccountStore, DuplicateIdsAreAllDeletedAndTheFirstIsUsed)
{
    WriteAccounts();
    EditFile([](XmlDocument& doc) {
        XmlNode copy = Record(doc, QStringLiteral("operator"));
        XmlNode users = doc.DocumentElement();
        XmlDocument other;
        // Going through text gives a second, independent node with the same info1 and info2. The
        // description is not covered by the check value, so both records are valid and can still
        // be told apart.
        LoadXmlString(copy.Xml(), &other);
        XmlNode second = other.DocumentElement();
        Select(second, u"description").SetText(QStringLiteral("second"));
        users.AppendChild(second);
    });
    CSecureXML store = Load();
    QString description;
    ASSERT_EQ(store.GetDescription(Id(u"operator"), &description), 1);
    // The first record in document order answers for the identifier.
    EXPECT_EQ(description, QStringLiteral("night shift"));
    // One call has to remove both. If it took the first alone, the second would come to light and
    // the account would still exist.
    EXPECT_EQ(store.DeleteAccount(Id(u"operator")), 1);
    std::vector<XmlNode> left;
    SelectNodesToVector(store.Document(), u"/users/auth_data", &left);
    EXPECT_EQ(left.size(), 1u);
}

TEST_F(AccountStore, DefaultAccountRules)
{
    WriteAccounts();
    CSecureXML store = Load();
    // A marker value: without a default element the call returns 0 and must leave the output
    // alone.
    AccountId id = 42;
    EXPECT_EQ(store.GetDefault(&id), 0);
    EXPECT_EQ(id, 42u);
    EXPECT_EQ(store.SetDefault(Id(u"nobody")), 0);
    ASSERT_EQ(store.SetDefault(Id(u"admin")), 1);
    // The second choice replaces the first, so there is one default element afterwards and not
    // two.
    ASSERT_EQ(store.SetDefault(Id(u"operator")), 1);
    std::vector<XmlNode> defaults;
    SelectNodesToVector(store.Document(), u"/users/default", &defaults);
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0].Text(), QStringLiteral("C40B37EF"));
    // The default is the last element of the root.
    XmlNode last = store.Document().DocumentElement().LastChild();
    // Text nodes, such as the white space of an indented file, may follow the last element and are
    // skipped.
    while (last && !last.IsElement())
        last = last.PreviousSibling();
    EXPECT_EQ(last, defaults[0]);
    ASSERT_EQ(store.GetDefault(&id), 1);
    EXPECT_EQ(id, Id(u"operator"));

    // An empty text reads as 0; lowercase letters read as 0.
    defaults[0].SetText(QString());
    EXPECT_EQ(store.GetDefault(&id), 1);
    EXPECT_EQ(id, 0u);
    defaults[0].SetText(QStringLiteral("c40b37ef"));
    EXPECT_EQ(store.GetDefault(&id), 1);
    // Read with the lowest digit first, c40b37ef leaves 4 at 16, 3 at 65536 and 7 at 1048576,
    // which is 0x730040. No account has this identifier: GetDefault reports what the element says
    // and does not look the account up.
    EXPECT_EQ(id, 0x730040u);
}

TEST_F(AccountStore, SettingPrivilegesResignsAndSettingTheScheduleKeepsTheRecordValid)
{
    WriteAccounts();
    CSecureXML store = Load();
    // The map replaces the privileges as a whole. Type 3 was allowed before and is not named here,
    // so it must read as 0 after the reload.
    ASSERT_EQ(store.SetFunctionalPrivileges(Id(u"operator"), {{1, 0}, {2, 1}, {5, 1}}), 1);
    ASSERT_EQ(store.SetPtzSchedule(Id(u"operator"), {{0, 0x0000FF}, {6, 0}}), 1);
    EXPECT_EQ(store.SetFunctionalPrivileges(Id(u"nobody"), {{1, 1}}), 0);
    EXPECT_EQ(store.SetPtzSchedule(Id(u"nobody"), {{1, 1}}), 0);
    ASSERT_TRUE(store.Save(AccountPath()));

    // Reading from the file again shows that info2 was computed anew: with the old value the
    // record would be invalid and the calls below would return 0.
    CSecureXML loaded = Load();
    // The getter writes its entries into the map without clearing it first, so a caller who reuses
    // a map has to clear it.
    FunctionalPrivilegeMap privileges{{42, 7}};
    ASSERT_EQ(loaded.GetFunctionalPrivileges(Id(u"operator"), &privileges), 1);
    EXPECT_EQ(privileges[1], 0);
    EXPECT_EQ(privileges[2], 1);
    EXPECT_EQ(privileges[3], 0);
    EXPECT_EQ(privileges[5], 1);
    EXPECT_EQ(privileges[42], 7);  // entries the account does not have stay
    PtzScheduleMap schedule;
    ASSERT_EQ(loaded.GetPtzSchedule(Id(u"operator"), &schedule), 1);
    EXPECT_EQ(schedule[0], 0xFF);
    EXPECT_EQ(schedule[6], 0);
    // Day 3 was not given to SetPtzSchedule and has the full 24 hours.
    EXPECT_EQ(schedule[3], 0xFFFFFF);
    // The functional entries still come before the schedule entries.
    XmlNode privilegesNode = Select(Record(loaded.Document(), QStringLiteral("operator")), u"privileges");
    // Turns true at the first schedule entry; from then on a functional entry fails the test.
    bool seenSchedule = false;
    for (const XmlNode& c : privilegesNode.ChildNodes()) {
        if (c.Name() == QStringLiteral("ptz_schedule"))
            seenSchedule = true;
        else
            EXPECT_FALSE(seenSchedule) << "functional after ptz_schedule";
    }
}

TEST_F(AccountStore, AddingToAnEmptyOrUnparsableDocumentCreatesTheRoot)
{
    for (const QByteArray& content : {QByteArray(), QByteArray("<users><broken")}) {
        apptest::WriteBytes(AccountPath(), content);
        CSecureXML store;
        store.CreateDocument();
        // A failed load leaves a store that is empty but can still be used, so the account added
        // next has to bring the root element with it.
        EXPECT_FALSE(store.LoadFile(AccountPath()));
        EXPECT_TRUE(store.GetAccountIds().empty());
        AccountRecord r;
        r.login = QStringLiteral("first");
        ASSERT_EQ(store.AddAccount(r), 1);
        EXPECT_EQ(store.Document().DocumentElement().Name(), QStringLiteral("users"));
        EXPECT_EQ(store.GetAccountIds(), std::vector<AccountId>{Id(u"first")});
    }
}

TEST_F(AccountStore, RecordsThatCannotBeKeptAreRefused)
{
    WriteAccounts();
    CSecureXML store = Load();
    // Compared after all the refusals, so that a refused record leaves no half-written element
    // behind.
    const QString before = store.Document().Xml();
    struct Case {
        const char* what;
        QString login;
        QString password;
        QString description;
    };
    // The length cases are one character past what is kept: 254 for login and description, 199 for
    // the password. U+0301 keeps its low byte 01 when scrambled, and once its high byte becomes 0
    // the result is a control character that XML 1.0 cannot hold.
    const Case cases[] = {
        {"login too long", QString(255, QChar('l')), QStringLiteral("p"), QString()},
        {"password too long", QStringLiteral("longpw"), QString(200, QChar('p')), QString()},
        {"description too long", QStringLiteral("longdesc"), QStringLiteral("p"), QString(255, QChar('d'))},
        {"password unit that scrambles to a control character", QStringLiteral("mark"), QString(QChar(0x0301)),
         QString()},
        {"login with a line break", QStringLiteral("two\nlines"), QStringLiteral("p"), QString()},
        {"blank login", QStringLiteral("   "), QStringLiteral("p"), QString()},
    };
    for (const Case& c : cases) {
        AccountRecord r;
        r.login = c.login;
        r.password = c.password;
        r.description = c.description;
        EXPECT_EQ(store.AddAccount(r), 0) << c.what;
    }
    EXPECT_EQ(store.Document().Xml(), before);

    // The longest texts that are kept.
    AccountRecord longest;
    longest.login = QString(254, QChar('l'));
    longest.password = QString(199, QChar('p'));
    longest.description = QString(254, QChar('d'));
    ASSERT_EQ(store.AddAccount(longest), 1);
    AccountId id = 0;
    ASSERT_EQ(store.GetAccountId(longest.login, &id), 1);
    EXPECT_TRUE(store.VerifyPassword(longest.password, id));
}

// Every character of the Basic Multilingual Plane, at each position of the
// scrambling table, is kept by the account file, except the few the table
// must give up (see AccountStore.cpp), which are refused; so are supplementary
// characters as surrogate pairs.
TEST_F(AccountStore, EveryCharacterAtEveryTablePositionIsStorableOrRefused)
{
    // A high byte changed by 03 takes U+0300 to U+031F down to the control characters, and U+FCFE
    // and U+FCFF up to U+FFFE and U+FFFF. XML 1.0 excludes these last two and most of the control
    // characters.
    auto refused = [](char16_t c) { return (c >= 0x0300 && c <= 0x031F) || c == 0xFCFE || c == 0xFCFF; };
    CSecureXML store;
    store.CreateDocument();
    AccountRecord r;
    r.login = QStringLiteral("u");

    // Passwords of the storable characters in chunks; shifting each chunk by 0, 1
    // and 2 puts every character at every table position (a unit at index i
    // takes entry 2i mod 6).
    std::vector<char16_t> storable;
    // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and never end the
    // loop.
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
        // A surrogate on its own is no character; pairs are tried separately further down.
        if (!QChar::isSurrogate(c) && !refused(static_cast<char16_t>(c)))
            storable.push_back(static_cast<char16_t>(c));
    }
    // Two places are kept free for the leading x characters of the shift, so the longest password
    // still meets the limit.
    constexpr std::size_t kChunk = CSecureXML::kMaxPasswordLength - 2;
    int failures = 0;
    for (int shift = 0; shift < 3; ++shift) {
        // After five failures no more chunks are tried, at this shift or the next, so that a
        // broken table does not flood the output.
        for (std::size_t at = 0; at < storable.size() && failures < 5; at += kChunk) {
            // The last chunk is usually shorter than the others.
            const std::size_t n = std::min(kChunk, storable.size() - at);
            r.password = QString(shift, QChar('x')) +
                         QString::fromUtf16(storable.data() + at, static_cast<qsizetype>(n));
            AccountId id = 0;
            // AddAccount reloads the document from its own text: the password comes back from XML.
            if (store.AddAccount(r) != 1 || store.GetAccountId(r.login, &id) != 1 ||
                !store.VerifyPassword(r.password, id)) {
                ADD_FAILURE() << "chunk from U+" << std::hex << static_cast<unsigned>(storable[at]) << " shifted by " << shift;
                ++failures;
            }
        }
    }
    // The first and the last supplementary character are included as the ends of the range.
    for (char32_t c : {U'\U00010000', U'\U0001F600', U'\U00020000', U'\U0010FFFF'}) {
        for (int shift = 0; shift < 3; ++shift) {
            // The character takes two UTF-16 units, so its halves get different table entries, and
            // the shift moves them through the table. The y gives the pair a neighbour behind it
            // as well.
            r.password = QString(shift, QChar('x')) + QString::fromUcs4(&c, 1) + QStringLiteral("y");
            AccountId id = 0;
            EXPECT_EQ(store.AddAccount(r), 1) << std::hex << static_cast<std::uint32_t>(c);
            ASSERT_EQ(store.GetAccountId(r.login, &id), 1);
            EXPECT_TRUE(store.VerifyPassword(r.password, id)) << std::hex << static_cast<std::uint32_t>(c);
        }
    }
    // The passwords that were described as problems: CJK and Hangul texts.
    for (const QString& password : {QStringLiteral("阿里"), QStringLiteral("a舍"), QStringLiteral("ab비")}) {
        r.password = password;
        ASSERT_EQ(store.AddAccount(r), 1) << password.toStdString();
        // This goes through the saved file and a new store, one step further than the reload
        // inside AddAccount.
        ASSERT_TRUE(store.Save(AccountPath()));
        CSecureXML reread = Load();
        AccountId id = 0;
        ASSERT_EQ(reread.GetAccountId(r.login, &id), 1);
        EXPECT_TRUE(reread.VerifyPassword(password, id)) << password.toStdString();
    }

    // The characters that cannot be kept are refused at every position, and
    // a password of characters that become spaces only is refused too.
    const QString before = store.Document().Xml();
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
        if (!refused(static_cast<char16_t>(c)))
            continue;
        for (int shift = 0; shift < 3; ++shift) {
            // The character stands last, behind 0, 1 or 2 x characters. With 32 + 2 refused
            // characters this makes 34 * 3 = 102 passwords.
            r.password = QString(shift, QChar('x')) + QChar(static_cast<char16_t>(c));
            EXPECT_EQ(store.AddAccount(r), 0) << std::hex << c;
        }
    }
    // U+0320 is storable among other characters, as the chunks above show. Three of them alone
    // scramble to nothing but spaces, and such a text is refused like the blank login.
    r.password = QString(3, QChar(0x0320));
    EXPECT_EQ(store.AddAccount(r), 0);
    EXPECT_EQ(store.Document().Xml(), before);
}

TEST_F(AccountStore, AnAccountIdOfAnotherValidLoginIsNeverOverwritten)
{
    // Two logins whose identifiers collide.
    const QString first = QStringLiteral("userjfgzkrduc");
    const QString second = QStringLiteral("uservpzwnughc");
    // The collision must be real, or the refusal below would prove nothing; this guards the test
    // against a change of the hash.
    ASSERT_EQ(CSecureXML::HashText(first), CSecureXML::HashText(second));
    CSecureXML store;
    store.CreateDocument();
    AccountRecord a;
    a.login = first;
    a.password = QStringLiteral("one");
    ASSERT_EQ(store.AddAccount(a), 1);
    AccountRecord b;
    b.login = second;
    b.password = QStringLiteral("two");
    // An equal identifier normally means that the same account is rewritten. Here the logins
    // differ, so accepting the record would wipe out the first account.
    EXPECT_EQ(store.AddAccount(b), 0);
    AccountId id = 0;
    // The refusal has to leave the first account with its own password.
    ASSERT_EQ(store.GetAccountId(first, &id), 1);
    EXPECT_TRUE(store.VerifyPassword(QStringLiteral("one"), id));
}

TEST_F(AccountStore, VerifyPasswordIsExact)
{
    WriteAccounts();
    CSecureXML store = Load();
    EXPECT_TRUE(store.VerifyPassword(QStringLiteral("secret"), Id(u"operator")));
    EXPECT_FALSE(store.VerifyPassword(QStringLiteral("Secret"), Id(u"operator")));
    // A trailing space counts as part of the password; nothing is trimmed before the comparison.
    EXPECT_FALSE(store.VerifyPassword(QStringLiteral("secret "), Id(u"operator")));
    EXPECT_FALSE(store.VerifyPassword(QString(), Id(u"operator")));
    EXPECT_FALSE(store.VerifyPassword(QStringLiteral("secret"), Id(u"nobody")));
    AccountId id = 0;
    // Logins are exact as well: ADMIN is not found although admin exists.
    EXPECT_EQ(store.GetAccountId(QStringLiteral("ADMIN"), &id), 0);
    EXPECT_EQ(store.GetAccountId(QString(), &id), 0);
    EXPECT_EQ(store.GetAccountId(QStringLiteral(""), &id), 0);
}

TEST_F(AccountStore, LoadingAMissingFileLeavesAnEmptyPrivateFile)
{
    // The folder is made here, and LoadFile has to create just the file in it.
    QDir().mkpath(DataFolder());
    CSecureXML store;
    store.CreateDocument();
    // The call reports failure and still creates the file. An empty account file can therefore be
    // left by an earlier load, and the start has to cope with one.
    EXPECT_FALSE(store.LoadFile(AccountPath()));
    EXPECT_TRUE(QFileInfo::exists(AccountPath()));
    EXPECT_EQ(QFileInfo(AccountPath()).size(), 0);
    EXPECT_EQ(apptest::FileMode(AccountPath()), 0600);
    EXPECT_FALSE(apptest::HoldsAdministrator(AccountPath()));
}

TEST_F(AccountStore, SaveReportsAFileThatCannotBeWritten)
{
    WriteAccounts();
    CSecureXML store = Load();
    // A folder that cannot exist: its parent is a file.
    apptest::WriteBytes(Profile() + QStringLiteral("/plainfile"), "x");
    // The path leads through a plain file, so neither folder nor file can be made there, whatever
    // rights the test runs with.
    EXPECT_FALSE(store.Save(Profile() + QStringLiteral("/plainfile/accbook.ssu")));
    EXPECT_FALSE(store.Save(QString()));
    // The failed saves leave the store intact, so it can still be written to a proper place.
    EXPECT_TRUE(store.Save(AccountPath()));
}

// The opening of the account file at the start: what does not parse, holds
// no valid administrator, is empty or is not a file is kept aside as
// "<name>.bad"; its backup comes back when that holds a valid administrator,
// else the administrator alone takes its place. A file that cannot be read is
// left as it is, its backup too, and no file takes its place.
TEST_F(AccountStore, TheStartKeepsADamagedFileAsideAndRestoresItsBackup)
{
    // The outcomes of an opening: the first and the last leave the account file alone, and the
    // last also writes its content to the backup; in between, the file is replaced or left unread.
    enum class Expect { Untouched, Restored, MadeAnew, LeftUnread, BackupRefreshed };
    // prepare brings the account file into its state after the folder has been emptied and the
    // backup, if wanted, is in place.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool withBackup;
        Expect expect;
    };
    const QByteArray garbage("<users><auth_data info1=\"x\"");
    const QString backup = DataFolder() + QStringLiteral("Backup/accbook.ssu");
    // The new password is scrambled properly but info2 is left as it was, so the file parses and
    // yet holds no valid administrator.
    const auto adminChangedByHand = [this] {
        WriteAccounts();
        EditFile([](XmlDocument& doc) {
            Select(Record(doc, QStringLiteral("admin")), u"password").SetText(CSecureXML::ScrambleText(u"0000"));
        });
    };
    // Held outside the loop and filled for the unreadable case alone; resetting it makes the file
    // readable again for the checks.
    std::optional<testsupport::UnreadableFiles> unreadable;
    const Case cases[] = {
        {"missing", [] {}, false, Expect::MadeAnew},
        {"missing, with a backup", [] {}, true, Expect::Restored},
        {"valid", [this] { WriteAccounts(); }, true, Expect::Untouched},
        // The program ended between the file's save and its backup's.
        {"valid, its backup one save behind",
         [this] {
             WriteAccounts();
             EditFile([](XmlDocument& doc) {
                 Select(Record(doc, QStringLiteral("operator")), u"description").SetText(QStringLiteral("day shift"));
             });
         },
         true, Expect::BackupRefreshed},
        {"valid, without a backup", [this] { WriteAccounts(); }, false, Expect::BackupRefreshed},
        {"unparsable, with a backup", [&] { apptest::WriteBytes(AccountPath(), garbage); }, true, Expect::Restored},
        {"unparsable", [&] { apptest::WriteBytes(AccountPath(), garbage); }, false, Expect::MadeAnew},
        {"administrator changed by hand, with a backup", adminChangedByHand, true, Expect::Restored},
        {"administrator changed by hand", adminChangedByHand, false, Expect::MadeAnew},
        {"empty, with a backup", [this] { apptest::WriteBytes(AccountPath(), QByteArray()); }, true,
         Expect::Restored},
        {"a FIFO, with a backup",
         [this] { ASSERT_TRUE(testsupport::MakeOddEntry(AccountPath(), testsupport::OddKind::Fifo)); }, true,
         Expect::Restored},
        {"a folder", [this] { ASSERT_TRUE(testsupport::MakeOddEntry(AccountPath(), testsupport::OddKind::Folder)); },
         false, Expect::MadeAnew},
        {"unreadable, with a backup", [this] { WriteAccounts(); }, true, Expect::LeftUnread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from an empty folder, since a .bad file or backup of the case before would change
        // both the outcome and the checks.
        QDir(DataFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(DataFolder() + QStringLiteral("Backup")));
        if (c.withBackup) {
            // The operator's accounts, with one of their own.
            WriteAccounts();
            // Moved and not copied: the account file is missing again afterwards, until prepare
            // puts something there.
            ASSERT_TRUE(QFile::rename(AccountPath(), backup));
        }
        c.prepare();
        const QByteArray backupBefore = apptest::ReadBytes(backup);
        // Reading is limited to regular files, because opening a FIFO to read would wait for a
        // writer and a folder has no bytes to compare.
        const bool wasFile = QFileInfo(AccountPath()).isFile();
        const QByteArray before = wasFile ? apptest::ReadBytes(AccountPath()) : QByteArray();
        if (c.expect == Expect::LeftUnread) {
            // Comes after the bytes were noted above, which could not be read any more from here
            // on.
            unreadable.emplace();
            ASSERT_TRUE(unreadable->Make(AccountPath()));
        }

        const AccountFileOpening opening = OpenAccountFile(AccountPath());
        const QString notice = AccountFileNotice(opening);
        // The notice is already built at this point, and the file has to be readable again for the
        // comparisons below.
        unreadable.reset();
        const QString bad = AccountPath() + QStringLiteral(".bad");
        if (c.expect == Expect::BackupRefreshed)
            EXPECT_EQ(apptest::ReadBytes(backup), before) << "the backup follows the file";
        else
            EXPECT_EQ(apptest::ReadBytes(backup), backupBefore) << "the backup stays as it was";
        switch (c.expect) {
        case Expect::BackupRefreshed:
            EXPECT_TRUE(opening.usable);
            EXPECT_EQ(apptest::ReadBytes(AccountPath()), before);
            EXPECT_EQ(notice, QString());
            break;
        case Expect::Untouched:
            EXPECT_TRUE(opening.usable);
            EXPECT_EQ(apptest::ReadBytes(AccountPath()), before);
            EXPECT_EQ(notice, QString());
            break;
        case Expect::Restored:
            EXPECT_TRUE(opening.usable);
            EXPECT_EQ(apptest::ReadBytes(AccountPath()), backupBefore);
            {
                // Finding operator tells the restored accounts from a file made anew, which would
                // hold the administrator alone.
                AccountId id = 0;
                EXPECT_EQ(Load().GetAccountId(QStringLiteral("operator"), &id), 1) << "the backup's accounts";
            }
            // A FIFO does not count as a file here, so the .bad entry is what shows that something
            // was there and was set aside.
            if (wasFile || QFileInfo(bad).exists())
                EXPECT_TRUE(notice.contains(QStringLiteral("It was kept as %1 and its backup copy of ")
                                                .arg(QDir::toNativeSeparators(bad))))
                    << notice.toStdString();
            else
                EXPECT_TRUE(notice.contains(QStringLiteral("was missing. Its backup copy of "))) << notice.toStdString();
            break;
        case Expect::MadeAnew:
            EXPECT_TRUE(opening.usable);
            EXPECT_TRUE(opening.madeAnew);
            EXPECT_TRUE(apptest::HoldsAdministrator(AccountPath()));
            // exists() follows links, so a link without a target would look absent; isSymLink()
            // finds that one too.
            if (QFileInfo::exists(bad) || QFileInfo(bad).isSymLink()) {
                EXPECT_TRUE(notice.contains(QStringLiteral("replaced"))) << notice.toStdString();
                EXPECT_TRUE(notice.contains(QDir::toNativeSeparators(bad))) << "the kept copy is named";
            } else {
                // With neither a file nor a backup this is an ordinary first start, and the user
                // is told nothing.
                EXPECT_EQ(notice, QString()) << "nothing was there";
            }
            break;
        case Expect::LeftUnread:
            EXPECT_FALSE(opening.usable);
            EXPECT_EQ(apptest::ReadBytes(AccountPath()), before);
            // An unreadable file may still be good, so it is not moved aside and nothing takes its
            // place.
            EXPECT_FALSE(QFileInfo::exists(bad));
            EXPECT_TRUE(notice.contains(QStringLiteral("cannot be read (%1)").arg(testsupport::UnreadableFiles::Cause())))
                << notice.toStdString();
            break;
        }
        // What remains are Restored and MadeAnew: a regular file that was replaced must be found
        // under the .bad name byte for byte.
        if (wasFile && c.expect != Expect::Untouched && c.expect != Expect::LeftUnread &&
            c.expect != Expect::BackupRefreshed) {
            EXPECT_EQ(apptest::ReadBytes(bad), before) << "what was there is kept as it was";
        }
    }
}

TEST(AccountNames, PrivilegeNamesFollowTheLanguage)
{
    ASSERT_EQ(PrivilegeNames().size(), 10u);
    // Types are counted from 1, so the ten names go with types 1 to 10.
    EXPECT_EQ(PrivilegeDisplayName(1), QStringLiteral("Setup"));
    EXPECT_EQ(PrivilegeDisplayName(8), QStringLiteral("Connection and streaming control"));
    EXPECT_EQ(PrivilegeDisplayName(10), QStringLiteral("view control"));
    // A type past the last one gives an empty name and no error.
    EXPECT_TRUE(PrivilegeDisplayName(11).isEmpty());
}

}  // namespace
