// The IPv4 address field.

#include <gtest/gtest.h>

#include <QTest>
#include <optional>

#include "widgets/IpAddressEdit.h"

TEST(IpAddressEdit, ReadsOnlyADottedAddressAsTheProtocolsValue)
{
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
        bool blank;
    };
    const Case cases[] = {
        {"192.168.1.10", 0xC0A8010Au, false},
        {"0.0.0.0", 0u, false},
        {"255.255.255.255", 0xFFFFFFFFu, false},
        {"", std::nullopt, true},
        {"...", std::nullopt, true},
        {"10..0.1", std::nullopt, false},  // an empty field is not a 0
        {"10.0.5", std::nullopt, false},   // nor a missing one
        {"10", std::nullopt, false},
        {"010.0.0.5", std::nullopt, false},  // a leading zero reads as octal elsewhere
        {"256.1.1.1", std::nullopt, false},
        {"999.1.1.1", std::nullopt, false},
        {"1.2.3.4.5", std::nullopt, false},
        {"1.2.3.x", std::nullopt, false},
        {" 1.2.3.4", std::nullopt, false},
    };
    CIpAddressEdit edit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        edit.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(edit.Address(), c.value);
        EXPECT_EQ(edit.IsBlank(), c.blank);
    }
}

TEST(IpAddressEdit, TakesAndGivesTheProtocolsValue)
{
    CIpAddressEdit edit;
    edit.SetAddress(0x0A01A8C0u);
    EXPECT_EQ(edit.text(), QStringLiteral("10.1.168.192"));
    EXPECT_EQ(edit.Address(), 0x0A01A8C0u);
    edit.ClearAddress();
    EXPECT_TRUE(edit.IsBlank());
    EXPECT_EQ(edit.Address(), std::nullopt);
}

// What the operator types stays as typed, a wrong number included, so that
// it is refused rather than read as another address; only characters that
// never belong in an address are not taken.
TEST(IpAddressEdit, KeepsWhatWasTypedForTheDialogToRefuse)
{
    struct Case {
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"999.1.1.1", "999.1.1.1"},
        {"192.168.300a.1", "192.168.300.1"},
        {"1.2.3.4.5", "1.2.3.4.5"},
        {"10.0.1234.1", "10.0.1234.1"},
        {"192.168.100.1000", "192.168.100.1000"},
        {"1921.168.100.1000", "1921.168.100.100"},  // cut past the longest address: still none
        {"10.0.0.5", "10.0.0.5"},
    };
    CIpAddressEdit edit;
    edit.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit.clear();
        edit.setFocus();
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.kept));
        if (edit.text() != QStringLiteral("10.0.0.5")) {
            EXPECT_EQ(edit.Address(), std::nullopt) << "read as another address";
        }
    }
}

// A text the dialog puts in, longer than anything the operator may type (a
// recorder's value in its own spelling), is kept whole and reads back as it
// was given; typing past the bound is still refused.
TEST(IpAddressEdit, KeepsAGivenTextWholeAndBoundsOnlyWhatIsTyped)
{
    CIpAddressEdit edit;
    edit.show();
    const QString held = QStringLiteral(" 192.168.010.002 ");
    edit.setText(held);
    EXPECT_EQ(edit.text(), held);
    EXPECT_EQ(edit.Address(), std::nullopt);
    edit.clear();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("1234567890.1234567"));
    EXPECT_EQ(edit.text(), QStringLiteral("1234567890.12345"));
}
