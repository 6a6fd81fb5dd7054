/*
 * Tests StoredTextCheck from its callers' side. isSafeXml must take everything JUCE's XmlElement
 * writer produces, yet refuse misplaced declarations, DOCTYPE, comments, CDATA, processing
 * instructions, unknown entities and malformed UTF-8, and it must enforce each bound in Limits.
 * isSafeToRestore is fed state blobs built by the local blob helper and by fixture files, and
 * isBase64Block is fed variants of JUCE's base64 form. The table-driven tests name each case with
 * SCOPED_TRACE, so a failure shows which input went wrong.
 */
#include <gtest/gtest.h>

#include "engine/StoredTextCheck.h"

#include <string>

namespace
{
    // Bounds out of the way, for the cases about the form of the text.
    constexpr StoredTextCheck::Limits roomy { 1024 * 1024, 32, 1000000, 1000000, 1024 * 1024 };

    // Defaults to roomy, whose bounds no form case reaches, so a false result there comes from the
    // form of the text alone.
    bool isSafe (const std::string& text, const StoredTextCheck::Limits& limits = roomy)
    {
        return StoredTextCheck::isSafeXml (text.data(), text.size(), limits);
    }

    // Builds depth opening tags followed by as many closing ones, each inside the last; depth 2
    // gives "<a><a></a></a>".
    juce::String nested (int depth)
    {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    }

    /** A state blob in the framework's framing, from raw bytes and an explicit length field. */
    std::string blob (const std::string& text, juce::int32 lengthField, bool withTerminator = true)
    {
        // Frames text as the restore expects it: four magic bytes, then lengthField as four bytes
        // with the lowest first (13 becomes 13, 0, 0, 0), then the text and, unless withTerminator
        // is false, a NUL. The length is passed apart from the text so that cases can make it
        // disagree with the bytes that follow.
        std::string b ("VC2!");

        for (int i = 0; i < 4; ++i)
            b += (char) ((lengthField >> (8 * i)) & 0xff);

        b += text;

        if (withTerminator)
            b += '\0';

        return b;
    }

    bool isSafeToRestore (const std::string& bytes)
    {
        // Passes the byte count as an int, the type isSafeToRestore takes.
        return StoredTextCheck::isSafeToRestore (bytes.data(), (int) bytes.size());
    }

    juce::File hostileInput (const char* name)
    {
        // Fixtures are found under the source tree named by KORVALIN_SOURCE_DIR, so the result
        // does not depend on the working directory.
        return juce::File (KORVALIN_SOURCE_DIR).getChildFile ("tests/fixtures/hostile-inputs").getChildFile (name);
    }
}

//==============================================================================
TEST (StoredTextCheck, AcceptsWhatJucesWriterWrites)
{
    // The attribute values and text hold quotes, ampersands, '<', '>', tabs, line breaks and
    // non-ASCII characters that the writer has to escape, and the check has to take whatever the
    // writer then emits.
    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", "pass");
    value->setAttribute ("val", juce::String::fromUTF8 ("<3you & \"quotes\" 'apostrophes' \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x99 tab\there\r\nnew line  "));

    auto* setup = root.createNewChildElement ("VALUE");
    setup->setAttribute ("name", "audioSetup");
    auto* device = setup->createNewChildElement ("DEVICESETUP");
    device->setAttribute ("deviceType", "ALSA");
    device->createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keys > 1");
    // A raw control character is refused in the form cases, so this passes only if the writer's
    // form for it is one the check accepts.
    device->addTextElement (juce::String::fromUTF8 ("text <with> & marks\r\nand \x01 a control character"));

    // Covers the writer's default form with its declaration and line breaks, a single line with
    // the declaration, and a single line without it.
    for (const auto& format : { juce::XmlElement::TextFormat(),
                                juce::XmlElement::TextFormat().singleLine(),
                                juce::XmlElement::TextFormat().singleLine().withoutHeader() })
    {
        const auto text = root.toString (format);
        // Shows the written text when the expectation fails.
        SCOPED_TRACE (text);
        EXPECT_TRUE (StoredTextCheck::isSafeXml (text, roomy));
    }
}

