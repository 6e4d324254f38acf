// The send-only-modified setting's write (2617 onto the read 2624), by the
// write table: the setting changed (or set where the recorder holds none)
// changes that value alone in the recorder's document. The configured
// recorder of the simulator has no reply for the read: the replies are
// written here, with their variants (an unknown element, an unknown
// attribute, the value as the root's text).

#include <gtest/gtest.h>

#include "WriteTable.h"
#include "link/CommandCodes.h"
#include "view/writes/SendOnlyModified.h"

namespace {

using editmerge::Fields;
using namespace writetable;

Table SendOnlyModifiedTable()
{
    Table table;
    table.writeCode = static_cast<int>(kelm::kCmdSetRecordValues);
    table.name = QStringLiteral("Send modified settings only");
    table.document = writedocs::SendOnlyModified();
    table.make = [](const Fields& shown, const Fields& edited) {
        return writedocs::SendOnlyModifiedWrite(QStringLiteral("Send modified settings only"), shown, edited);
    };
    table.another = [](const QString&, const QString& value, const Fields&) -> std::optional<QString> {
        return value == u"1" ? QStringLiteral("0") : QStringLiteral("1");
    };
    table.places = [](const QString&, const Fields&) {
        // The root's first child (the reader's), or the value it holds as text.
        return QStringList{QStringLiteral("/send_only_modified/*[1]"), QStringLiteral("/send_only_modified/text()")};
    };
    table.additions = [](const Fields& read) {
        return read.empty() ? std::vector<Fields>{writedocs::SendOnlyModifiedFields(1),
                                                  writedocs::SendOnlyModifiedFields(0)}
                            : std::vector<Fields>{};
    };
    return table;
}

TEST(SendOnlyModifiedWriteTable, TheSettingChangedOrSetChangesOnlyItsValue)
{
    std::vector<Reply> replies;
    for (const Reply& reply :
         {Reply{"on", QStringLiteral("<send_only_modified><record_value>1</record_value></send_only_modified>")},
          Reply{"off as the root's text", QStringLiteral("<send_only_modified>0</send_only_modified>")}}) {
        const std::vector<Reply> some =
            WithVariants(reply, {{"an unknown element", WithUnknownElement("/send_only_modified")},
                                 {"an unknown attribute", WithUnknownAttribute("/send_only_modified")}});
        replies.insert(replies.end(), some.begin(), some.end());
    }
    const QStringList skipped = Check(SendOnlyModifiedTable(), replies);
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u", ").toStdString();
}

// A recorder that holds no setting: the page's setting is added, in the
// setting's own form where the document holds nothing else.
TEST(SendOnlyModifiedWriteTable, ASettingTheRecorderDoesNotHoldIsAdded)
{
    for (const QString& reply :
         {QStringLiteral("<send_only_modified/>"), QStringLiteral("<send_only_modified kind=\"x\"/>")}) {
        SCOPED_TRACE(reply.toStdString());
        const Fields shown = *writedocs::SendOnlyModifiedFields(reply);
        EXPECT_TRUE(shown.empty());
        const Sent sent = Send(SendOnlyModifiedTable(), reply, shown, writedocs::SendOnlyModifiedFields(1));
        ASSERT_EQ(sent.build.kind, WriteBuild::Kind::Send);
        ASSERT_TRUE(sent.after);
        EXPECT_EQ(writedocs::SendOnlyModifiedFields(*sent.after), writedocs::SendOnlyModifiedFields(1));
        EXPECT_EQ(Canonical(*sent.after, {QStringLiteral("/send_only_modified/record_value")}), Canonical(reply));
    }
}

}  // namespace
