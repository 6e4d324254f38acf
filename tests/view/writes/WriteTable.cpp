/*
 * Tries edits on recorder replies and checks that each write changes the edited place and nothing
 * else. Check drives it: for each reply it reads the fields, expects no command when nothing is
 * edited, then passes single edits, deletions and additions to CheckOne. Send builds the write
 * over a fake read of the reply and applies the command to the simulator, which gives the document
 * afterwards. CheckOne reads that document back and compares it, through Canonical, with the
 * reply, the edited places cut out of both. The functions returning a Change alter replies
 * beforehand, so that the same edits also meet unusual documents.
 */
#include "WriteTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <set>
#include <sstream>

#include "tools/RecorderSim.h"
#include "tools/RememberedWrites.h"

namespace writetable {

namespace {

// The default parse drops comments and text that is only white space, so Canonical does not see
// differences in indentation. Varied adds parse_comments to keep a reply's comments in its
// variants.
constexpr unsigned kTableParse = pugi::parse_default;

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The key as a message shows it: the entry and its field apart.
std::string Shown(const QString& key)
{
    QString shown = key;
    shown.replace(QChar(0x1f), QStringLiteral(" / "));
    shown.replace(QChar(0x1e), QStringLiteral(" + "));
    return Utf8(shown);
}

pugi::xpath_node_set Select(pugi::xml_node root, const char* xpath)
{
    return root.select_nodes(xpath);
}

// For an attribute, parent() is the element that owns it and node() is empty, so the attribute has
// to be tested first. An empty selection removes nothing.
void Remove(const pugi::xpath_node& node)
{
    if (node.attribute())
        node.parent().remove_attribute(node.attribute());
    else if (node.node())
        node.node().parent().remove_child(node.node());
}

std::string Print(const pugi::xml_document& document)
{
    std::ostringstream out;
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

// The key's field added to or changed in the fields, or the entry taken out.
Fields WithoutEntry(const Fields& fields, const QString& entry)
{
    // An entry may span several keys: taking out time_zone drops both its GMT and its Region.
    Fields out;
    for (const auto& [key, value] : fields)
        if (editmerge::EntryOf(key) != entry)
            out.emplace(key, value);
    return out;
}

// A failed ASSERT leaves only this function, so Check goes on with the next edit. The last two
// checks need each other: the fields show that the edit arrived, and the comparison of the
// documents shows that nothing outside the edited places moved.
void CheckOne(const Table& table, const Reply& reply, const Fields& shown, const Fields& edited,
              const QStringList& places)
{
    const Sent sent = Send(table, reply.text, shown, edited);
    ASSERT_EQ(sent.build.kind, WriteBuild::Kind::Send)
        << "the edit was not sent: " << Utf8(sent.build.reason);
    // The write is built on the same reply the fields were shown from, so there is no other
    // client's change to merge and the outcome must be exactly the edited fields.
    EXPECT_TRUE(sent.made && *sent.made == edited)
        << "the write made other fields than were edited:\n"
        << (sent.made ? Difference(edited, *sent.made) : std::string("(none)"));
    ASSERT_TRUE(sent.after) << "the recorder did not take the command: " << sent.refusal << "\n"
                            << Utf8(sent.command);
    const std::optional<Fields> read = table.document.fields(*sent.after);
    ASSERT_TRUE(read) << "the recorder's document after the write does not read:\n" << Utf8(*sent.after);
    EXPECT_EQ(*read, edited) << "the recorder's document after the write reads otherwise than edited:\n"
                             << Difference(edited, *read) << "\ncommand:\n"
                             << Utf8(sent.command);
    // Cutting the places from both texts lets one comparison serve changes, additions and
    // deletions: an added element is then missing from both, as is a deleted one.
    EXPECT_EQ(Canonical(*sent.after, places), Canonical(reply.text, places))
        << "the write changed more of the document than the edited field (" << Utf8(places.join(u" | ")) << ")";
}

}  // namespace

// ---- Replies and their variants ------------------------------------------------------------------------

QString SimulatorReply(int read, const char* folder)
{
    const QString path = QStringLiteral(WRITE_TABLE_REPLIES_DIR "/%1/%2.xml").arg(QString::fromUtf8(folder)).arg(read);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no reply " << Utf8(path);
        return {};
    }
    // Fixed values keep the replies the same on every run; tests that spell out a whole command
    // depend on this date and time.
    tools::ReplyValues values;
    values.port = 2220;
    values.year = 2026;
    values.month = 4;
    values.day = 6;
    values.hour = 9;
    values.minute = 30;
    values.second = 15;
    return QString::fromStdString(tools::ExpandReplyText(file.readAll().toStdString(), values));
}

QString Varied(const QString& text, const Change& change)
{
    pugi::xml_document document;
    const std::string utf8 = Utf8(text);
    if (!document.load_buffer(utf8.data(), utf8.size(), kTableParse | pugi::parse_comments, pugi::encoding_utf8)) {
        ADD_FAILURE() << "the reply does not parse: " << utf8;
        return text;
    }
    change(document.document_element());
    std::ostringstream out;
    document.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

// The path is kept as a bare pointer, here and in the other changes, so it must outlive the
// Change; a string literal does. All matches are removed, and no match is a failure, since the
// variant would otherwise repeat the plain reply unnoticed.
Change Without(const char* xpath)
{
    return [xpath](pugi::xml_node root) {
        const pugi::xpath_node_set nodes = Select(root, xpath);
        EXPECT_FALSE(nodes.empty()) << "nothing to leave out at " << xpath;
        for (const pugi::xpath_node& node : nodes)
            Remove(node);
    };
}

// The element goes in as the last child of the first match. A write that rebuilt the document from
// the known fields alone would lose it, and the comparison in CheckOne would show that.
Change WithUnknownElement(const char* xpath)
{
    return [xpath](pugi::xml_node root) {
        const pugi::xpath_node node = root.select_node(xpath);
        ASSERT_TRUE(node.node()) << "no place for an unknown element at " << xpath;
        pugi::xml_node added = node.node().append_child("extra_setting");
        added.append_attribute("kind") = "kept";
        added.text() = "as the recorder holds it";
    };
}

Change WithUnknownAttribute(const char* xpath)
{
    return [xpath](pugi::xml_node root) {
        const pugi::xpath_node node = root.select_node(xpath);
        ASSERT_TRUE(node.node()) << "no place for an unknown attribute at " << xpath;
        node.node().append_attribute("extra_flag") = "7";
    };
}

// The copy goes right behind the original, so the original stays the first of the two. The
// optional alter can make the copy say something else, which shows which of the two a reader
// takes.
Change WithCopy(const char* xpath, std::function<void(pugi::xml_node copy)> alter)
{
    return [xpath, alter](pugi::xml_node root) {
        const pugi::xpath_node node = root.select_node(xpath);
        ASSERT_TRUE(node.node()) << "nothing to copy at " << xpath;
        pugi::xml_node copy = node.node().parent().insert_copy_after(node.node(), node.node());
        if (alter)
            alter(copy);
    };
}

Change Reordered(const char* xpath)
{
    return [xpath](pugi::xml_node root) {
        const pugi::xpath_node_set found = Select(root, xpath);
        std::vector<pugi::xml_node> nodes;
        for (const pugi::xpath_node& node : found)
            nodes.push_back(node.node());
        ASSERT_GE(nodes.size(), 2U) << "fewer than two entries to reorder at " << xpath;
        // Reverses the matches while other siblings keep their places. With A B C, copies of C, B
        // and A go in before A, B and C, giving C A B B A C; removing the originals leaves C B A.
        // They can go only afterwards, as they are both the source and the anchor of the copies.
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i].parent().insert_copy_before(nodes[nodes.size() - 1 - i], nodes[i]);
        for (pugi::xml_node node : nodes)
            node.parent().remove_child(node);
    };
}

Change WithText(const char* xpath, const char* text)
{
    return [xpath, text](pugi::xml_node root) {
        const pugi::xpath_node node = root.select_node(xpath);
        if (node.attribute())
            node.attribute().set_value(text);
        else if (node.node())
            node.node().text().set(text);
        else
            ADD_FAILURE() << "no text to set at " << xpath;
    };
}

Change All(std::vector<Change> changes)
{
    // The changes run in the order given, so a later path is matched against the document as the
    // earlier ones left it.
    return [changes = std::move(changes)](pugi::xml_node root) {
        for (const Change& change : changes)
            change(root);
    };
}

std::vector<Reply> WithVariants(const Reply& reply, const std::vector<Variant>& variants)
{
    std::vector<Reply> replies{reply};
    for (const Variant& variant : variants)
        replies.push_back({reply.name + ", " + variant.name, Varied(reply.text, variant.change)});
    return replies;
}

// ---- The table -------------------------------------------------------------------------------------

Sent Send(const Table& table, const QString& reply, const Fields& shown, const Fields& edited)
{
    Sent sent;
    const std::shared_ptr<EditsWrite> write =
        table.make ? table.make(shown, edited)
                   : std::make_shared<EditsWrite>(table.writeCode, table.name, table.document, shown, edited);
    std::map<int, QString> answers = table.otherReads;
    // Set after the table's other reads are copied, so the reply under test wins if they hold the
    // same code.
    answers[table.document.readCode] = reply;
    class Reads final : public IRecorderReads {
    public:
        explicit Reads(std::map<int, QString> texts) : texts_(std::move(texts)) {}
        bool Read(int code, QString* out) override
        {
            const auto it = texts_.find(code);
            // A code the table gives no text for fails the read.
            if (it == texts_.end())
                return false;
            *out = it->second;
            return true;
        }

    private:
        std::map<int, QString> texts_;
    } reads(std::move(answers));
    sent.build = write->Build(reads);
    sent.made = write->Made();
    // The command, the document afterwards and the refusal stay empty here, so a caller has to
    // check the kind before using them.
    if (sent.build.kind != WriteBuild::Kind::Send)
        return sent;
    sent.command = table.command ? table.command(sent.build.text) : sent.build.text;
    // Zero in changedRead means that the command changes the same document it was built from. In
    // either case the simulator is told to hold the reply itself under this code, and no other
    // document.
    const int changed = table.changedRead != 0 ? table.changedRead : table.document.readCode;
    const std::string held = Utf8(reply);
    const tools::WriteEffect effect =
        tools::ApplyWrite(static_cast<std::uint32_t>(table.writeCode), Utf8(sent.command),
                          [&](std::uint32_t read) -> std::optional<std::string> {
                              if (read == static_cast<std::uint32_t>(changed))
                                  return held;
                              return std::nullopt;
                          });
    sent.refusal = effect.refusal;
    for (const tools::ReadDocument& document : effect.documents)
        if (document.read == static_cast<std::uint32_t>(changed))
            sent.after = QString::fromStdString(document.text);
    // The simulator took the command but returned no document for the expected read; the text
    // gives CheckOne a reason to print.
    if (!sent.after && sent.refusal.empty())
        sent.refusal = "the command changes another read";
    return sent;
}

std::string Canonical(const QString& text, const QStringList& without)
{
    pugi::xml_document document;
    const std::string utf8 = Utf8(text);
    if (!document.load_buffer(utf8.data(), utf8.size(), kTableParse, pugi::encoding_utf8))
        return "(does not parse) " + utf8;
    for (const QString& xpath : without) {
        const std::string path = Utf8(xpath);
        // Removed one by one: a selection may hold a node and its attribute.
        for (int left = 10000; left > 0; --left) {
            const pugi::xpath_node node = document.select_node(path.c_str());
            if (!node || node.node() == document.document_element())
                break;
            Remove(node);
        }
    }
    return Print(document);
}

std::string Difference(const Fields& expected, const Fields& actual)
{
    // The keys of both sides are joined, so a field missing from either one is listed as absent.
    std::set<QString> keys;
    for (const auto& [key, value] : expected)
        keys.insert(key);
    for (const auto& [key, value] : actual)
        keys.insert(key);
    std::string out;
    for (const QString& key : keys) {
        const auto e = expected.find(key);
        const auto a = actual.find(key);
        const std::string want = e == expected.end() ? std::string("(absent)") : Shown(e->second);
        const std::string got = a == actual.end() ? std::string("(absent)") : Shown(a->second);
        if (want != got)
            out += "  " + Shown(key) + ": expected " + want + ", got " + got + "\n";
    }
    return out.empty() ? std::string("  (no difference)\n") : out;
}

QStringList Check(const Table& table, const std::vector<Reply>& replies)
{
    QStringList skipped;
    for (const Reply& reply : replies) {
        SCOPED_TRACE("reply: " + reply.name);
        const std::optional<Fields> shown = table.document.fields(reply.text);
        if (!shown) {
            ADD_FAILURE() << "the reader does not read the reply:\n" << Utf8(reply.text);
            continue;
        }
        EXPECT_FALSE(shown->empty()) << "the reader gives no field of the reply";
        {
            // Unedited fields must not cause a command, whatever unknown or repeated elements the
            // reply holds.
            SCOPED_TRACE("nothing edited");
            const Sent sent = Send(table, reply.text, *shown, *shown);
            EXPECT_EQ(sent.build.kind, WriteBuild::Kind::Nothing) << "sent: " << Utf8(sent.build.text);
        }
        for (const auto& [key, value] : *shown) {
            SCOPED_TRACE("edited: " + Shown(key));
            // No value means the table has no other value for this field in this reply. The key is
            // handed back, so the calling test can insist that nothing went untried.
            const std::optional<QString> other = table.another ? table.another(key, value, *shown) : std::nullopt;
            if (!other) {
                skipped << key;
                continue;
            }
            // An equal value would build to Nothing and look like a fault of the write, so it is
            // reported as the table's.
            if (*other == value) {
                ADD_FAILURE() << "the table's other value is the same";
                continue;
            }
            Fields edited = *shown;
            edited[key] = *other;
            CheckOne(table, reply, *shown, edited, table.places(key, *shown));
        }
        if (table.deletable) {
            // Here places gets a bare entry instead of a full key, so a table with deletable set
            // must handle both.
            for (const QString& entry : editmerge::Entries(*shown)) {
                if (!table.deletable(entry))
                    continue;
                SCOPED_TRACE("deleted: " + Shown(entry));
                CheckOne(table, reply, *shown, WithoutEntry(*shown, entry), table.places(entry, *shown));
            }
        }
        if (table.additions) {
            for (const Fields& added : table.additions(*shown)) {
                if (added.empty())
                    continue;
                SCOPED_TRACE("added: " + Shown(added.begin()->first));
                Fields edited = *shown;
                QStringList places;
                // All fields of one addition go out in a single write. The places are asked for
                // with the edited fields, because the new key is not among those shown.
                for (const auto& [key, value] : added) {
                    EXPECT_FALSE(shown->contains(key)) << "an addition the reply holds: " << Shown(key);
                    edited[key] = value;
                    places += table.places(key, edited);
                }
                places.removeDuplicates();
                CheckOne(table, reply, *shown, edited, places);
            }
        }
    }
    // A key skipped in several replies is listed once, even if other replies did try it.
    skipped.removeDuplicates();
    return skipped;
}

}  // namespace writetable
