/*
 * Checks text before it is handed to JUCE's XML parser. isSafeXml first refuses text that is
 * empty, over the byte bound, or not plain UTF-8 (any control byte other than XML whitespace
 * fails). A Scanner then makes one pass over the bytes, accepting only an optional declaration and
 * a single element tree, within the limits on nesting, element count, attribute count and run
 * length. isSafeToRestore applies the same check to the XML that follows an 8-byte header in a
 * binary state block, and passes anything whose header it does not recognise. isBase64Block checks
 * the "size.characters" form of JUCE's MemoryBlock base64 text against a byte bound.
 */
#include "StoredTextCheck.h"

#include <cstring>
#include <vector>

namespace
{
    bool isXmlSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // JUCE's name characters below 128, as XmlElement checks its names. Names beyond
    // ASCII are refused: JUCE's parser decides those by the C library's locale.
    bool isNameStartChar (char c)
    {
        // ':' may start a name, so "a:b" passes; digits, '-' and '.' may only follow the first
        // character.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    bool isNameChar (char c)
    {
        return isNameStartChar (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    // JUCE's UTF-8 reader trusts a lead byte and steps over the bytes it announces, NUL or
    // not, so every sequence has to be complete and minimal.
    bool isPlainUtf8 (const char* text, size_t numBytes)
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (text);
        size_t i = 0;

        while (i < numBytes)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                // NUL and every other control byte fail here, so none reaches JUCE's reader.
                if (lead < 0x20 && ! isXmlSpace ((char) lead))
                    return false;

                ++i;
                continue;
            }

            size_t extra = 0;
            juce::uint32 code = 0, smallest = 0;

            // Continuation bytes 0x80 to 0xbf, and 0xc0, 0xc1 and 0xf5 upward, fail as leads: the
            // last ones could only start overlong forms or code points beyond 0x10ffff.
            if (lead >= 0xc2 && lead <= 0xdf)       { extra = 1; code = lead & 0x1fu; smallest = 0x80; }
            else if (lead >= 0xe0 && lead <= 0xef)  { extra = 2; code = lead & 0x0fu; smallest = 0x800; }
            else if (lead >= 0xf0 && lead <= 0xf4)  { extra = 3; code = lead & 0x07u; smallest = 0x10000; }
            else                                    return false;

            // The lead needs extra bytes after it: with i at numBytes - 2 and extra 2, numBytes -
            // i is 2, so it fails; i < numBytes keeps the subtraction from wrapping.
            if (numBytes - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const auto next = bytes[i + k];

                if ((next & 0xc0) != 0x80)
                    return false;

                code = (code << 6) | (next & 0x3fu);
            }

            // Fails overlong forms, code points past Unicode and UTF-16 surrogates: e0 80 80
            // decodes to 0, below smallest 0x800.
            if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }

    /** One pass over text that is already known to be plain UTF-8. Every character that
        matters to the structure is ASCII, so it works on bytes. Iterative, so hostile
        nesting costs no stack here. */
    class Scanner
    {
    public:
        Scanner (const char* textToScan, size_t numBytes, const StoredTextCheck::Limits& limitsToKeep)
            : text (textToScan), size (numBytes), limits (limitsToKeep)
        {
        }

        // Anything left after the root (a second element, a comment, stray text) leaves pos short
        // of size and fails.
        bool isSafeDocument()
        {
            if (startsWith ("<?") && ! declaration())
                return false;

            skipSpace();

            if (! element())
                return false;

            skipSpace();
            return pos == size;
        }

    private:
        bool startsWith (const char* s) const
        {
            const auto length = std::strlen (s);
            // Checking the remaining length first keeps memcmp inside the buffer.
            return size - pos >= length && std::memcmp (text + pos, s, length) == 0;
        }

        bool consume (const char* s)
        {
            if (! startsWith (s))
                return false;

            pos += std::strlen (s);
            return true;
        }

        bool skipSpace()
        {
            const auto start = pos;

            while (pos < size && isXmlSpace (text[pos]))
                ++pos;

            return pos != start;
        }

        // Returns 0 without moving when the byte cannot start a name; every caller takes 0 as
        // failure.
        size_t skipName()
        {
            const auto start = pos;

            if (pos < size && isNameStartChar (text[pos]))
                while (pos < size && isNameChar (text[pos]))
                    ++pos;

            return pos - start;
        }

        // Only at the very start, as JUCE's writer puts it: <?xml ... ?>
        bool declaration()
        {
            // "<?xml" must be followed by whitespace, so "<?xmlx" fails; a declaration that never
            // meets "?>" or holds '<' or '&' fails below.
            if (! consume ("<?xml") || pos >= size || ! isXmlSpace (text[pos]))
                return false;

            for (; pos < size; ++pos)
            {
                if (text[pos] == '<' || text[pos] == '&')
                    return false;

                if (consume ("?>"))
                    return true;
            }

            return false;
        }

        bool reference()
        {
            // Only the five predefined entities are named; any other, such as "&nbsp;", fails at
            // the "&#" test.
            for (auto* entity : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
                if (consume (entity))
                    return true;

            if (! consume ("&#"))
                return false;

            const bool hex = consume ("x");
            // The digit cap keeps code within 64 bits, and the check comes before each multiply:
            // 12 decimal digits stay under 10^12, 8 hex digits under 2^32.
            const int maxDigits = hex ? 8 : 12;    // as many as JUCE reads
            juce::uint64 code = 0;
            int digits = 0;

            for (;; ++pos)
            {
                if (pos >= size)
                    return false;

                const auto c = text[pos];

                if (c == ';')
                    break;

                const int value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) c)
                                      : (c >= '0' && c <= '9' ? c - '0' : -1);

                if (value < 0 || ++digits > maxDigits)
                    return false;

                code = code * (hex ? 16u : 10u) + (juce::uint64) value;
            }

            ++pos;
            // "&#;" fails for having no digits, "&#0;" for being zero, and "&#x110000;" for lying
            // past 0x10ffff.
            return digits > 0 && code >= 1 && code <= 0x10ffff;
        }

        bool attribute()
        {
            // attributes counts across the whole document, not per element, so maxAttributes
            // bounds them all together.
            if (++attributes > limits.maxAttributes || skipName() == 0)
                return false;

            skipSpace();

            if (! consume ("="))
                return false;

            skipSpace();

            if (pos >= size || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const auto quote = text[pos++];
            const auto valueStart = pos;

            while (pos < size)
            {
                const auto c = text[pos];

                // A value longer than maxValueBytes raw bytes, references counted as written,
                // fails before its closing quote is reached.
                if (pos - valueStart > limits.maxValueBytes)
                    return false;

                if (c == quote)
                {
                    ++pos;
                    return true;
                }

                if (c == '<')
                    return false;

                if (c == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            return false;
        }

        bool element()
        {
            struct OpenTag
            {
                size_t start, length;
            };

            // Open elements are an explicit stack of name offsets rather than recursion; a start
            // tag fails once maxNesting elements are open, so with maxNesting 4 the deepest
            // element is the fourth level, and elements counts every start tag, empty ones
            // included.
            std::vector<OpenTag> open;

            for (;;)
            {
                // A start tag: '<' and a name at once, so "<!" and "<?" end up here and fail.
                if ((int) open.size() >= limits.maxNesting || ++elements > limits.maxElements || ! consume ("<"))
                    return false;

                const auto nameStart = pos;
                const auto nameLength = skipName();

                if (nameLength == 0)
                    return false;

                bool isEmpty = false;

                for (;;)
                {
                    const bool spaced = skipSpace();

                    if (consume ("/>"))
                    {
                        isEmpty = true;
                        break;
                    }

                    if (consume (">"))
                        break;

                    // Attributes must follow whitespace: "<a b='1'c='2'>" fails at c because
                    // nothing was skipped before it.
                    if (! spaced || ! attribute())
                        return false;
                }

                // A self-closing tag opens nothing; a self-closing root leaves the stack empty and
                // the content loop returns at once.
                if (! isEmpty)
                    open.push_back ({ nameStart, nameLength });

                // Content, up to the next start tag or the end of the outermost element.
                auto runStart = pos;

                // Text runs are bounded from the last tag: runStart moves after each end tag, and
                // a child start tag re-enters the outer loop.
                for (;;)
                {
                    if (open.empty())
                        return true;

                    // Reaching the end with elements still open fails.
                    if (pos >= size || pos - runStart > limits.maxValueBytes)
                        return false;

                    const auto c = text[pos];

                    if (c == '&')
                    {
                        if (! reference())
                            return false;

                        continue;
                    }

                    if (c != '<')
                    {
                        ++pos;
                        continue;
                    }

                    // A '<' not followed by '/' goes back to the outer loop as a child's start
                    // tag.
                    if (! consume ("</"))
                        break;

                    const auto closeStart = pos;
                    const auto closeLength = skipName();
                    const auto& tag = open.back();

                    // An end tag must name the innermost open element byte for byte: "<a></b>"
                    // fails.
                    if (closeLength != tag.length || std::memcmp (text + closeStart, text + tag.start, closeLength) != 0)
                        return false;

                    skipSpace();

                    if (! consume (">"))
                        return false;

                    // Closing the root empties the stack, and the next pass returns true with pos
                    // just after the root's end tag.
                    open.pop_back();
                    runStart = pos;
                }
            }
        }

        const char* const text;
        const size_t size;
        const StoredTextCheck::Limits limits;
        size_t pos = 0;
        int elements = 0, attributes = 0;
    };
}

bool StoredTextCheck::isSafeXml (const char* text, size_t numBytes, const Limits& limits)
{
    // The size bound comes before the UTF-8 walk, so no more than maxTextBytes bytes are ever
    // examined.
    if (text == nullptr || numBytes == 0 || numBytes > limits.maxTextBytes || ! isPlainUtf8 (text, numBytes))
        return false;

    return Scanner (text, numBytes, limits).isSafeDocument();
}

bool StoredTextCheck::isSafeXml (const juce::String& text, const Limits& limits)
{
    return isSafeXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

bool StoredTextCheck::isSafeToRestore (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;

    // Data too short for a header plus any text passes as it is; exactly 8 bytes passes.
    if (data == nullptr || sizeInBytes <= headerBytes)
        return true;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)    // "VC2!": anything else JUCE does not parse
        return true;

    // The second little-endian word is the text's length; zero, or a value at or above 2^31 that
    // turns negative as an int, passes.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return true;

    const auto available = sizeInBytes - headerBytes;
    const auto* text = bytes + headerBytes;

    // With sizeInBytes 20, available is 12; a length of 5 requires text[5] to be NUL and checks
    // the first 5 bytes.
    if (length < available)
        return text[length] == 0 && isSafeXml (text, (size_t) length, stateLimits);

    // A length reaching to the end of the data or beyond: JUCE takes what is there, and a
    // NUL at the very end is still the text's terminator.
    const auto textBytes = text[available - 1] == 0 ? available - 1 : available;
    // With available 12 and a length of 40, only 11 bytes are checked when the last byte is NUL,
    // otherwise all 12.
    return isSafeXml (text, (size_t) textBytes, stateLimits);
}

bool StoredTextCheck::isBase64Block (const juce::String& text, size_t maxBytes)
{
    // The alphabet of JUCE's MemoryBlock encoding, which is not RFC 4648's.
    static constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    // indexOfChar gives -1 when there is no dot, so the dot <= 0 test fails both a missing dot and
    // an empty count.
    const auto dot = text.indexOfChar ('.');
    const auto sizeText = text.substring (0, dot);
    // maxDigits is the digit count of maxBytes (8192 gives 4), so the count cannot overflow; a
    // leading zero fails except for "0" alone.
    const auto maxDigits = juce::String ((juce::uint64) maxBytes).length();

    if (dot <= 0 || dot > maxDigits || ! sizeText.containsOnly ("0123456789") || (dot > 1 && sizeText[0] == '0'))
        return false;

    const auto size = (size_t) sizeText.getLargeIntValue();

    if (size > maxBytes)
        return false;

    const auto encoded = text.substring (dot + 1);
    // Each character carries six bits: a 10-byte block needs (80 + 5) / 6 = 14 characters, no more
    // and no fewer.
    return (size_t) encoded.length() == ((size << 3) + 5) / 6 && encoded.containsOnly (alphabet);
}
