/*
 * Exercises VdfnGraphLoader from outside: graph XML goes in as a string or a short-lived file, and
 * either the returned description or the text of the thrown VistaExceptionBase is compared.
 * Refusals mostly pass through ParseError, which turns the exception into a string so that a table
 * of bad inputs can be checked by one parameterised test. Encode builds the same small graph in
 * several byte layouts for a second parameterised test. Line numbers matter throughout, so blank
 * lines and line ends inside the test strings are part of what is tested.
 */
#include "common/TestCases.h"

#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {
// The file name is fixed, so expected messages begin with "bad.xml:". Input that the loader
// accepts gives "(no error)", which matches no expected message and so shows up as a failed
// comparison. Exceptions of other types are not caught here and reach gtest.
std::string ParseError(const std::string& strXml) {
    try {
        VdfnGraphLoader::ParseString(strXml, "bad.xml");
    } catch (const VistaExceptionBase& oException) {
        return oException.GetExceptionText();
    }
    return "(no error)";
}

// A file of its own per test, removed again at the end.
class TempFile {
public:
    explicit TempFile(const std::string& strText) {
        // A writable array, not a pointer to a literal, because mkstemp replaces the six X
        // characters in place with the name it chose.
        char acName[] = "/tmp/VdfnGraphLoaderTestXXXXXX";
        const int nFd = mkstemp(acName);
        m_strPath = acName;
        // mkstemp has already created the file; the text is written by path through a stream, so
        // the descriptor is not needed.
        close(nFd);
        // The stream is a temporary that dies at the end of this statement, which flushes and
        // closes it. The loader therefore finds the whole text as soon as the constructor returns.
        std::ofstream(m_strPath, std::ios::binary) << strText;
    }
    ~TempFile() { std::remove(m_strPath.c_str()); }
    const std::string& GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
};
} // namespace

using Params = std::vector<std::pair<std::string, std::string>>;

TEST(VdfnGraphLoaderTest, ReadsNodesWithTheirParametersAndEdgesWithTheirLines) {
    const VdfnGraphDescription oDescription = VdfnGraphLoader::ParseString(
        "<?xml version=\"1.0\"?>\n"
        "<!-- a comment -->\n"
        "<graph>\n"
        "  <node name=\"rng\" type=\"RandomNumber\">\n"
        "    <param min=\" 0 \" max=\"1e3\" path=\"../x &amp; y.py\"/>\n"
        "  </node>\n"
        "  <node name=\"cc\" type=\"ColorChanger\"/>\n"
        "  <node name=\"empty\" type=\"Timer\"><param/></node>\n"
        "  <edge fromnode=\"rng\" fromport=\"out\"\n"
        "        tonode=\"cc\" toport=\"change_red\"/>\n"
        "</graph>\n",
        "g.xml");
    EXPECT_EQ(oDescription.strFile, "g.xml");
    // ASSERT ends the test here on a wrong count, so the indexing below stays in range.
    ASSERT_EQ(oDescription.vecNodes.size(), 3u);

    const auto& oRng = oDescription.vecNodes[0];
    EXPECT_EQ(oRng.strName, "rng");
    EXPECT_EQ(oRng.strType, "RandomNumber");
    EXPECT_EQ(oRng.nLine, 4);
    // Kept apart from vecParams because a node may hold a <param/> without attributes: the third
    // node has the flag set and an empty list, the second has neither.
    EXPECT_TRUE(oRng.bHasParam);
    // Text is passed on unchanged, in file order: no trimming, no path resolution.
    EXPECT_EQ(oRng.vecParams, (Params{{"min", " 0 "}, {"max", "1e3"}, {"path", "../x & y.py"}}));

    const auto& oCc = oDescription.vecNodes[1];
    EXPECT_EQ(oCc.nLine, 7);
    EXPECT_FALSE(oCc.bHasParam);
    EXPECT_TRUE(oCc.vecParams.empty());

    const auto& oEmpty = oDescription.vecNodes[2];
    EXPECT_TRUE(oEmpty.bHasParam);
    EXPECT_TRUE(oEmpty.vecParams.empty());

    ASSERT_EQ(oDescription.vecEdges.size(), 1u);
    const auto& oEdge = oDescription.vecEdges[0];
    EXPECT_EQ(oEdge.strFromNode, "rng");
    EXPECT_EQ(oEdge.strFromPort, "out");
    EXPECT_EQ(oEdge.strToNode, "cc");
    EXPECT_EQ(oEdge.strToPort, "change_red");
    EXPECT_EQ(oEdge.nLine, 9);
}