TEST (StoredTextCheck, DecidesEachFormOfText)
{
    struct Case { const char* name; std::string text; bool safe; };

    // As these cases have it, a declaration is taken only as the very first bytes and only once.
    // The five predefined entities are taken only in lower case. Character references are taken up
    // to twelve decimal digits and up to the last Unicode code point, 1114111 in decimal or 10FFFF
    // in hex. Names must be ASCII and start with a letter, '_' or ':'. Inputs with a NUL inside
    // are built with an explicit length, because a literal would end at the NUL.
    const Case cases[] = {
        { "empty element",                         "<a/>",                                              true },
        { "declaration, element",                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <a b=\"1\"/>", true },
        { "white space around",                    "\r\n <a>\n</a> \r\n",                               true },
        { "single quotes",                         "<a b='x\"y'/>",                                     true },
        { "all five entities",                     "<a b=\"&amp;&quot;&apos;&lt;&gt;\">&amp;&lt;</a>",  true },
        { "character references",                  "<a b=\"&#65;&#x1F399;&#1114111;&#x10FFFF;\"/>",     true },
        { "twelve decimal digits",                 "<a b=\"&#000000000065;\"/>",                         true },
        { "raw '>' in text and value",             "<a b=\">\">></a>",                                  true },
        { "UTF-8 text",                            "<a b=\"\xc3\xa9\">\xe2\x82\xac\xf0\x9f\x8e\x99</a>", true },

        { "nothing",                               "",                                                  false },
        { "no element",                            "just text",                                         false },
        { "two elements",                          "<a/><b/>",                                          false },
        { "text after the element",                "<a/>tail",                                          false },
        { "unclosed element",                      "<a><b></b>",                                        false },
        { "wrong end tag",                         "<a></b>",                                           false },
        { "cut off in a tag",                      "<a b=\"1\"",                                        false },
        { "attribute without quotes",              "<a b=1/>",                                          false },
        { "attributes run together",               "<a b=\"1\"c=\"2\"/>",                               false },
        { "'<' in a value",                        "<a b=\"<\"/>",                                      false },
        { "name beyond ASCII",                     "<\xc3\xa9/>",                                       false },
        { "names as JUCE allows them",             "<_a:b-c.1 :x='' _y.2=''/>",                         true },
        { "element name starting with a digit",    "<1a/>",                                             false },
        { "attribute name starting with a digit",  "<a 1b=''/>",                                        false },
        { "attribute name starting with '-'",      "<a -b=''/>",                                        false },
        { "element name starting with '.'",        "<.a/>",                                             false },
        { "space after '<'",                       "< a/>",                                             false },
        { "processing instruction in an element",  "<a><?x?>b</a>",                                     false },
        { "processing instruction first",          "<?x?><a/>",                                         false },
        { "declaration not at the start",          " <?xml version=\"1.0\"?><a/>",                      false },
        { "declaration twice",                     "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", false },
        { "declaration never ends",                "<?xml version=\"1.0\"<a/>",                         false },
        { "DOCTYPE",                               "<!DOCTYPE a><a/>",                                  false },
        { "entity declaration",                    "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a b=\"&e;\"/>",  false },
        { "comment",                               "<a><!-- c --></a>",                                 false },
        { "CDATA",                                 "<a><![CDATA[x]]></a>",                              false },
        { "undeclared entity",                     "<a>&e;</a>",                                        false },
        { "entity named like an element",          "<a>&<b><?x?>c</b>;</a>",                            false },
        { "bare ampersand",                        "<a>fish & chips</a>",                               false },
        { "entity without ';'",                    "<a>&amp</a>",                                       false },
        { "upper-case entity",                     "<a>&AMP;</a>",                                      false },
        { "reference cut off at the end",          "<a b=\"&#X",                                        false },
        { "hex reference cut off",                 "<a b=\"&#x",                                        false },
        { "reference with 'X'",                    "<a b=\"&#X41;\"/>",                                 false },
        { "reference to nothing",                  "<a b=\"&#;\"/>",                                    false },
        { "reference to NUL",                      "<a b=\"&#0;\"/>",                                   false },
        { "reference beyond Unicode",              "<a b=\"&#x110000;\"/>",                             false },
        { "reference with too many digits",        "<a b=\"&#0000000000065;\"/>",                       false },
        { "decimal reference with a letter",       "<a b=\"&#6x;\"/>",                                  false },
        { "NUL inside",                            std::string ("<a b=\"x\0\"/>", 10),                  false },
        { "control character",                     "<a b=\"\x01\"/>",                                   false },
        { "byte 0xFF",                             "<a b=\"\xff\xff\xff\"/>",                           false },
        { "UTF-8 cut off at the end",              "<a/>\xf0\x9f",                                      false },
        { "continuation byte alone",               "<a>\x80</a>",                                       false },
        { "overlong encoding",                     "<a>\xc0\xbc</a>",                                   false },
        { "encoded surrogate",                     "<a>\xed\xa0\x80</a>",                               false },
        { "beyond Unicode",                        "<a>\xf4\x90\x80\x80</a>",                           false },
        { "UTF-8 byte order mark",                 "\xef\xbb\xbf<a/>",                                  false },
        { "UTF-16",                                std::string ("\xff\xfe<\0a\0/\0>\0", 10),            false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isSafe (c.text), c.safe);
    }
}

