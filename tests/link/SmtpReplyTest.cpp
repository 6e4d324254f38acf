// The reading of a mail server's replies apart from the connection: whole
// replies cut from what was received, and the extensions of an EHLO reply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/SmtpReply.h"

namespace {

using smtp::ReplyCut;

// Feeds server replies to a reader in pieces of several sizes and checks what comes out. TakeAll
// drives one fresh ReplyReader per run, asking for a reply before each append, and returns a Cut
// that the table test compares with the expected one, so the result must not depend on how the
// bytes were split. The other tests check that clearing the reader drops a half-received reply,
// and that extension lines are normalised and matched by whole words.
struct Cut {
    // The answer that ended the loop: NeedMore or TooLong, never Whole, since a whole reply makes
    // the loop ask again.
    ReplyCut cut;
    std::vector<std::string> replies;  // every whole reply taken, in order
    std::string left;                  // what stays received
};

// Takes replies as SendSmtpMail does: the bytes arrive in pieces of `step`
// (0: all at once) and replies are taken until one more is needed or the
// server is not read further.
Cut TakeAll(const std::string& bytes, std::size_t step)
{
    Cut out{ReplyCut::NeedMore, {}, {}};
    smtp::ReplyReader reader;
    std::size_t given = 0;
    for (;;) {
        std::string reply;
        out.cut = reader.Take(&reply);
        if (out.cut == ReplyCut::Whole) {
            out.replies.push_back(reply);
            continue;
        }
        // NeedMore ends the run only once all bytes were given; TooLong ends it at once, possibly
        // with bytes never appended.
        if (out.cut == ReplyCut::TooLong || given == bytes.size())
            break;
        // At least one byte is left here, so every append makes progress.
        const std::size_t n = step == 0 ? bytes.size() - given : std::min(step, bytes.size() - given);
        reader.Append(bytes.data() + given, n);
        given += n;
    }
    out.left = reader.Received();
    return out;
}

TEST(SmtpReply, CutsWholeRepliesWhateverThePieces)
{
    // Each line is 4 + 60 + 2 = 66 bytes, so the text passes the cap by at most 66 bytes, without
    // any single line being long.
    const std::string lines = [] {
        std::string s;
        while (s.size() <= smtp::kMaxReply)
            s += "250-" + std::string(60, 'x') + "\r\n";
        return s;
    }();
    struct Case {
        const char* what;
        std::string bytes;
        ReplyCut cut;
        std::vector<std::string> replies;
        std::string left;
    };
    // In the case at the cap, 4 bytes of code and space, kMaxReply - 6 of text and 2 of line end
    // make exactly kMaxReply, which must still be taken.
    const Case cases[] = {
        {"one line", "220 ready\r\n", ReplyCut::NeedMore, {"220 ready\r\n"}, ""},
        {"lines until one without the dash", "250-a\r\n250-b\r\n250 c\r\n", ReplyCut::NeedMore,
         {"250-a\r\n250-b\r\n250 c\r\n"}, ""},
        {"two replies and the start of a third", "220 hi\r\n250 ok\r\n354 go", ReplyCut::NeedMore,
         {"220 hi\r\n", "250 ok\r\n"}, "354 go"},
        {"bare line feeds", "250-a\n250 b\n", ReplyCut::NeedMore, {"250-a\n250 b\n"}, ""},
        {"a line shorter than a code ends the reply", "250-a\r\n22\r\n", ReplyCut::NeedMore,
         {"250-a\r\n22\r\n"}, ""},
        {"a dash with nothing after it goes on", "250-\r\n250 end\r\n", ReplyCut::NeedMore,
         {"250-\r\n250 end\r\n"}, ""},
        {"a reply not ended yet", "250-a\r\n250-b\r\n", ReplyCut::NeedMore, {}, "250-a\r\n250-b\r\n"},
        {"one line over the cap", std::string(smtp::kMaxReply + 1, 'x'), ReplyCut::TooLong, {}, ""},
        {"lines over the cap", lines + "250 end\r\n", ReplyCut::TooLong, {}, ""},
        {"a reply at the cap, the next one after it",
         "250 " + std::string(smtp::kMaxReply - 6, 'y') + "\r\n220 next\r\n", ReplyCut::NeedMore,
         {"250 " + std::string(smtp::kMaxReply - 6, 'y') + "\r\n", "220 next\r\n"}, ""},
    };
    for (const Case& c : cases) {
        // Pieces of one byte also part the carriage return from its line feed.
        for (std::size_t step : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(4096)}) {
            SCOPED_TRACE(testing::Message() << c.what << " in pieces of " << step);
            const Cut got = TakeAll(c.bytes, step);
            EXPECT_EQ(got.cut, c.cut);
            EXPECT_EQ(got.replies, c.replies);
            // After TooLong, what stays received depends on the piece size, so it is not compared.
            if (c.cut != ReplyCut::TooLong) {
                EXPECT_EQ(got.left, c.left);
            }
        }
    }
}

