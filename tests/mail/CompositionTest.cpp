// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MimeText.h"
#include "mail/NMUUE.h"
#include "mail/NMsmtp.h"
#include "mail/SmtpText.h"
#include "mail/TExStringList.h"

#include "mail/ScriptedPeer.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <regex>
#include <sstream>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

// Runs one complete encoding of the given bytes with the chosen method and returns what was
// written to the string. It also requires that the begin and end callbacks each fire exactly once
// per Encode call, which the tests below then hold even for empty input.
std::string Encode(const std::string& bytes, UUMethods method)
{
    std::istringstream in(bytes);
    std::string out;
    TNMUUProcessor p;
    p.Method = method;
    p.InputStream = &in;
    p.OutputStream = &out;
    int begin = 0, end = 0;
    p.OnBeginEncode = [&] { ++begin; };
    p.OnEndEncode = [&] { ++end; };
    p.Encode();
    EXPECT_EQ(begin, 1);
    EXPECT_EQ(end, 1);
    return out;
}

// Byte i is i*7+1 cut to a char, so byte 0 is 1 and byte 1 is 8. The bytes vary enough that any
// shift across a line boundary changes the output, and tests compare against mime::Base64 of
// slices of it rather than spelling the text out.
std::string Bytes(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char(i * 7 + 1);
    return s;
}

// gtest makes a new fixture object for each test, so every test starts with an empty scratch
// folder and a TNMSMTP whose message fields hold their defaults. SetUp runs EnsureCoreApp before
// either is used.
class Composition : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureCoreApp(); }
    ScratchFolder dir;
    TNMSMTP smtp;
};

} // namespace