// The cases trace the bounds in this order: 40 bytes of text in all, nesting 3 deep, 4 elements, 5
// attributes across the whole text, and 8 bytes for one attribute value or one run of text. For
// example, "<a b='xxxxxxxx' c='xxxxxxxx' d='xxxxx'/>" is exactly 40 bytes and passes, while one
// more 'x' makes 41 and fails.
TEST (StoredTextCheck, BoundsSizeNestingElementsAndAttributes)
{
    const StoredTextCheck::Limits limits { 40, 3, 4, 5, 8 };

    struct Case { const char* name; std::string text; bool safe; };

    // Values are counted as written, not decoded: "&lt;&lt;" is 8 bytes and passes, although it
    // stands for two characters. The run bound holds for each run separately, so two runs of 8 on
    // either side of an element both pass.
    const Case cases[] = {
        { "nesting at the bound",        "<a><b><c/></b></a>",                          true },
        { "nesting beyond",              "<a><b><c><d/></c></b></a>",                   false },
        { "elements at the bound",       "<a><b/><b/><b/></a>",                         true },
        { "elements beyond",             "<a><b/><b/><b/><b/></a>",                     false },
        { "attributes at the bound",     "<a b='' c=''><d e='' f='' g=''/></a>",        true },
        { "attributes beyond",           "<a b='' c=''><d e='' f='' g='' h=''/></a>",   false },
        { "text at the bound",           "<a b='xxxxxxxx' c='xxxxxxxx' d='xxxxx'/>",    true },
        { "text beyond",                 "<a b='xxxxxxxx' c='xxxxxxxx' d='xxxxxx'/>",   false },
        { "value at the bound",          "<a b='&lt;&lt;'/>",                           true },
        { "value beyond",                "<a b='&lt;&lt;x'/>",                          false },
        { "a run of text at the bound",  "<a>" + std::string (8, 'x') + "<b/>" + std::string (8, 'x') + "</a>", true },
        { "a run of text beyond",        "<a>" + std::string (9, 'x') + "<b/></a>",     false },
        { "a run after an element",      "<a><b/>" + std::string (9, 'x') + "</a>",     false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isSafe (c.text, limits), c.safe);
    }

    // Under roomy the nesting bound is 32, so 100000 levels must be refused, and, as the message
    // says, without recursing.
    EXPECT_FALSE (isSafe (nested (100000).toStdString())) << "checked without recursing";
}