TEST(SmtpReply, ClearForgetsWhatWasReceived)
{
    smtp::ReplyReader reader;
    // The second line has a dash, so it stays in the reader as an unfinished reply. Without Clear,
    // the later line would complete it and the two would come out as one reply.
    const std::string before = "220 go ahead\r\n250-injected\r\n";
    reader.Append(before.data(), before.size());
    std::string reply;
    ASSERT_EQ(reader.Take(&reply), ReplyCut::Whole);
    EXPECT_EQ(reader.Take(&reply), ReplyCut::NeedMore);
    reader.Clear();
    const std::string after = "250 secure\r\n";
    reader.Append(after.data(), after.size());
    ASSERT_EQ(reader.Take(&reply), ReplyCut::Whole);
    EXPECT_EQ(reply, after);
}

TEST(SmtpReply, ReadsTheExtensionsOfAnEhloReply)
{
    // The greeting line and the empty one are left out, the rest is upper-cased, and the last line
    // counts without a line end.
    const std::vector<std::string> extensions = smtp::Extensions(
        "250-mail.example.org greets you\r\n250-size 1000\r\n250-StartTLS\r\n250-AUTH=login\r\n"
        "250-AUTH PLAIN CRAM-MD5\r\n250-\r\n250 8BITMIME");
    EXPECT_EQ(extensions,
              (std::vector<std::string>{"SIZE 1000", "STARTTLS", "AUTH=LOGIN", "AUTH PLAIN CRAM-MD5", "8BITMIME"}));
    EXPECT_TRUE(smtp::Offers(extensions, "SIZE"));
    EXPECT_TRUE(smtp::Offers(extensions, "STARTTLS"));
    // A mere prefix of STARTTLS must not match, while SIZE matches although a parameter follows
    // it.
    EXPECT_FALSE(smtp::Offers(extensions, "START"));

    struct Case {
        std::vector<std::string> extensions;
        const char* mechanism;
        bool offered;
        bool anyAuth;
    };
    // LOGIN is listed only in the AUTH=LOGIN form. MD5 is just a part of CRAM-MD5, so it is not
    // offered, yet anyAuth is still true. AUTHX is a different word and counts as no AUTH at all.
    const Case cases[] = {
        {extensions, "LOGIN", true, true},
        {extensions, "PLAIN", true, true},
        {extensions, "MD5", false, true},
        {{"AUTHX LOGIN", "SIZE"}, "LOGIN", false, false},
        {{}, "PLAIN", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mechanism);
        // Starts false for each case, so a true value can only come from the call.
        bool anyAuth = false;
        EXPECT_EQ(smtp::OffersAuth(c.extensions, c.mechanism, &anyAuth), c.offered);
        EXPECT_EQ(anyAuth, c.anyAuth);
    }
    // The greeting line alone lists nothing.
    EXPECT_TRUE(smtp::Extensions("250 mail.example.org\r\n").empty());
}

}  // namespace