TEST(TNMUUProcessor, Base64LinesByInputSize)
{
    // A chunk of 1, 2 or 3 bytes gives four characters with two, one or no '=' signs, and each
    // output line ends in CRLF. Empty input writes nothing at all, not even a line end.
    struct Case {
        std::string input;
        std::string output;
    } cases[] = {
        {"", ""},
        {"M", "TQ==\r\n"},
        {"Ma", "TWE=\r\n"},
        {"Man", "TWFu\r\n"},
        {"\xff\xfe\xfd", "//79\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.input, uuMime), c.output) << c.input;

    // 45 bytes fill exactly one line: 45 / 3 * 4 = 60 characters plus CRLF makes 62, and since 45
    // is a multiple of three no '=' appears.
    const std::string full = Encode(Bytes(45), uuMime);
    ASSERT_EQ(full.size(), 62u);
    EXPECT_EQ(full.substr(60), "\r\n");
    EXPECT_EQ(full.find('='), std::string::npos);

    // One byte more starts a second line instead of lengthening the first. The lone byte adds four
    // characters with two '=' plus CRLF, 68 in all. Characters 62 and 63 are data, so the padding
    // begins at 64.
    const std::string more = Encode(Bytes(46), uuMime);
    EXPECT_EQ(more.substr(0, 62), full);
    ASSERT_EQ(more.size(), 62u + 6u);
    EXPECT_EQ(more.substr(64), "==\r\n");
    // The second line encodes byte 45 alone.
    EXPECT_EQ(more.substr(62), mime::Base64(Bytes(46).substr(45)) + "\r\n");
    // Every line of base64 is what a standard encoder gives for its 45 bytes.
    EXPECT_EQ(full.substr(0, 60), mime::Base64(Bytes(45)));
}

TEST(TNMUUProcessor, UuCodeHasCountCharacterAndClosingLine)
{
    // Each uuencoded line starts with a count character, and the output ends with a line holding
    // only '`', which is the whole output for empty input. A line carries only as many characters
    // as its bytes need, so one byte gives two data characters after the count. Zero bits come out
    // as '`' rather than a space.
    EXPECT_EQ(Encode(std::string(1, '\0'), uuCode), "!``\r\n`\r\n");
    EXPECT_EQ(Encode("", uuCode), "`\r\n");
    // A full 45-byte line starts with 'M' (32 + 45 = 77). The count plus 60 data characters put
    // the CRLF at index 61, and the closing line begins at 63.
    const std::string full = Encode(Bytes(45), uuCode);
    EXPECT_EQ(full[0], 'M');
    EXPECT_EQ(full.find("\r\n"), 61u);
    EXPECT_EQ(full.substr(63), "`\r\n");
    // Two bytes: three characters, no filler.
    EXPECT_EQ(Encode("\x01\x02", uuCode), "\"`0(\r\n`\r\n");
}

TEST(TExStringList, FindAndSetByName)
{
    TExStringList list;
    list.Lines = {"no colon here", "subject: old", "Subject: second", "X: y"};
    // Names are compared without regard to case and must match the whole text before the colon, so
    // 'Subj' finds nothing. Of the two subject lines the first, index 1, is found. A line without
    // a colon has no name, even when the whole line equals the one asked for.
    EXPECT_EQ(list.IndexOfName("SUBJECT"), 1);
    EXPECT_EQ(list.IndexOfName("Subj"), -1);
    EXPECT_EQ(list.IndexOfName("no colon here"), -1);
    // SetValue rewrites the first matching line in place as 'Name: value', using the caller's
    // spelling of the name. It appends such a line when no line matches.
    list.SetValue("Subject", "new");
    EXPECT_EQ(list.Lines[1], "Subject: new");
    list.SetValue("Date", "today");
    EXPECT_EQ(list.Lines.back(), "Date: today");
    // An empty value deletes only the first matching line, so 'Subject: second' survives and moves
    // up. An empty value for an absent name adds nothing.
    list.SetValue("subject", "");
    EXPECT_EQ(list.Lines, (std::vector<std::string>{"no colon here", "Subject: second", "X: y", "Date: today"}));
    list.SetValue("Missing", "");
    EXPECT_EQ(list.Count(), 4u);
}

// Checks the exact text BuildMessage lays out for one attachment. A CC list holding one empty
// entry still yields a 'CC: ' line, and the blind copy address does not appear in the header. An
// all-ASCII sender is written as the name directly followed by the bracketed address.
TEST_F(Composition, OneAttachmentLaidOutAsTheDialogSendsIt)
{
    const std::string picture = dir / "Picture.jpg";
    const std::string bytes = Bytes(100);
    WriteBytes(picture, bytes);
    TPostMessage& m = smtp.PostMessage;
    m.FromName = "Ann Smith";
    m.FromAddress = "ann@example.org";
    m.ToAddress = {"bob@example.org"};
    m.ToCarbonCopy = {""};
    m.ToBlindCarbonCopy = {"hidden@example.org"};
    m.Subject = "Picture.jpg";
    m.Body = {"Hello Bob"};
    m.Attachments = {picture};
    std::vector<std::string> events;
    smtp.OnEncodeStart = [&](const std::string& f) { events.push_back("start " + f); };
    smtp.OnEncodeEnd = [&](const std::string& f) { events.push_back("end " + f); };
    smtp.BuildMessage();

    // The boundary ends in three colon-separated pairs of digits, so it can change between runs.
    // The test reads it back and builds the expected text from it.
    const std::string b = smtp.Boundary();
    EXPECT_TRUE(std::regex_match(b, std::regex("====================54535[0-9]{2}:[0-9]{2}:[0-9]{2}====")));
    EXPECT_EQ(smtp.HeaderBlock(), "From: Ann Smith<ann@example.org>\r\n"
                                  "To: bob@example.org\r\n"
                                  "CC: \r\n"
                                  "Subject: Picture.jpg\r\n"
                                  "Mime-Version: 1.0\r\n"
                                  "Content-Type: multipart/mixed; boundary=\"" +
                                      b + "\"\r\n\r\n");
    // The attachment is encoded in input slices of 45 bytes, each on its own CRLF-ended line: 100
    // bytes give lines for 45, 45 and the last 10.
    const std::string b64 = mime::Base64(bytes.substr(0, 45)) + "\r\n" + mime::Base64(bytes.substr(45, 45)) + "\r\n" +
                            mime::Base64(bytes.substr(90)) + "\r\n";
    // The text part comes first with its us-ascii charset. The attachment part is named after the
    // last path component in both Content-Type and Content-Disposition, and the closing boundary
    // has two trailing dashes.
    EXPECT_EQ(smtp.DataBlock(), "--" + b + "\r\n" +
                                    "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
                                    "Hello Bob\r\n"
                                    "--" + b + "\r\n" +
                                    "Content-Type: application/octet-stream; name=\"Picture.jpg\"\r\n"
                                    "Content-Transfer-Encoding: base64\r\n"
                                    "Content-Disposition: attachment; filename=\"Picture.jpg\"\r\n\r\n" +
                                    b64 + "--" + b + "--\r\n");
    // The encode callbacks receive the full path, not the file name, and fire once each, start
    // before end.
    EXPECT_EQ(events, (std::vector<std::string>{"start " + picture, "end " + picture}));
}

TEST_F(Composition, EmptyAttachmentAndFileNameParts)
{
    WriteBytes(dir / "empty", "");
    smtp.PostMessage.Attachments = {dir / "empty"};
    smtp.BuildMessage();
    const std::string b = smtp.Boundary();
    // An empty file encodes to nothing, so the attachment part's blank line is followed directly
    // by the closing boundary. The default body has no lines, so the text part holds only its
    // header and blank line.
    EXPECT_EQ(smtp.DataBlock(), "--" + b + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n--" + b +
                                    "\r\nContent-Type: application/octet-stream; name=\"empty\"\r\n"
                                    "Content-Transfer-Encoding: base64\r\n"
                                    "Content-Disposition: attachment; filename=\"empty\"\r\n\r\n--" +
                                    b + "--\r\n");
    // The header names base64 even for the uuencode variant.
    smtp.EncodeType = uuCode;
    // BuildMessage runs again on the same object. With uuCode the empty attachment's body is only
    // uuencode's closing '`' line.
    smtp.BuildMessage();
    EXPECT_NE(smtp.DataBlock().find("base64\r\n"), std::string::npos);
    EXPECT_NE(smtp.DataBlock().find("\r\n\r\n`\r\n--"), std::string::npos);
}

TEST_F(Composition, PlainMessageHeaders)
{
    TPostMessage& m = smtp.PostMessage;
    m.ToAddress = {"x@a", "y@b"};
    m.ToCarbonCopy = {};
    m.Body = {""};
    smtp.BuildMessage();
    // Without attachments the header is single-part text/plain with no boundary. Several To
    // entries are joined by commas without spaces, and an empty From gives 'From: <>'. An empty CC
    // list gives no CC line at all, unlike a list holding one empty entry. FinalHeader.Lines
    // carries no line ends; HeaderBlock adds them.
    EXPECT_EQ(smtp.FinalHeader.Lines,
              (std::vector<std::string>{"From: <>", "To: x@a,y@b", "Mime-Version: 1.0",
                                        "Content-Type: text/plain; charset=us-ascii"}));
    // One empty body line becomes one CRLF; a body with no lines gives an empty data block.
    EXPECT_EQ(smtp.DataBlock(), "\r\n");

    m.Body.clear();
    m.LocalProgram = "Morvaine";
    m.Date = "Mon, 1 Jan 2024 10:00:00 +0000";
    m.Subject = "s";
    smtp.BuildMessage();
    EXPECT_EQ(smtp.DataBlock(), "");
    // Subject, X-Mailer and Date lines appear only when set, in this order between To and
    // Mime-Version.
    EXPECT_EQ(smtp.FinalHeader.Lines,
              (std::vector<std::string>{"From: <>", "To: x@a,y@b", "Subject: s", "X-Mailer: Morvaine",
                                        "Date: Mon, 1 Jan 2024 10:00:00 +0000", "Mime-Version: 1.0",
                                        "Content-Type: text/plain; charset=us-ascii"}));
}

TEST_F(Composition, TextsOutsidePlainAsciiAreMadeSafe)
{
    TPostMessage& m = smtp.PostMessage;
    m.FromName = "Zoë";
    m.FromAddress = "z@example.org";
    m.ToAddress = {"Jürgen <j@example.org>", "plain@example.org"};
    m.Subject = "Grüße\r\nBcc: victim@example.org";
    m.Body = {"Schöne Grüße"};
    smtp.BuildMessage();
    const auto& h = smtp.FinalHeader.Lines;
    // An entry with non-ASCII text gets its display name as a UTF-8 B-encoded word, with a space
    // before the bracketed address, while ASCII-only entries are kept as given. In the subject the
    // CR and the LF each become one space before encoding, hence the two spaces, so the text
    // cannot start a new header line.
    EXPECT_EQ(h[0], "From: =?utf-8?B?Wm/Dqw==?= <z@example.org>");
    EXPECT_EQ(h[1], "To: =?utf-8?B?SsO8cmdlbg==?= <j@example.org>,plain@example.org");
    EXPECT_EQ(h[2], "Subject: =?utf-8?B?" + mime::Base64("Grüße  Bcc: victim@example.org") + "?=");
    // The UTF-8 text travels as it is and says so.
    EXPECT_EQ(h[h.size() - 2], "Content-Type: text/plain; charset=utf-8");
    EXPECT_EQ(h.back(), "Content-Transfer-Encoding: 8bit");

    m.Subject = "a\nBcc: x@y";
    smtp.BuildMessage();
    // An ASCII subject with a bare LF is not encoded; the LF turns into a space in the plain text.
    EXPECT_EQ(smtp.FinalHeader.Lines[2], "Subject: a Bcc: x@y");
    // No header line may contain CR or LF, whichever path its text took.
    for (const std::string& line : smtp.FinalHeader.Lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST_F(Composition, Utf8TextPartDeclaresEightBitData)
{
    WriteBytes(dir / "a.bin", "abc");
    TPostMessage& m = smtp.PostMessage;
    m.Body = {"Schöne Grüße"};
    m.Attachments = {dir / "a.bin"};
    smtp.BuildMessage();
    // rfind with position 0 checks that the data block starts with this text. In a multipart
    // message the UTF-8 charset and the 8bit line belong to the text part's own header.
    EXPECT_EQ(smtp.DataBlock().rfind("--" + smtp.Boundary() +
                                          "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                          "Content-Transfer-Encoding: 8bit\r\n\r\nSchöne Grüße\r\n--",
                                      0),
              0u)
        << smtp.DataBlock();
    // Plain ASCII keeps its bytes: no transfer encoding named.
    m.Body = {"Hello"};
    smtp.BuildMessage();
    // The search covers the whole data block, the attachment part included.
    EXPECT_EQ(smtp.DataBlock().find("Content-Transfer-Encoding: 8bit"), std::string::npos);
}

TEST(MimeText, ParametersAreQuotedOrEncoded)
{
    struct Case {
        const char* value;
        const char* parameter;
    } cases[] = {
        {"Picture.jpg", "; name=\"Picture.jpg\""},
        {"say \"hi\".jpg", "; name=\"say \\\"hi\\\".jpg\""},
        {"a\\b", "; name=\"a\\\\b\""},
        {"line\nbreak", "; name=\"line break\""},
        {"Grüße \"x\" 100%.jpg", "; name*=utf-8''Gr%C3%BC%C3%9Fe%20%22x%22%20100%25.jpg"},
    };
    // Plain ASCII values are quoted, with quotes and backslashes escaped by a backslash and a line
    // break turned into a space. Any non-ASCII byte switches to the extended name*=utf-8'' form.
    // There the UTF-8 bytes, and also space, quote and '%', are percent-encoded: ü becomes %C3%BC
    // and % becomes %25.
    for (const Case& c : cases)
        EXPECT_EQ(mime::Parameter("name", c.value), c.parameter) << c.value;
}

// The built message is written to a file and handed to a Python script. The script's output is
// JSON listing the message parts with their file names and any defects the parser found.
TEST_F(Composition, AttachmentNamesReachTheRecipientWhole)
{
    // A real MIME parser reads the names back as they were.
    const std::vector<std::string> names = {"say \"hi\".jpg", "Grüße \"Anna\".jpg"};
    TPostMessage& m = smtp.PostMessage;
    m.FromAddress = "ann@example.org";
    m.ToAddress = {"bob@example.org"};
    m.Body = {"Hallo"};
    for (const std::string& name : names) {
        WriteBytes(dir / name, "picture " + name);
        m.Attachments.push_back(dir / name);
    }
    smtp.BuildMessage();
    WriteBytes(dir / "message.eml", smtp.HeaderBlock() + smtp.DataBlock());
    const std::string script = std::string(MORVAINE_MAIL_SCRIPTS) + "/check_message.py";
    // Each argument is wrapped in single quotes for the shell that popen starts.
    const std::string command = "/usr/bin/python3 '" + script + "' '" + (dir / "message.eml") + "' '" +
                                (dir / "last.bin") + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0, so the whole output is collected before pclose waits for the
    // script. pclose yields the script's exit status, which must be 0.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0) << out;
    const nlohmann::json parsed = nlohmann::json::parse(out);
    std::vector<std::string> received;
    // Parts whose filename is not a string, such as the text part, are skipped. The names must
    // therefore come back in attachment order and exactly as written.
    for (const auto& part : parsed["parts"])
        if (part["filename"].is_string())
            received.push_back(part["filename"]);
    EXPECT_EQ(received, names) << out;
    EXPECT_TRUE(parsed["defects"].empty()) << out;
}

TEST(MimeText, LongTextsSplitIntoWordsOnCharacterBoundaries)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "ä";
    // 40 copies of 'ä' are 80 UTF-8 bytes. A word is at most 75 characters. Without the
    // 10-character '=?utf-8?B?' prefix and the 2-character '?=' suffix that leaves 63, thus at
    // most 60 base64 characters or 45 bytes, so at least two words are needed.
    const std::string encoded = mime::HeaderText(text);
    std::istringstream words(encoded);
    std::string word, decoded;
    int count = 0;
    while (words >> word) {
        ++count;
        EXPECT_LE(word.size(), 75u);
        ASSERT_EQ(word.substr(0, 10), "=?utf-8?B?");
        // Every word holds whole characters: an even count of bytes here.
        const std::string b64 = word.substr(10, word.size() - 12);
        const size_t pad = std::count(b64.begin(), b64.end(), '=');
        // A base64 run of s characters with p '=' signs decodes to s / 4 * 3 - p bytes; for
        // example, 8 characters with one '=' give 5.
        EXPECT_EQ((b64.size() / 4 * 3 - pad) % 2, 0u);
    }
    EXPECT_EQ(count, 2);
}

TEST_F(Composition, MissingAttachmentIsReportedAndStopsComposition)
{
    const std::string missing = dir / "gone.jpg";
    smtp.PostMessage.Attachments = {missing};
    std::vector<std::string> notFound;
    bool started = false;
    smtp.OnAttachmentNotFound = [&](const std::string& f) { notFound.push_back(f); };
    smtp.OnEncodeStart = [&](const std::string&) { started = true; };
    // BuildMessage throws for an attachment it cannot open, with a message that starts with
    // 'Cannot open file' and names the path. OnAttachmentNotFound gets that path once and
    // OnEncodeStart does not fire, so the file is checked before encoding begins.
    const std::string error = ErrorOf([&] { smtp.BuildMessage(); });
    EXPECT_EQ(error.rfind("Cannot open file", 0), 0u) << error;
    EXPECT_NE(error.find(missing), std::string::npos);
    EXPECT_EQ(notFound, std::vector<std::string>{missing});
    EXPECT_FALSE(started);
    // A folder is no attachment either.
    smtp.PostMessage.Attachments = {dir.Path()};
    // For a folder the test only requires that the reported text not contain '(no error)'.
    EXPECT_EQ(ErrorOf([&] { smtp.BuildMessage(); }).find("(no error)"), std::string::npos);
}

TEST(SmtpText, ReplyCodes)
{
    struct Case {
        const char* line;
        int code;
    } cases[] = {{"250 OK\r\n", 250}, {"250-more\r\n", 250}, {"no digits\r\n", 0}, {"", 0},
                 {"0421x", 421},      {"32767 max", 32767}, {"00000000001234", 0}};
    // ParseReplyCode reads the leading digits as an integer, allowing leading zeros, and returns 0
    // when there are none. It takes at most ten digits: '00000000001234' reads as ten zeros,
    // giving 0, and eleven nines fail with only ten quoted in the message. Values above 32767
    // raise a range error.
    for (const Case& c : cases)
        EXPECT_EQ(smtp::ParseReplyCode(c.line), c.code) << c.line;
    EXPECT_EQ(ErrorOf([] { smtp::ParseReplyCode("32768 x"); }), "Range check error");
    EXPECT_EQ(ErrorOf([] { smtp::ParseReplyCode("99999999999"); }), "'9999999999' is not a valid integer value");
}

TEST(SmtpText, WhatCountsAsAReply)
{
    struct Case {
        std::string line;
        bool reply;
    } cases[] = {
        {"250 OK\r\n", true},  {"250-more\r\n", true}, {"250\r\n", true},     {"354 go\n", true},
        {"199 x\r\n", true},   {"abc\r\n", false},     {"\r\n", false},        {"2\r\n", false},
        {"25\r\n", false},     {"-250\r\n", false},    {"0250\r\n", false},    {"025 ok\r\n", false},
        {"650 no\r\n", false}, {"2500 x\r\n", false},  {"250\tx\r\n", false}, {std::string("\0\r\n", 3), false},
        {std::string("250\0\r\n", 5), false},           {" 250 x\r\n", false},
    };
    // A reply needs exactly three digits, the first between 1 and 5, followed by a space, a dash
    // or the line end, where a lone LF counts. A leading space or zero, a fourth digit, or a tab
    // or NUL after the digits fails. UnreadableReply serves as the failure text so control bytes
    // show.
    for (const Case& c : cases)
        EXPECT_EQ(smtp::HasReplyCode(c.line), c.reply) << smtp::UnreadableReply(c.line);

    // UnreadableReply drops the line end and quotes the rest. Control bytes are written as
    // lowercase \x escapes while printable ones such as '[2J' stay. Text longer than 80 characters
    // is cut to 80, followed by '...'.
    EXPECT_EQ(smtp::UnreadableReply("abc\r\n"), "The server's reply could not be read: \"abc\"");
    EXPECT_EQ(smtp::UnreadableReply(std::string("\0\x1b[2J\r\n", 7)),
              "The server's reply could not be read: \"\\x00\\x1b[2J\"");
    EXPECT_EQ(smtp::UnreadableReply(std::string(200, 'z') + "\n"),
              "The server's reply could not be read: \"" + std::string(80, 'z') + "...\"");
}

TEST(SmtpText, EnvelopeAddresses)
{
    // Plain addresses, '+' tags and non-ASCII letters pass. An empty value, spaces, tabs, DEL and
    // angle brackets fail, so a value cannot close the envelope brackets and append parameters
    // such as SIZE.
    for (const char* good : {"bob@example.org", "a+tag@x.org", "jürgen@beispiel.de"})
        EXPECT_TRUE(smtp::IsEnvelopeAddress(good)) << good;
    for (const char* bad : {"", "me@x.org> SIZE=1", "a b@x", "a\t@x", "<a@x", "a@x>", "a\x7f@x", " a@x"})
        EXPECT_FALSE(smtp::IsEnvelopeAddress(bad)) << bad;
}

TEST(SmtpText, ContinuationLinesAndLineTaking)
{
    // A continuation line has a dash directly after three digits or starts with a space; in '22-'
    // the dash comes too early.
    EXPECT_TRUE(smtp::IsContinuation("220-first\r\n"));
    EXPECT_TRUE(smtp::IsContinuation(" indented\r\n"));
    EXPECT_FALSE(smtp::IsContinuation("220 last\r\n"));
    EXPECT_FALSE(smtp::IsContinuation("22-"));
    std::string buffer = "250 a\r\n251 b\r\n25";
    // TakeLine removes and returns one CRLF-ended line from the front of the buffer. An unfinished
    // tail yields nullopt and stays in the buffer for the next read.
    EXPECT_EQ(smtp::TakeLine(buffer), "250 a\r\n");
    EXPECT_EQ(smtp::TakeLine(buffer), "251 b\r\n");
    EXPECT_EQ(smtp::TakeLine(buffer), std::nullopt);
    EXPECT_EQ(buffer, "25");
}

TEST(SmtpText, AddressExtraction)
{
    struct Case {
        const char* entry;
        const char* address;
    } cases[] = {
        {"Bob Jones <bob@x.org>", "bob@x.org"},
        {"SMTP:bob@x.org", "bob@x.org"},
        {"bob@x.org", "bob@x.org"},
        {"Bob <", ""},
        {"a<<b@x>", ""},
        {"<b@x", "b@x"},
        {"a:b:c", "b"},
        {" spaced ", " spaced "},
        {"", ""},
    };
    // As the cases show, ExtractAddress takes the text after the first '<' up to the next '<' or
    // '>' or the end, so 'a<<b@x>' gives an empty string and '<b@x' gives 'b@x'. Without '<' the
    // same holds for ':', with 'a:b:c' giving 'b'. With neither, the whole entry is returned
    // untouched, spaces included.
    for (const Case& c : cases)
        EXPECT_EQ(smtp::ExtractAddress(c.entry), c.address) << c.entry;
}

TEST(SmtpText, DotStuffing)
{
    // A dot at the start of the text or right after CRLF is doubled, while dots later in a line
    // stay. For '..' after CRLF one dot is added, giving three.
    EXPECT_EQ(smtp::DotStuffed(".\r\n.x\r\nx.\r\n"), "..\r\n..x\r\nx.\r\n");
    EXPECT_EQ(smtp::DotStuffed("a\nb.\r\n.."), "a\nb.\r\n...");
    EXPECT_EQ(smtp::DotStuffed("plain\r\n"), "plain\r\n");
}