// Settings fixtures are plain text and go to isSafeXml, while state fixtures are framed blobs and
// go to isSafeToRestore. ASSERT_TRUE ends the test when a fixture cannot be read, so a missing
// file never counts as refused.
TEST (StoredTextCheck, HostileInputsAreRefused)
{
    for (auto* name : { "settings-pi-hang.settings", "settings-recursive-entity.settings" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (hostileInput (name).loadFileAsData (bytes));
        EXPECT_FALSE (isSafe (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize())));
    }

    for (auto* name : { "state-pi-hang.vc2", "state-recursive-entity.vc2" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (hostileInput (name).loadFileAsData (bytes));
        EXPECT_FALSE (StoredTextCheck::isSafeToRestore (bytes.getData(), (int) bytes.getSize()));
    }
}

//==============================================================================
TEST (StoredTextCheck, StateFramingIsReadAsJuceReadsIt)
{
    const std::string text = "<VantuState brightness=\"42\"/>";
    // n is 29, the byte count of the text, which the blob helper stores as the length field.
    const auto n = (juce::int32) text.size();

    struct Case { const char* name; std::string bytes; bool safe; };

    // Input without the magic, with other magic, or with a length of 0 or below is accepted
    // whatever follows it. Otherwise the counted text must be safe. A length of n - 2 = 27 cuts
    // the element inside its tag, and n + 5 takes a NUL into the counted bytes, so both are
    // refused. A length that runs past the data is accepted only when the text is safe.
    const Case cases[] = {
        // What JUCE never parses passes: the restore treats it as a blob it cannot read.
        { "nothing",                         {},                                  true },
        { "header only",                     blob ("", 0, false),                 true },
        { "other magic",                     "VC3!" + blob (text, n).substr (4),  true },
        { "length 0",                        blob (text, 0),                      true },
        { "negative length",                 blob ("<a><?x?>b</a>", -5),          true },

        { "as copyXmlToBinary writes it",    blob (text, n),                      true },
        { "data after the terminator",       blob (text, n) + "JUCEPrivateData",  true },
        { "without the terminator",          blob (text, n, false),               true },
        { "length beyond the data",          blob (text, 100000),                 true },

        { "no NUL after the length",         blob (text, n - 2),                  false },
        { "length counts a NUL inside",      blob (text + std::string (1, '\0') + "<a/>", n + 5), false },
        { "unsafe text",                     blob ("<a><?x?>b</a>", 13),          false },
        { "cut off in a reference",          blob ("<a b=\"&#X", 9),              false },
        { "cut off in a reference, no NUL",  blob ("<a b=\"&#X", 9, false),       false },
        { "length beyond, unsafe",           blob ("<a b=\"&#X", 100),            false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isSafeToRestore (c.bytes), c.safe);
    }

    // A null pointer with size 0 is accepted, just as no bytes are.
    EXPECT_TRUE (StoredTextCheck::isSafeToRestore (nullptr, 0));
}

TEST (StoredTextCheck, Base64IsTakenOnlyInTheFormJuceWrites)
{
    const auto encoded = [] (const char* bytes, size_t size) { return juce::MemoryBlock (bytes, size).toBase64Encoding(); };
    // The blob is 13 bytes: 4 of magic, a length of 4 in 4 bytes, the 4 bytes of "<a/>" and a NUL.
    // JUCE writes the size, a dot, then the encoded bytes.
    const auto state = encoded ("VC2!\x04\0\0\0<a/>", 13);

    struct Case { const char* name; juce::String text; bool taken; };

    // Only that exact form is taken: a decimal size with no sign, space or leading zero, then a
    // dot, then exactly the characters that size needs. The decoded size must also be within the
    // bound, so 100 bytes passes and 101 fails. Changing the declared 13 to 12 or 14, or adding
    // one character, is refused, and so is text with no size prefix.
    const Case cases[] = {
        { "as JUCE writes it",            state,                                  true },
        { "nothing encoded",              "0.",                                   true },
        { "at the bound",                 encoded (std::string (100, 'x').data(), 100), true },
        { "beyond the bound",             encoded (std::string (101, 'x').data(), 101), false },
        { "declares -1",                  "-1.",                                  false },
        { "declares two gigabytes",       "2000000000.",                          false },
        { "declares more than it holds",  "14" + state.fromFirstOccurrenceOf (".", true, false), false },
        { "declares less than it holds",  "12" + state.fromFirstOccurrenceOf (".", true, false), false },
        { "one character too many",       state + "A",                            false },
        { "a character of another alphabet", state.dropLastCharacters (1) + "=", false },
        { "a leading zero",               "0" + state,                            false },
        { "a sign",                       "+" + state,                            false },
        { "a space",                      " " + state,                            false },
        { "no dot",                       "13",                                   false },
        { "empty",                        "",                                     false },
        { "standard base64",              "VkMyIQAAAABzdGF0ZQ==",                  false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The second argument is the bound in decoded bytes, which the at-the-bound cases test
        // against.
        EXPECT_EQ (StoredTextCheck::isBase64Block (c.text, 100), c.taken);
    }

    // JUCE decodes the same text back to all 13 bytes, so the accepted case is JUCE's own form.
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (state));
    EXPECT_EQ (decoded.getSize(), 13u);
}