TEST(VdfnGraphLoaderTest, TakesAByteOrderMarkADeclarationCommentsAndBlanksAroundTheGraph) {
    const VdfnGraphDescription oDescription = VdfnGraphLoader::ParseString(
        "\xEF\xBB\xBF\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before -->\n<graph>\n"
        "<node name=\"a\" type=\"T\"/>\n</graph>\n<!-- after -->\n \t\n",
        "g.xml");
    ASSERT_EQ(oDescription.vecNodes.size(), 1u);
    EXPECT_EQ(oDescription.vecNodes[0].nLine, 5);
}

TEST(VdfnGraphLoaderTest, AnEmptyGraphHasNeitherNodesNorEdges) {
    const VdfnGraphDescription oDescription = VdfnGraphLoader::ParseString("<graph/>", "e.xml");
    EXPECT_TRUE(oDescription.vecNodes.empty());
    EXPECT_TRUE(oDescription.vecEdges.empty());
}

// Windows line ends, old Mac ones (a carriage return alone), and the two mixed.
TEST(VdfnGraphLoaderTest, CountsLinesAcrossEveryKindOfLineEnd) {
    for (const std::string strEnd : {"\r\n", "\r"}) {
        // Names the round in a failure message, since the line ends themselves would not be
        // readable there.
        SCOPED_TRACE(strEnd == "\r" ? "CR" : "CRLF");
        const VdfnGraphDescription oDescription = VdfnGraphLoader::ParseString(
            "<graph>" + strEnd + strEnd +
                "<node name=\"a\" type=\"T\"/>\r\n<edge fromnode=\"a\" "
                "fromport=\"o\" tonode=\"a\" toport=\"i\"/>" +
                strEnd + "</graph>",
            "ends.xml");
        EXPECT_EQ(oDescription.vecNodes.at(0).nLine, 3);
        EXPECT_EQ(oDescription.vecEdges.at(0).nLine, 4);
        // The same counting must hold on the error path, not just in a description.
        EXPECT_EQ(ParseError("<graph>" + strEnd + "<node/>" + strEnd + "</graph>"),
                  "bad.xml:2: <node> without a name");
    }
}

namespace {
using namespace std::string_literals;

// The text, whose characters are all below U+0100, in the encoding: Latin-1 or UTF-16 and UTF-32
// of either byte order, with or without a byte order mark.
std::string Encode(const std::u32string& strText, const char* pcEncoding, bool bMark = false) {
    const std::string strName = pcEncoding;
    // The name alone decides the layout: "latin1" gives one byte per character, a name containing
    // "16" two, and the others four. Without "BE" in the name the low byte comes first.
    const std::size_t nWidth = strName == "latin1" ? 1 : strName.find("16") != strName.npos ? 2 : 4;
    const bool bBigEndian = strName.find("BE") != strName.npos;
    std::string strBytes;
    // The mark goes through the same loop as the text, so it takes on the byte order by itself:
    // U+FEFF becomes FF FE in UTF-16LE and FE FF in UTF-16BE.
    for (const char32_t cChar : (bMark ? U"\ufeff" : U"") + strText)
        for (std::size_t n = 0; n < nWidth; ++n) {
            // Picks which byte of the character comes next. For U+00E4 in UTF-16BE the shifts are
            // 8 then 0, giving 00 E4; in UTF-16LE they are 0 then 8, giving E4 00.
            const std::size_t nShift = 8 * (bBigEndian ? nWidth - 1 - n : n);
            strBytes += static_cast<char>((cChar >> nShift) & 0xff);
        }
    return strBytes;
}

// The base is the first element of the aggregate, so a case is written as its name followed by its
// bytes.
struct EncodingCase : NamedCase {
    std::string strXml;
};

// Sixty characters take 60 bytes in Latin-1, 120 in UTF-16 or UTF-8 and 240 in UTF-32, so a line
// count that confused bytes of one encoding with another would drift before the later elements.
// The parentheses matter: braces would make a string of two characters.
const std::u32string SsLongName(60, U'\u00e4');
const std::u32string SsEncodedGraph =
    U"<graph>\n<node name=\"" + SsLongName +
    U"\" type=\"T\"/>\n\n<node name=\"b\" type=\"T\"/>\n"
    U"<edge fromnode=\"b\" fromport=\"o\" tonode=\"b\" toport=\"i\"/>\n</graph>\n";
} // namespace

