// The IPv4 address field.

#include <gtest/gtest.h>

#include <QTest>

#include "widgets/IpAddressEdit.h"

TEST(IpAddressEdit, ReadsDottedFieldsAsTheProtocolsValue)
{
    struct Case {
        const char* text;
        int fields;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"192.168.1.10", 4, 0xC0A8010Au},
        {"0.0.0.0", 4, 0},
        {"255.255.255.255", 4, 0xFFFFFFFFu},
        {"", 0, 0},
        {"10..0.1", 3, 0x0A000001u},  // an empty field reads as 0
        {"10", 1, 0x0A000000u},
        {"256.1.1.1", -1, 0},
        {"1.2.3.4.5", -1, 0},
        {"1.2.3.x", -1, 0},
        {"0001.2.3.4", -1, 0},
        {" 1.2.3.4", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t value = 12345;
        EXPECT_EQ(CIpAddressEdit::ParseAddress(QString::fromLatin1(c.text), &value), c.fields);
        if (c.fields >= 0) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(IpAddressEdit, TakesGivesAndRefusesTypedNonsense)
{
    CIpAddressEdit edit;
    edit.SetAddress(0x0A01A8C0u);
    EXPECT_EQ(edit.text(), QStringLiteral("10.1.168.192"));
    std::uint32_t value = 0;
    EXPECT_EQ(edit.GetAddress(&value), 4);
    EXPECT_EQ(value, 0x0A01A8C0u);
    edit.ClearAddress();
    EXPECT_TRUE(edit.IsBlank());
    EXPECT_EQ(edit.GetAddress(&value), 0);
    EXPECT_EQ(value, 0u);

    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("192.168.300a.1"));
    // "300" and the letter were refused as they were typed.
    EXPECT_EQ(edit.text(), QStringLiteral("192.168.30.1"));
    EXPECT_EQ(edit.GetAddress(&value), 4);
}
