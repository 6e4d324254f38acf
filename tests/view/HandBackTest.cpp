// A window's keyed list handed back: only its edits, onto the view's list as
// it is, by the one merge rule with each entry as one field.

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <vector>

#include "view/HandBack.h"

namespace {

// A minimal entry: key tells which entry it is, value stands for everything that can be edited in
// it.
struct Item {
    QString key;
    int value = 0;
};
using List = std::vector<std::unique_ptr<Item>>;

List Of(std::initializer_list<std::pair<const char*, int>> items)
{
    List list;
    for (const auto& [key, value] : items)
        list.push_back(std::make_unique<Item>(Item{QString::fromUtf8(key), value}));
    return list;
}

// Keeps the list's order, so comparing the text checks order as well as values; an empty list
// gives an empty text.
QString ListText(const List& list)
{
    QStringList parts;
    for (const auto& item : list)
        parts << QStringLiteral("%1=%2").arg(item->key).arg(item->value);
    return parts.join(QChar(' '));
}

// Entries are paired by key, so the equality test compares value alone. The copier makes a new
// Item, because each list owns its entries through unique_ptr. The last function passes a key
// through unchanged, so conflicts are expected as bare keys such as "a".
HandBackResult HandBack(const List& given, const List& edited, List& current)
{
    return TakeKeyedListEdits(
        given, edited, current, [](const Item& i) { return i.key; },
        [](const Item& a, const Item& b) { return a.value == b.value; },
        [](const Item& i) { return std::make_unique<Item>(i); }, [](const QString& k) { return k; });
}

TEST(HandBack, EachEntryFollowsTheMergeRule)
{
    struct Case {
        const char* what;
        List given, edited, current;
        const char* after;  // the view's list afterwards
        QStringList conflicts;
    };
    // In the first row the window moved a from 1 to 5 and the view moved b from 2 to 7. Neither
    // touched the other's entry, so both changes stand without a conflict.
    Case cases[] = {
        {"a change taken, the view's other changes stay", Of({{"a", 1}, {"b", 2}}), Of({{"a", 5}, {"b", 2}}),
         Of({{"a", 1}, {"b", 7}}), "a=5 b=7", {}},
        {"an entry added, one removed", Of({{"a", 1}, {"b", 2}}), Of({{"a", 1}, {"c", 3}}), Of({{"a", 1}, {"b", 2}}),
         "a=1 c=3", {}},
        {"a change of an entry changed meanwhile", Of({{"a", 1}}), Of({{"a", 5}}), Of({{"a", 7}}), "a=7", {"a"}},
        {"a change of an entry removed meanwhile", Of({{"a", 1}}), Of({{"a", 5}}), Of({}), "", {"a"}},
        {"a removal of an entry changed meanwhile", Of({{"a", 1}, {"b", 2}}), Of({{"b", 2}}), Of({{"a", 7}, {"b", 2}}),
         "a=7 b=2", {"a"}},
        {"a removal of an entry removed meanwhile", Of({{"a", 1}, {"b", 2}}), Of({{"b", 2}}), Of({{"b", 2}}), "b=2",
         {}},
        {"an entry added that the view holds with other values", Of({}), Of({{"a", 1}}), Of({{"a", 2}}), "a=2",
         {"a"}},
        {"an entry added that the view holds alike", Of({}), Of({{"a", 1}}), Of({{"a", 1}}), "a=1", {}},
    };
    // Not const: the hand-back changes current in place.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HandBackResult result = HandBack(c.given, c.edited, c.current);
        EXPECT_EQ(result.conflicts, c.conflicts);
        EXPECT_EQ(ListText(c.current), QString::fromUtf8(c.after)) << "nothing is taken on a conflict";
    }
}

}  // namespace