class VdfnGraphLoaderEncodingTest : public testing::TestWithParam<EncodingCase> {};

// Line numbers count in the file's characters, whatever the encoding and line ends; names come
// out in UTF-8.
TEST_P(VdfnGraphLoaderEncodingTest, CountsLinesAndReadsNamesInTheFilesEncoding) {
    const VdfnGraphDescription oDescription =
        VdfnGraphLoader::ParseString(GetParam().strXml, "e.xml");
    ASSERT_EQ(oDescription.vecNodes.size(), 2u);
    // C3 A4 is U+00E4 in UTF-8, so the expected name has 120 bytes for its 60 characters.
    std::string strLongName;
    for (std::size_t n = 0; n < SsLongName.size(); ++n)
        strLongName += "\xc3\xa4";
    EXPECT_EQ(oDescription.vecNodes[0].strName, strLongName);
    EXPECT_EQ(oDescription.vecNodes[1].nLine, 4);
    EXPECT_EQ(oDescription.vecEdges.at(0).nLine, 5);
    // Half of the bytes is a document broken off in the middle, which must be refused in each
    // encoding. Where the cut falls differs, so just the eight characters of "bad.xml:" are
    // compared; "(no error)" would not match them.
    EXPECT_EQ(ParseError(GetParam().strXml.substr(0, GetParam().strXml.size() / 2)).substr(0, 8),
              "bad.xml:");
}

