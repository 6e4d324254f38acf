/*
 * Checks how recorders get a 64-bit UID and how a list of them is built, searched, exported and
 * rebuilt. The UID is a CRC over the address and port text, so the same pair gives the same UID
 * and a changed address gives a new one. The tests make camera records with one helper and pass
 * them to the list, which writes the computed UIDs back into them as signed decimal text. That
 * text is also an input: the first build reads it when deciding whether a record is the current
 * recorder.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <memory>

using namespace Qt::StringLiterals;

#include "app/NvrList.h"
#include "common/XmlHelpers.h"

namespace {

std::unique_ptr<CCameraInfo> Recorder(const QString& name, const QString& address, const QString& port,
                                      const QString& uidText = QString(), int connectState = 0)
{
    auto r = std::make_unique<CCameraInfo>(u"", name, address, port, u"", 0, u"", u"admin", u"6083");
    // Without a UID text the record stays as one that never had an id stored, which the
    // current-recorder cases rely on.
    if (!uidText.isEmpty())
        r->SetRecorderUidText(uidText);
    r->SetConnectState(connectState);
    return r;
}

}  // namespace

TEST(NvrUid, CrcAndUidValues)
{
    // This is the published check value of CRC-64/WE, so a changed polynomial, start value or
    // final XOR shows up here first.
    EXPECT_EQ(Crc64We("123456789", 9), 0x62EC59E3F1A4F00AULL);
    // For empty input the all-ones start value and the all-ones final XOR cancel out, which leaves
    // 0.
    EXPECT_EQ(Crc64We("", 0), 0ULL);
    // "abc" as UTF-16LE bytes.
    const char abc[] = {'a', 0, 'b', 0, 'c', 0};
    EXPECT_EQ(Crc64We(abc, sizeof abc), 0xFC99A9AE7DFA5BFCULL);
    // The text form reads the 64 bits as a signed number: 18201765935897533436 - 2^64 =
    // -244978137812018180. Parsing must undo exactly this, because records keep the UID in that
    // form.
    EXPECT_EQ(NvrUidText(0xFC99A9AE7DFA5BFCULL), QStringLiteral("-244978137812018180"));
    EXPECT_EQ(ParseNvrUidText(QStringLiteral("-244978137812018180")), 0xFC99A9AE7DFA5BFCULL);
    EXPECT_EQ(QString::number(0xFC99A9AE7DFA5BFCULL), QStringLiteral("18201765935897533436"));

    // The UID is the CRC of "address:port" in UTF-16LE.
    const QString text = QStringLiteral("10.0.0.1:2220");
    QByteArray bytes;
    for (QChar c : text) {
        // Low byte first, then high byte, so the expected bytes do not depend on the byte order of
        // the machine running the test.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    EXPECT_EQ(ComputeNvrUid(QStringLiteral("10.0.0.1"), 2220), Crc64We(bytes.constData(), bytes.size()));
    // Only the port changes: another UID; the address is taken exactly.
    EXPECT_NE(ComputeNvrUid(QStringLiteral("10.0.0.1"), 2220), ComputeNvrUid(QStringLiteral("10.0.0.1"), 2221));
    EXPECT_NE(ComputeNvrUid(QStringLiteral("host"), 1), ComputeNvrUid(QStringLiteral("HOST"), 1));
    // The address is hashed as text, not as a parsed IP, so a leading zero or a change of case
    // makes another UID.
    EXPECT_NE(ComputeNvrUid(QStringLiteral("10.0.0.1"), 1), ComputeNvrUid(QStringLiteral("010.0.0.1"), 1));
    // Texts that are not numbers.
    for (const char* bad : {"", "12a", " 1", "99999999999999999999"})
        EXPECT_FALSE(ParseNvrUidText(QString::fromLatin1(bad))) << bad;
}

TEST(NvrUid, ObjectCopiesItsTextsAndComputesTheUid)
{
    auto* nvr = new CNvrs(5, 7, QStringLiteral("Hall"), QStringLiteral("127.0.0.1"), 2220, QString(),
                          QStringLiteral("pw"));
    EXPECT_EQ(nvr->Uid(), ComputeNvrUid(QStringLiteral("127.0.0.1"), 2220));  // the given UID is replaced
    EXPECT_TRUE(nvr->Login().isNull());
    EXPECT_EQ(nvr->AddressText(), QStringLiteral("127.0.0.1:2220"));
    // The object starts with one reference: AddRef makes two, and the two releases then report 1
    // and 0. Nothing may use the pointer after the second release.
    nvr->AddRef();
    EXPECT_EQ(nvr->Release(), 1u);
    EXPECT_EQ(nvr->Release(), 0u);
}

TEST(NvrList, OneEntryPerAddressAndPortAndLookups)
{
    CameraList records;
    records.push_back(Recorder(u"A"_s, u"10.0.0.1"_s, u"2220"_s));
    records.push_back(Recorder(u"A again"_s, u"10.0.0.1"_s, u"2220"_s));
    records.push_back(Recorder(u"B"_s, u"10.0.0.2"_s, u"2220"_s));
    records.push_back(Recorder(u"C"_s, u"10.0.0.1"_s, u"2221"_s));
    CNvrList list;
    // No address is given to match, so there is no current recorder, but the list is still filled.
    EXPECT_FALSE(list.BuildAtCreation(records, QString(), 0));
    // Four records give three entries: the second repeats the first one's address and port and is
    // skipped although its name differs. The same address with port 2221 counts as another
    // recorder.
    ASSERT_EQ(list.Count(), 3u);
    // Each new UID was written into its record; the skipped one keeps none.
    EXPECT_EQ(records[0]->GetRecorderUidText(), NvrUidText(list.Uids()[0]));
    EXPECT_TRUE(records[1]->GetRecorderUidText().isEmpty());

    struct Case {
        int code;
        const char* name;
    };
    // Codes from 100 up mean position code - 100, so 102 is the third entry and 103 lies past the
    // end. The codes below 100, negative ones included, select the first entry.
    for (const Case c : {Case{0, "A"}, Case{99, "A"}, Case{100, "A"}, Case{101, "B"}, Case{102, "C"},
                         Case{103, nullptr}, Case{-5, "A"}}) {
        std::uint64_t uid = 0;
        CNvrs* nvr = list.GetNvrByIndex(c.code, &uid);
        if (!c.name) {
            EXPECT_EQ(nvr, nullptr) << c.code;
            continue;
        }
        ASSERT_NE(nvr, nullptr) << c.code;
        EXPECT_EQ(nvr->Name(), QString::fromLatin1(c.name)) << c.code;
        EXPECT_EQ(uid, nvr->Uid());
        EXPECT_EQ(list.FindNvrByUid(uid), nvr);
    }
    EXPECT_EQ(list.FindNvrByUid(12345), nullptr);
    CNvrList empty;
    EXPECT_EQ(empty.GetNvrByIndex(100, nullptr), nullptr);
}

TEST(NvrList, CurrentRecorderNeedsAddressPortAndAStoredId)
{
    struct Case {
        const char* what;
        QString idText;
        QString port;
        bool current;
    };
    // A record is current only if address and port match and its stored text is a usable id. "-1"
    // does parse, but to all 64 bits set, which counts as no id.
    const Case cases[] = {
        {"stored id, same address and port", u"17"_s, u"2220"_s, true},
        {"no stored id", QString(), u"2220"_s, false},
        {"stored id not a number", u"x1"_s, u"2220"_s, false},
        {"stored id all ones", u"-1"_s, u"2220"_s, false},
        {"another port", u"17"_s, u"2221"_s, false},
    };
    for (const Case& c : cases) {
        CameraList records;
        records.push_back(Recorder(u"Other"_s, u"10.9.9.9"_s, u"2220"_s, u"5"_s));
        records.push_back(Recorder(u"Mine"_s, u"127.0.0.1"_s, c.port, c.idText));
        CNvrList list;
        const std::optional<std::uint64_t> current = list.BuildAtCreation(records, u"127.0.0.1"_s, 2220);
        EXPECT_EQ(current.has_value(), c.current) << c.what;
        if (current) {
            // The stored 17 only qualifies the record; the value returned is the newly computed
            // UID.
            EXPECT_EQ(*current, ComputeNvrUid(u"127.0.0.1"_s, 2220)) << c.what;
        }
    }
}

TEST(NvrList, DocumentListsEveryRecorderWithItsTextsEscaped)
{
    CameraList records;
    records.push_back(Recorder(u"Hall \"<&>"_s, u"10.0.0.1"_s, u"2220"_s));
    records.push_back(Recorder(u"Gate"_s, u"10.0.0.2"_s, u"80"_s));
    CNvrList list;
    list.BuildAtCreation(records, QString(), 0);
    const QString xml = list.BuildNvrsListXML();
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\"?>"))) << xml.toStdString();
    // The expected text stops after the ampersand, so the test does not fix how the closing angle
    // bracket is written.
    EXPECT_TRUE(xml.contains(QStringLiteral("Hall &quot;&lt;&amp;"))) << xml.toStdString();
    XmlDocument doc;
    ASSERT_EQ(LoadXmlString(xml, &doc), S_OK);
    std::vector<XmlNode> nodes;
    SelectNodesToVector(doc, u"/nvrslist/nvr", &nodes);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].Attribute(u"Name"), u"Hall \"<&>"_s);
    // The document gives the UID as an unsigned decimal, unlike the signed text kept in the
    // records.
    EXPECT_EQ(nodes[0].Attribute(u"UID"), QString::number(ComputeNvrUid(u"10.0.0.1"_s, 2220)));
    EXPECT_EQ(nodes[1].Attribute(u"IP"), u"10.0.0.2"_s);
    EXPECT_EQ(nodes[1].Attribute(u"Port"), u"80"_s);
    EXPECT_EQ(nodes[1].Attribute(u"Login"), u"admin"_s);
    EXPECT_EQ(nodes[1].Attribute(u"Password"), u"6083"_s);
    // Attribute order as the controls read it.
    EXPECT_TRUE(nodes[1].Xml().startsWith(QStringLiteral("<nvr UID=")));
    EXPECT_LT(nodes[1].Xml().indexOf(u"Name="_s), nodes[1].Xml().indexOf(u"IP="_s));

    // The text for the log is the same list without the passwords.
    const QString logged = list.BuildNvrsListLogText();
    EXPECT_FALSE(logged.contains(u"6083"_s)) << logged.toStdString();
    EXPECT_FALSE(logged.contains(u"Password"_s)) << logged.toStdString();
    QString expected = xml;
    // The pattern can stop at the next quote because quotes inside a value are escaped. It takes
    // the leading space too, so the rest must match the log text character for character.
    expected.remove(QRegularExpression(u" Password=\"[^\"]*\""_s));
    EXPECT_EQ(logged, expected);

    CNvrList empty;
    XmlDocument none;
    // An empty list still gives a well-formed document with a childless root.
    ASSERT_EQ(LoadXmlString(empty.BuildNvrsListXML(), &none), S_OK);
    EXPECT_EQ(none.DocumentElement().Name(), u"nvrslist"_s);
    EXPECT_EQ(none.DocumentElement().ChildCount(), 0);
}

TEST(NvrList, RebuildRewritesIdsAndFindsTheConnectedRecorder)
{
    CameraList records;
    records.push_back(Recorder(u"A"_s, u"10.0.0.1"_s, u"2220"_s));
    records.push_back(Recorder(u"B"_s, u"10.0.0.2"_s, u"2220"_s));
    CNvrList list;
    list.BuildAtCreation(records, QString(), 0);
    // Saved before the rebuild, which overwrites the text in the record.
    const QString oldId = records[1]->GetRecorderUidText();

    // The registration changed B's address and B is the connected one.
    records[1]->SetAddress(u"10.0.0.3");
    records[1]->SetConnectState(1);
    // Unlike the first build, this takes no address: the current recorder is found by its connect
    // state.
    const std::optional<std::uint64_t> current = list.Rebuild(records);
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, ComputeNvrUid(u"10.0.0.3"_s, 2220));
    EXPECT_NE(records[1]->GetRecorderUidText(), oldId);
    EXPECT_EQ(records[1]->GetRecorderUidText(), NvrUidText(*current));
    // Still two: the rebuild replaces the entries. Had B's old address stayed in the list, there
    // would be three.
    EXPECT_EQ(list.Count(), 2u);
    ASSERT_NE(list.FindNvrByUid(*current), nullptr);
    EXPECT_EQ(list.FindNvrByUid(*current)->Address(), u"10.0.0.3"_s);

    for (auto& r : records)
        r->SetConnectState(0);
    // With each record disconnected there is no current recorder, even though the stored ids are
    // valid.
    EXPECT_FALSE(list.Rebuild(records));
}
