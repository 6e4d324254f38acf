// The table every write document is checked with catches what it is there
// for: a write that regenerates the document (an unknown element or a
// repeated entry lost), one that changes a field nobody edited, one that
// sends when nothing was edited. A small document of two settings stands in
// for the recorder's, written whole (as the holidays are).

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "WriteTable.h"
#include "common/XmlHelpers.h"
#include "link/CommandCodes.h"
#include "view/writes/DocumentParts.h"

namespace {

using editmerge::Fields;

constexpr int kTableWrite = static_cast<int>(kelm::kCmdSetHolidays);
constexpr int kTableRead = static_cast<int>(kelm::kCmdGetHolidays);
// 1, 2 and 3 are distinct, and none of them is 5, 7, 8 or 9, the values the edits and the faulty
// writers put in. Every such change therefore really differs from the reply.
const QString kTableReply =
    QStringLiteral("<holidays><alpha>1</alpha><beta>2</beta><gamma>3</gamma></holidays>");

// How the stand-in's write is made.
enum class Writing {
    InPlace,      // the reply with the merged values in place
    Regenerated,  // a new document of the fields alone
    AlsoOther,    // in place, and "alpha" set to 9 whatever was edited
};

// The reader and the writer must make their keys the same way, element name plus "value": the
// writer finds a merged value only under the key the reader gave it.
WriteDocument TableDocument(Writing writing)
{
    WriteDocument document;
    document.readCode = kTableRead;
    document.fields = [](const QString& text) -> std::optional<Fields> {
        const std::optional<XmlDocument> read = writedocs::DocumentOf(text, u"holidays");
        if (!read)
            return std::nullopt;
        Fields fields;
        // `extra_setting` is the element WithUnknownElement adds. It is skipped so that it plays
        // the setting a client does not know: it is in the document but not among the fields, so a
        // writer can only keep it by working on the document itself.
        for (const XmlNode& child : read->DocumentElement().ChildNodes())
            if (child.IsElement() && child.Name() != u"extra_setting")
                fields[editmerge::Key(child.Name(), QStringLiteral("value"))] = child.Text();
        return fields;
    };
    // `writing` is captured by value because the function outlives this call inside the returned
    // document.
    document.write = [writing](const QString& present, const Fields& merged) {
        XmlDocument out = XmlDocument::Create();
        XmlNode root;
        // Nothing of `present` is used on this path, so whatever the reader skipped is gone. A
        // reply with alpha, beta, gamma and `extra_setting` goes out with the first three alone.
        if (writing == Writing::Regenerated) {
            root = out.AsNode().AppendElement(u"holidays");
            for (const auto& [key, value] : merged)
                root.AppendElement(editmerge::EntryOf(key)).SetText(value);
            return root.Xml();
        }
        std::optional<XmlDocument> read = writedocs::DocumentOf(present, u"holidays");
        root = read->DocumentElement();
        for (XmlNode child : root.ChildNodes()) {
            const auto value = merged.find(editmerge::Key(child.Name(), QStringLiteral("value")));
            // Only a text that really differs is set. An element without a key in `merged`, such
            // as the unknown one, is passed over and stays as the recorder sent it.
            if (value != merged.end() && value->second != child.Text())
                child.SetText(value->second);
        }
        // Comes after the loop so that it wins even over an edit of alpha: alpha edited to 7 still
        // goes out as 9.
        if (writing == Writing::AlsoOther)
            writedocs::ChildElement(root, u"alpha", false).SetText(QStringLiteral("9"));
        return root.Xml();
    };
    document.changedText = QStringLiteral("changed: %s");
    return document;
}

// `make`, `command` and `changedRead` stay at their defaults, so the table builds an EditsWrite of
// the document and takes its text as the command.
writetable::Table TableOf(Writing writing)
{
    writetable::Table table;
    table.writeCode = kTableWrite;
    table.name = QStringLiteral("Settings");
    table.document = TableDocument(writing);
    // The answer must differ from the present value, or the edit would be none: 1 becomes 7, and 7
    // becomes 8. There is an answer for any value, so no field is skipped.
    table.another = [](const QString&, const QString& value, const Fields&) -> std::optional<QString> {
        return value == u"7" ? QStringLiteral("8") : QStringLiteral("7");
    };
    // The key of beta gives /holidays/beta, so that whole element is left out of the comparison
    // when beta is edited.
    table.places = [](const QString& key, const Fields&) {
        return QStringList{QStringLiteral("/holidays/") + editmerge::EntryOf(key)};
    };
    return table;
}

// The failures a check reports, caught (they do not fail this test).
std::vector<std::string> Failures(const std::function<void()>& check)
{
    // Declared outside the block because the reporter writes into it until it is destroyed. The
    // end of the block puts the real reporter back, so expectations made afterwards count again.
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        check();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult(i).failed())
            messages.emplace_back(results.GetTestPartResult(i).message());
    return messages;
}