// The cases differ in how the encoding can be told: Latin-1 by its declaration, three by their
// mark, and Utf16BigEndian by neither, so there the bytes themselves must do. The Latin-1
// declaration has no line end after it, which keeps the line numbers equal in all cases.
INSTANTIATE_TEST_SUITE_P(
    Encodings, VdfnGraphLoaderEncodingTest,
    testing::Values(
        EncodingCase{
            "Latin1",
            Encode(U"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + SsEncodedGraph, "latin1")},
        EncodingCase{"Utf16LittleEndianWithMark", Encode(SsEncodedGraph, "UTF-16LE", true)},
        EncodingCase{"Utf16BigEndian", Encode(SsEncodedGraph, "UTF-16BE")},
        EncodingCase{"Utf32LittleEndianWithMark", Encode(SsEncodedGraph, "UTF-32LE", true)},
        EncodingCase{"Utf32BigEndianWithMark", Encode(SsEncodedGraph, "UTF-32BE", true)}),
    CaseName());

TEST(VdfnGraphLoaderTest, ReadsTheReferencesXmlKnowsAndAnyAmpersandInAComment) {
    const VdfnGraphDescription oDescription = VdfnGraphLoader::ParseString(
        "<graph><!-- R&D --><node name=\"R&amp;D &lt;&gt;&quot;&apos; &#233;&#xE9;\" "
        "type=\"T\"/><node name=\"&#x0000000000000000041;&#00000000000000000065;\" type=\"T\"/>"
        "</graph>",
        "refs.xml");
    // Decimal 233 and hexadecimal E9 are the same character, C3 A9 in UTF-8. Likewise 0x41 and 65
    // below both give A, however many zeros lead the number.
    EXPECT_EQ(oDescription.vecNodes.at(0).strName, "R&D <>\"' \xc3\xa9\xc3\xa9");
    EXPECT_EQ(oDescription.vecNodes.at(1).strName, "AA");
}

namespace {
// Texts holding a NUL are written with the s suffix, as a plain literal would end at the first NUL
// when turned into a string.
struct BadFileCase : NamedCase {
    // A string, so that a case may hold NUL characters.
    std::string strXml;
    // The complete exception text, compared word for word, so rewording a message in the loader
    // means changing it here as well.
    const char* pcMessage;
};

const BadFileCase SaBadFiles[] = {
    {"Empty", "", "bad.xml:1: the XML is not well-formed: No document element found"},
    {"OnlyAComment", "<!-- nothing -->\n",
     "bad.xml:2: the XML is not well-formed: No document element found"},
    {"UnclosedElement", "<graph>\n<node name=\"a\" type=\"T\">\n</graph>",
     "bad.xml:3: the XML is not well-formed: Start-end tags mismatch"},
    {"BrokenAttribute", "<graph>\n\n<node name=a/></graph>",
     "bad.xml:3: the XML is not well-formed: Error parsing element attribute"},
    {"WrongRoot", "<graf/>",
     "bad.xml:1: unknown element <graf>; a graph file holds one <graph> element"},
    {"TwoGraphs", "<graph/>\n<graph/>",
     "bad.xml:2: a second <graph> element; a graph file holds one"},
    {"GraphAttribute", "<graph name=\"x\"/>", "bad.xml:1: unknown attribute 'name' of <graph>"},
    {"UnknownElementInGraph", "<graph>\n  <nodes/>\n</graph>",
     "bad.xml:2: unknown element <nodes> in <graph>; known are <node> and <edge>"},
    {"TextInGraph", "<graph>\n stray words that run on and on\n</graph>",
     "bad.xml:2: unexpected text 'stray words that run...' in <graph>"},
    {"TextOverLines", "<graph>\nfoo\r\nbar\n</graph>",
     "bad.xml:2: unexpected text 'foo\\nbar' in <graph>"},
    {"TextWithTerminalCommands", "<graph/>\x1b[2J\tall good",
     "bad.xml:1: unexpected text '\\x1b[2J\\tall good' in the document"},
    {"TextBeforeTheGraph", "before<graph/>", "bad.xml:1: unexpected text 'before' in the document"},
    {"TextAfterTheGraph", "<graph/>\n\nafter\n",
     "bad.xml:3: unexpected text 'after' in the document"},
    {"EscapedTextAfterTheGraph", "<graph/>&amp;", "bad.xml:1: unexpected text '&' in the document"},
    {"NulAndGarbageAfterTheGraph", "<graph>\n</graph>\n\0garbage"s,
     "bad.xml:3: unexpected NUL character; a graph file is text"},
    {"NulAndGarbageAfterTheGraphInUtf16",
     Encode(U"<graph>\n</graph>\n"s + U'\0' + U"<junk>garbage & more", "UTF-16LE", true),
     "bad.xml:3: unexpected NUL character; a graph file is text"},
    {"BareAmpersand", "<graph>\n<node name=\"R&D\" type=\"T\"/></graph>",
     "bad.xml:2: an '&' that begins no entity: write &amp; for the character &"},
    {"UnknownEntity",
     "<graph>\n<node name=\"a\" type=\"T\"/>\n<node name=\"x&nbsp;y\" type=\"T\"/>"
     "</graph>",
     "bad.xml:3: unknown entity '&nbsp;': XML knows &amp; &lt; &gt; &quot; &apos; and characters "
     "by number, such as &#233;"},
    {"AmpersandAfterAValueThatLooksLikeMarkup",
     "<graph>\n<node name=\"a<?\" type=\"T\"/>\n<node name=\"b<!--\" type=\"T\"/>\n"
     "<node name=\"c&x\" type=\"T\"/></graph>",
     "bad.xml:4: an '&' that begins no entity: write &amp; for the character &"},
    {"UnknownEntityBeforeALaterFault",
     "<graph>\n<node name=\"&e;\" type=\"T\"/>\n<node name=\"a\" typo=\"T\"/></graph>",
     "bad.xml:2: unknown entity '&e;': XML knows &amp; &lt; &gt; &quot; &apos; and characters by "
     "number, such as &#233;"},
    {"UnknownEntityAfterAnEarlierFault",
     "<graph>\n<node name=\"a\" typo=\"T\"/>\n<node name=\"&e;\" type=\"T\"/></graph>",
     "bad.xml:2: unknown attribute 'typo' of <node>"},
    {"NulInTheGraph", "<graph>\n\0</graph>"s,
     "bad.xml:2: unexpected NUL character; a graph file is text"},
    {"NulAfterAnEarlierFault", "<graph a=>\n\0"s,
     "bad.xml:1: the XML is not well-formed: Error parsing element attribute"},
    {"ProcessingInstructionAfterTheGraph", "<graph/>\n<?pi x?>",
     "bad.xml:2: unexpected processing instruction <?pi?> in the document"},
    {"ProcessingInstructionInANode", "<graph>\n<node name=\"a\" type=\"T\"><?pi?></node></graph>",
     "bad.xml:2: unexpected processing instruction <?pi?> in <node>"},
    {"Doctype",
     "<!DOCTYPE graph [<!ENTITY x \"hi\">]>\n<graph><node name=\"&x;\" type=\"T\"/></graph>",
     "bad.xml:1: unexpected <!DOCTYPE> in the document; a graph file has none"},
    {"DeclarationAfterTheGraph", "<graph/>\n<?xml version=\"1.0\"?>",
     "bad.xml:2: unexpected XML declaration in the document; it may only open the file"},
    {"DeclarationInTheGraph", "<graph>\n<?xml version=\"1.0\"?></graph>",
     "bad.xml:2: the XML is not well-formed: Error parsing document declaration/processing "
     "instruction"},
    {"OnlyADeclaration", "<?xml version=\"1.0\"?>\n",
     "bad.xml:2: the XML is not well-formed: No document element found"},
    {"CdataInGraph", "<graph><![CDATA[x]]></graph>", "bad.xml:1: unexpected text 'x' in <graph>"},
    {"BlankCdataInGraph", "<graph>\n<![CDATA[ ]]></graph>",
     "bad.xml:2: unexpected text '' in <graph>"},
    {"NodeWithoutName", "<graph>\n<node type=\"T\"/></graph>", "bad.xml:2: <node> without a name"},
    {"NodeWithEmptyName", "<graph>\n<node name=\"\" type=\"T\"/></graph>",
     "bad.xml:2: <node> without a name"},
    {"NodeWithoutType", "<graph>\n<node name=\"a\"/></graph>",
     "bad.xml:2: node 'a' without a type"},
    {"NodeAttributeTypo", "<graph>\n<node name=\"a\" typ=\"T\"/></graph>",
     "bad.xml:2: unknown attribute 'typ' of <node>"},
    {"NodeAttributeTwice", "<graph>\n<node name=\"a\" type=\"T\" name=\"b\"/></graph>",
     "bad.xml:2: attribute 'name' given twice in <node>"},
    {"UnknownElementInNode", "<graph>\n<node name=\"a\" type=\"T\">\n<parm/></node></graph>",
     "bad.xml:3: unknown element <parm> in node 'a'; known is <param>"},
    {"TwoParams", "<graph>\n<node name=\"a\" type=\"T\"><param/>\n<param/></node></graph>",
     "bad.xml:3: a second <param> element in node 'a'"},
    {"TextInNode", "<graph>\n<node name=\"a\" type=\"T\">v</node></graph>",
     "bad.xml:2: unexpected text 'v' in <node>"},
    {"ElementInParam",
     "<graph>\n<node name=\"a\" type=\"T\"><param>\n<min/></param></node></graph>",
     "bad.xml:3: unknown element <min> in the <param> of node 'a'"},
    {"TextInParam", "<graph>\n<node name=\"a\" type=\"T\"><param>1</param></node></graph>",
     "bad.xml:2: unexpected text '1' in <param>"},
    {"ParamAttributeTwice",
     "<graph>\n<node name=\"a\" type=\"T\">\n<param v=\"1\" v=\"2\"/></node></graph>",
     "bad.xml:3: attribute 'v' given twice in the <param> of node 'a'"},
    {"ParamAttributeRepeatedFirstInFileOrder",
     "<graph>\n<node name=\"a\" type=\"T\">\n<param a=\"1\" z=\"2\" z=\"3\" a=\"4\"/></node>"
     "</graph>",
     "bad.xml:3: attribute 'z' given twice in the <param> of node 'a'"},
    {"ParamAttributeThreeTimes",
     "<graph>\n<node name=\"a\" type=\"T\"><param b=\"1\" c=\"2\" b=\"3\" b=\"4\"/>"
     "</node></graph>",
     "bad.xml:2: attribute 'b' given twice in the <param> of node 'a'"},
    {"EdgeWithoutFromNode", "<graph>\n<edge fromport=\"o\" tonode=\"b\" toport=\"i\"/></graph>",
     "bad.xml:2: <edge> without 'fromnode'"},
    {"EdgeWithoutFromPort", "<graph>\n<edge fromnode=\"a\" tonode=\"b\" toport=\"i\"/></graph>",
     "bad.xml:2: <edge> without 'fromport'"},
    {"EdgeWithoutToNode", "<graph>\n<edge fromnode=\"a\" fromport=\"o\" toport=\"i\"/></graph>",
     "bad.xml:2: <edge> without 'tonode'"},
    {"EdgeWithEmptyToPort",
     "<graph>\n<edge fromnode=\"a\" fromport=\"o\" tonode=\"b\" toport=\"\"/></graph>",
     "bad.xml:2: <edge> without 'toport'"},
    {"EdgeAttributeTypo",
     "<graph>\n<edge fromnode=\"a\" fromport=\"o\" tonode=\"b\" to_port=\"i\"/></graph>",
     "bad.xml:2: unknown attribute 'to_port' of <edge>"},
    {"EdgeAttributeTwice",
     "<graph>\n<edge fromnode=\"a\" fromnode=\"a\" fromport=\"o\" tonode=\"b\" toport=\"i\"/>"
     "</graph>",
     "bad.xml:2: attribute 'fromnode' given twice in <edge>"},
    {"ElementInEdge",
     "<graph>\n<edge fromnode=\"a\" fromport=\"o\" tonode=\"b\" toport=\"i\">\n<param/></edge>"
     "</graph>",
     "bad.xml:3: unknown element <param> in <edge>"},
};

// Holds no state; it gives GetParam() its type and the suite its name.
class VdfnGraphLoaderBadFileTest : public testing::TestWithParam<BadFileCase> {};
} // namespace

// One comparison covers file name, line and cause together.
TEST_P(VdfnGraphLoaderBadFileTest, IsRefusedWithItsLineAndCause) {
    EXPECT_EQ(ParseError(GetParam().strXml), GetParam().pcMessage);
}

// Each row of the table becomes a test of its own, so a new case needs a new row and nothing else.
// gtest requires the generated names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, VdfnGraphLoaderBadFileTest, testing::ValuesIn(SaBadFiles),
                         CaseName());

TEST(VdfnGraphLoaderTest, ParseFileReadsTheFileAndNamesItInTheDescription) {
    // Must outlive the ParseFile call, as its destructor deletes the file.
    const TempFile oFile("<graph>\n<node name=\"t\" type=\"Timer\"/>\n</graph>\n");
    const VdfnGraphDescription oDescription = VdfnGraphLoader::ParseFile(oFile.GetPath());
    EXPECT_EQ(oDescription.strFile, oFile.GetPath());
    ASSERT_EQ(oDescription.vecNodes.size(), 1u);
    EXPECT_EQ(oDescription.vecNodes[0].nLine, 2);
}

TEST(VdfnGraphLoaderTest, ParseFileNamesTheFileInItsErrors) {
    const TempFile oFile("<graph>\n<node name=\"t\"/>\n</graph>\n");
    // Caught by hand because ParseError goes through ParseString, while here the path in the
    // message is what matters.
    try {
        VdfnGraphLoader::ParseFile(oFile.GetPath());
        FAIL() << "no error";
    } catch (const VistaExceptionBase& oException) {
        EXPECT_EQ(oException.GetExceptionText(), oFile.GetPath() + ":2: node 't' without a type");
    }
}

TEST(VdfnGraphLoaderTest, ParseFileRefusesWhatCannotBeRead) {
    const struct {
        const char* pcPath;
        const char* pcMessage;
    } aCases[] = {
        {"/nonexistent/graph.xml",
         "/nonexistent/graph.xml:0: cannot read the file: No such file or directory"},
        {"/tmp", "/tmp:0: cannot read the file: Is a directory"},
        {"/dev/zero", "/dev/zero:0: cannot read the file: it is not a regular file"},
    };
    for (const auto& oCase : aCases) {
        try {
            VdfnGraphLoader::ParseFile(oCase.pcPath);
            // Not FAIL(), which would return from the test and leave the remaining paths untried.
            ADD_FAILURE() << oCase.pcPath << ": no error";
        } catch (const VistaExceptionBase& oException) {
            EXPECT_EQ(oException.GetExceptionText(), oCase.pcMessage);
        }
    }
}
