// The completion popup's model over results written by hand the way libclang gives them:
// what each result reads as, which are offered, in what order and sections, how typing
// narrows them, and the parts and colours of each item.
#include "workspace/sourceeditor/CompletionList.h"

#include "support/LibclangUnderAddressSanitizer.h"

#include <clang-c/Index.h>
#include <gtest/gtest.h>

namespace
{
using Chunks = std::vector<Toolchain::CompletionChunk>;
using Code::CompletionList;
using Code::CompletionRecord;

// A result's fields are set in the order kind, availability, priority, parent, chunks. By default
// it is available, has priority 34 and belongs to "Gain". In these tests a larger priority number
// counts as worse, as with set at 40 against 34.
Toolchain::CompletionResult result (unsigned kind, Chunks chunks, std::string parent = "Gain", unsigned priority = 34,
                                    int availability = CXAvailability_Available)
{
    return { kind, availability, priority, std::move (parent), std::move (chunks) };
}

// A method: result type, name, parameters.
Toolchain::CompletionResult method (const std::string& name, const std::string& type, Chunks parameters = {},
                                    std::string parent = "Gain", unsigned priority = 34)
{
    // The chunks are laid out as a method's usually is: result type, typed name, "(", the
    // parameter chunks as given, then ")". A method with no parameters reads "name()".
    Chunks chunks { { CXCompletionChunk_ResultType, type },
                    { CXCompletionChunk_TypedText, name },
                    { CXCompletionChunk_LeftParen, "(" } };
    chunks.insert (chunks.end(), parameters.begin(), parameters.end());
    chunks.push_back ({ CXCompletionChunk_RightParen, ")" });
    return result (CXCursor_CXXMethod, chunks, std::move (parent), priority);
}

Toolchain::CompletionResult field (const std::string& name, const std::string& type, std::string parent = "Gain")
{
    // A field is the result type then the name, at priority 35, just behind a method's 34.
    return result (CXCursor_FieldDecl,
                   { { CXCompletionChunk_ResultType, type }, { CXCompletionChunk_TypedText, name } },
                   std::move (parent), 35);
}

Toolchain::CompletionResult enumerator (const std::string& name)
{
    // An enumerator has only a name, with the enum as its parent and priority 65.
    return result (CXCursor_EnumConstantDecl, { { CXCompletionChunk_TypedText, name } }, "Gain::Kind", 65);
}

const Toolchain::CompletionChunk floatParameter { CXCompletionChunk_Placeholder, "float amount" };

// The rows of a popup as text: headers in capitals as they are, items as their plain text.
std::vector<std::string> rowsOf (const CompletionList& list)
{
    // Rows are built with a 14-point font, in the same text form as the popup rows in
    // AutoCompleteTest, so both files compare rows alike.
    std::vector<std::string> rows;
    for (const auto& entry : list.makeEntries (juce::Font (14.0f)))
        rows.push_back (entry.isHeader ? "# " + entry.header.toStdString() : entry.text.getText().toStdString());
    return rows;
}

CompletionList listOf (std::vector<Toolchain::CompletionResult> results, int mode = CompletionList::automaticRequest,
                       std::string errors = {})
{
    // The candidates must be set before filter(mode) picks what the list offers. The mode defaults
    // to an automatic request.
    CompletionList list;
    Toolchain::CompletionAnswer answer { true, true, std::move (results), std::move (errors) };
    list.setCandidates (answer);
    list.filter (mode);
    return list;
}

TEST (CompletionRecord, ReadsNameTypeTextAndWhatStandsBetweenTheParentheses)
{
    // Trace of the reading: TypedText gives the name "process" and ResultType gives "float". The
    // chunks between the parentheses give "float x, int n", with the empty Optional adding
    // nothing. The Informative " const" after ")" becomes the text.
    const auto r = CompletionRecord::fromResult (result (CXCursor_CXXMethod,
                                                         { { CXCompletionChunk_ResultType, "float" },
                                                           { CXCompletionChunk_TypedText, "process" },
                                                           { CXCompletionChunk_LeftParen, "(" },
                                                           { CXCompletionChunk_Placeholder, "float x" },
                                                           { CXCompletionChunk_Comma, ", " },
                                                           { CXCompletionChunk_Placeholder, "int n" },
                                                           { CXCompletionChunk_Optional, "" },
                                                           { CXCompletionChunk_RightParen, ")" },
                                                           { CXCompletionChunk_Informative, " const" } }));
    EXPECT_EQ (r.name, "process");
    EXPECT_EQ (r.resultType, "float");
    EXPECT_EQ (r.parameters, "float x, int n");
    EXPECT_EQ (r.text, " const");
    EXPECT_EQ (r.getGroup(), CompletionRecord::functions);
}

TEST (CompletionRecord, LosesTheStandardLibrarysInlineNamespacesAndTurnsOperatorFunctionsIntoOperators)
{
    const struct
    {
        std::string parent, text, expectedParent, expectedText;
    } namespaces[] = {
        { "std::__cxx11::basic_string", "std::__cxx11::string", "std::basic_string", "string" },
        { "std::__1::vector", "std::__1::size_t", "std::vector", "size_t" },
        { "vemra::Gain", "std::size_t", "vemra::Gain", "std::size_t" },
    };
    for (const auto& c : namespaces)
    {
        const auto r = CompletionRecord::fromResult (
            result (CXCursor_FieldDecl, { { CXCompletionChunk_TypedText, "x" }, { CXCompletionChunk_Text, c.text } },
                    c.parent));
        EXPECT_EQ (r.parent, c.expectedParent);
        EXPECT_EQ (r.text, c.expectedText);
    }

    const struct
    {
        const char* typed;
        const char* name;
    } operators[] = { { "operator[]", "[]" }, { "operator bool", "bool" }, { "operator=", "=" }, { "operatorX", "X" } };
    for (const auto& c : operators)
    {
        const auto r = CompletionRecord::fromResult (method (c.typed, "int"));
        EXPECT_EQ (r.name, c.name);
        EXPECT_EQ (r.getGroup(), CompletionRecord::operators);
    }
    EXPECT_EQ (CompletionRecord::fromResult (method ("operate", "int")).getGroup(), CompletionRecord::functions);
}

TEST (CompletionList, SortsIntoSectionsAndLeavesOutWhatIsNeverOffered)
{
    const auto list = listOf ({
        method ("reset", "void"),
        field ("amount", "float"),
        result (CXCursor_ClassDecl, { { CXCompletionChunk_TypedText, "Inner" } }, "Gain", 75),
        method ("operator=", "Gain &", { { CXCompletionChunk_Placeholder, "const Gain &" } }),
        result (CXCursor_Destructor, { { CXCompletionChunk_TypedText, "~Gain" } }),
        result (CXCursor_Constructor, { { CXCompletionChunk_TypedText, "Gain" } }),
        field ("_hidden", "int"),
        field ("noParent", "int", ""),
        field ("inStd", "int", "std"),
        field ("Gain", "int", "vemra::Gain::Inner"),
        method ("knob", "vemra::RotaryControl", {}, "vemra"),
        method ("gone", "void", {}, "Gain"),
        method ("private", "void", {}, "Gain"),
        result (CXCursor_MacroDefinition, { { CXCompletionChunk_TypedText, "MACRO" } }),
        field ("deprecated", "int"),
        enumerator ("LOUD"),
    });
    // Of the sixteen results, only these rows remain: the destructor, the constructor, "_hidden",
    // the field without a parent, the one in "std", the "Gain" field of "Inner", "knob" in
    // "vemra", the macro and the enumerator are gone. Within a section, items are in alphabetical
    // order.
    EXPECT_EQ (rowsOf (list),
               (std::vector<std::string> { "# VARIABLES", "amount float", "deprecated int", "# FUNCTIONS",
                                           "gone() > void", "private() > void", "reset() > void", "# OPERATORS",
                                           "= (const Gain &) > Gain &", "# TYPES", "Inner " }));
}

TEST (CompletionList, DropsResultsThatAreNotAvailableOrNotAccessible)
{
    auto unavailable = field ("gone", "int");
    unavailable.availability = CXAvailability_NotAvailable;
    auto inaccessible = field ("secret", "int");
    inaccessible.availability = CXAvailability_NotAccessible;
    auto deprecated = field ("old", "int");
    deprecated.availability = CXAvailability_Deprecated;

    // Deprecated results stay offered. Only results that are not available or not accessible are
    // dropped.
    EXPECT_EQ (rowsOf (listOf ({ unavailable, inaccessible, deprecated, field ("amount", "float") })),
               (std::vector<std::string> { "# VARIABLES", "amount float", "old int" }));
}

TEST (CompletionList, TwoOverloadsGiveOneItemAndThenEachParameterListOnce)
{
    std::vector<Toolchain::CompletionResult> results {
        method ("set", "void", { floatParameter }),
        method ("set", "void", { { CXCompletionChunk_Placeholder, "int step" } }),
        method ("set", "void", { { CXCompletionChunk_Placeholder, "double worse" } }, "Gain", 40),
        method ("reset", "void"),
    };
    auto list = listOf (results);
    // The three set overloads collapse into one "set(...)" item, sorted after reset.
    EXPECT_EQ (rowsOf (list), (std::vector<std::string> { "# FUNCTIONS", "reset() > void", "set(...) > void" }));

    // In the parameter-lists mode, narrowed to "set", each list shows without headers. The
    // overload at priority 40 is left out beside those at 34.
    list.filter (CompletionList::parameterLists);
    list.narrow ("set");
    EXPECT_EQ (rowsOf (list), (std::vector<std::string> { "set(float amount) > void", "set(int step) > void" }))
        << "no headers; the worse-priority list is left out";
}

TEST (CompletionList, ALoneItemLosesItsHeaderAndConstantsShowOnlyOnTheirOwn)
{
    // A single item shows with no section header. Two enumerators get a CONSTANTS header, but
    // beside a variable and a function the enumerator disappears.
    EXPECT_EQ (rowsOf (listOf ({ field ("amount", "float") })), (std::vector<std::string> { "amount float" }));
    EXPECT_EQ (rowsOf (listOf ({ enumerator ("LOUD") })), (std::vector<std::string> { "LOUD" }));
    EXPECT_EQ (rowsOf (listOf ({ enumerator ("LOUD"), enumerator ("SOFT") })),
               (std::vector<std::string> { "# CONSTANTS", "LOUD", "SOFT" }));
    EXPECT_EQ (rowsOf (listOf ({ enumerator ("LOUD"), field ("amount", "float"), method ("reset", "void") })),
               (std::vector<std::string> { "# VARIABLES", "amount float", "# FUNCTIONS", "reset() > void" }))
        << "a constant that is not first is left out";
}

TEST (CompletionList, TypedLettersNarrowAndFewerLettersDoNotWiden)
{
    auto list = listOf ({ field ("amount", "float"), field ("angle", "float"), method ("reset", "void") });
    // Trace: "a" keeps amount and angle. "am" keeps amount. Going back to "a" still keeps only
    // amount, because narrowing never widens. "amx" leaves nothing, so a single "No suggestions."
    // header row takes the place of the list.
    list.narrow ("a");
    EXPECT_EQ (rowsOf (list), (std::vector<std::string> { "# VARIABLES", "amount float", "angle float" }));
    list.narrow ("am");
    EXPECT_EQ (rowsOf (list), (std::vector<std::string> { "amount float" }));
    list.narrow ("a");
    EXPECT_EQ (rowsOf (list), (std::vector<std::string> { "amount float" }));
    list.narrow ("amx");
    EXPECT_EQ (rowsOf (list), (std::vector<std::string> { "# No suggestions." }));
}

TEST (CompletionList, WithNothingToOfferTheErrorsAreShown)
{
    const struct
    {
        std::string errors, header;
    } cases[] = { { "", "# No suggestions." },
                  { "'a.h' file not found", "# No suggestions ('a.h' file not found)." },
                  { "a; b", "# No suggestions (a; b)." } };
    for (const auto& c : cases)
        EXPECT_EQ (rowsOf (listOf ({ field ("_x", "int") }, CompletionList::explicitRequest, c.errors)),
                   (std::vector<std::string> { c.header }));
}

TEST (CompletionList, ItemsArePaintedInTheirGroupsPartsColoursAndWeights)
{
    // The three colours used below: a type colour, a name colour and a text colour.
    const auto grey = CompletionList::typeColour, light = CompletionList::nameColour,
               white = CompletionList::textColour;
    struct Part
    {
        std::string text;
        juce::uint32 colour;
        bool bold;
    };
    const struct
    {
        const char* what;
        Toolchain::CompletionResult result;
        // flags is set on the record before formatting. mode goes to formatItem. With
        // nameRepeatedLater, mode 1 shows "(...)" while mode 3 shows the full parameter list.
        int flags, mode;
        std::vector<Part> parts;
    } cases[] = {
        // Neighbouring parts of one colour and weight are one run of the text.
        { "a variable",
          field ("amount", "float"),
          0,
          1,
          { { "amount", light, false }, { " ", white, false }, { "float", grey, false } } },
        { "a function",
          method ("set", "void", { floatParameter }),
          0,
          1,
          { { "set", white, true },
            { "(float amount)", white, false },
            { " > ", grey, false },
            { "void", white, false } } },
        { "overloads",
          method ("set", "void", { floatParameter }),
          CompletionRecord::nameRepeatedLater,
          1,
          { { "set", white, true }, { "(...)", white, false }, { " > ", grey, false }, { "void", white, false } } },
        { "overloads in the parameter lists",
          method ("set", "void", { floatParameter }),
          CompletionRecord::nameRepeatedLater,
          3,
          { { "set", white, true },
            { "(float amount)", white, false },
            { " > ", grey, false },
            { "void", white, false } } },
        { "a long result type",
          method ("get", std::string (43, 't')),
          0,
          1,
          { { "get", white, true },
            { "()", white, false },
            { " > ", grey, false },
            { std::string (42, 't') + "...", white, false } } },
        { "a long result type whose cut falls inside a character",
          method ("get", std::string (41, 't') + "\xc3\xa9" + "tt"),
          0,
          1,
          { { "get", white, true },
            { "()", white, false },
            { " > ", grey, false },
            { std::string (41, 't') + "...", white, false } } },
        { "an operator",
          method ("operator[]", "float &", { { CXCompletionChunk_Placeholder, "int i" } }),
          0,
          1,
          { { "[] ", white, true },
            { "(int i)", white, false },
            { " > ", grey, false },
            { "float &", white, false } } },
        { "the call operator",
          method ("operator()", "float", { floatParameter }),
          0,
          1,
          { { "(float amount)", white, false }, { " > ", grey, false }, { "float", white, false } } },
        { "an operator without a result type",
          result (112, { { CXCompletionChunk_TypedText, "<<" } }),
          0,
          1,
          { { "<<", grey, false }, { " <<", white, true } } },
        { "a constant", enumerator ("LOUD"), 0, 1, { { "LOUD", light, false } } },
    };

    const juce::Font font (14.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto record = CompletionRecord::fromResult (c.result);
        record.flags = c.flags;
        const auto text = CompletionList::formatItem (record, font, c.mode);
        // The attribute count must match the expected parts exactly, since neighbouring parts of
        // one colour and weight merge into one run.
        ASSERT_EQ (text.getNumAttributes(), (int) c.parts.size()) << text.getText();
        int start = 0;
        // The runs are walked in order, with start summing their lengths. So the runs must cover
        // the text from its first character with no gaps, each matching its expected part's text,
        // colour and weight.
        for (int i = 0; i < text.getNumAttributes(); ++i)
        {
            const auto& attribute = text.getAttribute (i);
            const auto& part = c.parts[(size_t) i];
            EXPECT_EQ (text.getText().substring (start, start + attribute.range.getLength()).toStdString(), part.text);
            EXPECT_EQ (attribute.colour.getARGB(), part.colour) << part.text;
            EXPECT_EQ (attribute.font.isBold(), part.bold) << part.text;
            // Every run keeps the 14-point height given to formatItem, bold or not.
            EXPECT_EQ (attribute.font.getHeight(), 14.0f);
            start += attribute.range.getLength();
        }
    }
}
} // namespace