// An empty list names nothing. An EXPECT_FALSE on this passes when the check found no failure at
// all, so it needs an EXPECT_TRUE beside it.
bool AnyNames(const std::vector<std::string>& failures, const char* what)
{
    return std::any_of(failures.begin(), failures.end(),
                       [what](const std::string& failure) { return failure.find(what) != std::string::npos; });
}

std::vector<writetable::Reply> TableReplies()
{
    using namespace writetable;
    return WithVariants({"settings", kTableReply}, {{"gamma left out", Without("/holidays/gamma")},
                                                    {"an unknown element", WithUnknownElement("/holidays")}});
}

TEST(WriteTables, AWriteThatPutsTheEditInPlacePasses)
{
    // A table that skipped its fields would pass without checking them, so the list of skipped
    // keys has to be empty as well.
    const QStringList skipped = writetable::Check(TableOf(Writing::InPlace), TableReplies());
    EXPECT_TRUE(skipped.isEmpty());
}

TEST(WriteTables, AWriteThatRegeneratesTheDocumentFailsOnTheUnknownElement)
{
    // Of the three replies only the one with the unknown element holds something that is not a
    // field, so only there can the regenerated document lose anything.
    const std::vector<std::string> failures =
        Failures([] { writetable::Check(TableOf(Writing::Regenerated), TableReplies()); });
    EXPECT_TRUE(AnyNames(failures, "changed more of the document than the edited field"));
    EXPECT_TRUE(AnyNames(failures, "an unknown element")) << "named by its reply";
    EXPECT_FALSE(AnyNames(failures, "reply: settings, gamma left out")) << "nothing lost there";
}

TEST(WriteTables, AWriteThatChangesAFieldNobodyEditedFails)
{
    const std::vector<std::string> failures =
        Failures([] { writetable::Check(TableOf(Writing::AlsoOther), TableReplies()); });
    // With beta edited to 7 the writer also turns alpha from 1 into 9. The three messages show
    // that the check sees the wrong read-back, names the edit that was made and names the other
    // field with both values.
    EXPECT_TRUE(AnyNames(failures, "reads otherwise than edited"));
    EXPECT_TRUE(AnyNames(failures, "edited: beta / value"));
    EXPECT_TRUE(AnyNames(failures, "alpha / value: expected 1, got 9"));
}

TEST(WriteTables, AWriteThatSendsWhenNothingWasEditedFails)
{
    writetable::Table table = TableOf(Writing::InPlace);
    table.make = [document = table.document](const Fields& shown, const Fields& edited) {
        // A window that hands back a field it regenerated as an edit.
        Fields handed = edited;
        // beta was shown as 2, so 5 counts as an edit even when the table hands over the fields
        // unchanged.
        handed[editmerge::Key(QStringLiteral("beta"), QStringLiteral("value"))] = QStringLiteral("5");
        return std::make_shared<EditsWrite>(kTableWrite, QStringLiteral("Settings"), document, shown, handed);
    };
    const std::vector<std::string> failures = Failures([&] { writetable::Check(table, TableReplies()); });
    EXPECT_TRUE(AnyNames(failures, "nothing edited"));
}

TEST(WriteTables, TheVariantsChangeTheReplyAsNamed)
{
    using namespace writetable;
    EXPECT_EQ(Canonical(Varied(kTableReply, Without("/holidays/beta"))),
              "<holidays><alpha>1</alpha><gamma>3</gamma></holidays>");
    // The first and the last change places, and the middle one keeps its own.
    EXPECT_EQ(Canonical(Varied(kTableReply, Reordered("/holidays/*"))),
              "<holidays><gamma>3</gamma><beta>2</beta><alpha>1</alpha></holidays>");
    // `alter` gets the copy alone: the first beta keeps its 2 and the new one, right behind it,
    // takes the 4.
    EXPECT_EQ(Canonical(Varied(kTableReply, WithCopy("/holidays/beta", [](pugi::xml_node copy) {
                                   copy.text().set("4");
                               }))),
              "<holidays><alpha>1</alpha><beta>2</beta><beta>4</beta><gamma>3</gamma></holidays>");
    // The new element goes inside the selected node, after its text. The name expected here is the
    // one the reader of TableDocument skips, so the two must change together.
    EXPECT_EQ(Canonical(Varied(kTableReply, WithUnknownElement("/holidays/alpha"))),
              "<holidays><alpha>1<extra_setting kind=\"kept\">as the recorder holds it</extra_setting></alpha>"
              "<beta>2</beta><gamma>3</gamma></holidays>");
    EXPECT_EQ(Canonical(Varied(kTableReply, WithUnknownAttribute("/holidays/gamma"))),
              "<holidays><alpha>1</alpha><beta>2</beta><gamma extra_flag=\"7\">3</gamma></holidays>");
    EXPECT_EQ(Canonical(kTableReply, {QStringLiteral("/holidays/beta")}),
              "<holidays><alpha>1</alpha><gamma>3</gamma></holidays>");
    EXPECT_FALSE(SimulatorReply(2645).isEmpty());
    EXPECT_FALSE(SimulatorReply(2627).contains(QStringLiteral("${port}")));
}

}  // namespace
