/*
 * Writes the C++ source of a proxy Sound from a probed metadata record. The output is a struct
 * derived from the mono or stereo vemra Sound that sets up every control, preset and group as the
 * metadata gives them. It forwards processing, control changes and preset changes to a
 * vemra::Tarpo link opened on the instances folder. Strings pass through cppStringLiteral and
 * floats through checkControlMetadata, so the generated text does not depend on the locale or on
 * the characters in names. The prelude's overloaded helpers let the source build whether or not
 * the controls type offers markInput, setMetadata and bindAlias.
 */
#include "tool/session/ProxySource.h"

#include "files/ToolError.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace Tarpo
{
// Formats a float as a C++ float literal with nine significant digits and the classic locale, so
// the decimal point is never a comma: 3 gives "3.0f" and 0.1 gives "0.100000001f".
juce::String checkControlMetadata (float x)
{
    if (! std::isfinite (x))
        fail ("Non-finite control metadata");

    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << std::setprecision (9) << x;
    auto text = stream.str();
    // A whole number prints with no point, and "3f" is not a valid literal, so ".0" is appended
    // first.
    if (text.find_first_of (".eE") == std::string::npos)
        text += ".0";
    return juce::String (text) + "f";
}

juce::String cppStringLiteral (const juce::String& text)
{
    // Byte by byte: a JSON escape of a character beyond U+FFFF (a surrogate pair) is no
    // valid C++ escape, and a hex escape would swallow the digits after it.
    std::string literal = "\"";
    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
    {
        const auto byte = static_cast<unsigned char> (*c);
        if (byte == '"' || byte == '\\')
        {
            literal += '\\';
            literal += static_cast<char> (byte);
        }
        else if (byte < 0x20 || byte == 0x7f)
        {
            // A control byte becomes a three-digit octal escape, for example a newline (10)
            // becomes \012; an octal escape ends after three digits, so a digit that follows it is
            // not absorbed.
            const char octal[] = { '\\', static_cast<char> ('0' + (byte >> 6)),
                                   static_cast<char> ('0' + ((byte >> 3) & 7)), static_cast<char> ('0' + (byte & 7)),
                                   0 };
            literal += octal;
        }
        else
        {
            // Bytes from 0x80 upward pass through unchanged, so multi-byte UTF-8 sequences stay
            // intact inside the literal.
            literal += static_cast<char> (byte);
        }
    }
    literal += '"';
    return juce::String::fromUTF8 (literal.c_str());
}

namespace
{
juce::String number (const juce::var& value)
{
    // The value is narrowed from double to float before formatting, so the literal holds the float
    // that the control will store, and a non-finite value fails.
    return checkControlMetadata (static_cast<float> (static_cast<double> (value)));
}

juce::String integer (const juce::var& value) { return juce::String (static_cast<juce::int64> (value)); }

// A value that holds no array yields an empty string, so the output reads "{  }".
juce::String joined (const juce::var& values, juce::String (*format) (const juce::var&))
{
    juce::StringArray parts;
    if (const auto* array = values.getArray())
        for (const auto& value : *array)
            parts.add (format (value));
    return parts.joinIntoString (", ");
}

const juce::Array<juce::var>& arrayOf (const juce::var& value)
{
    static const juce::Array<juce::var> none;
    const auto* array = value.getArray();
    return array != nullptr ? *array : none;
}

// Only the entry count is checked; each of the four entries is still formatted by integer.
bool hasFourNumbers (const juce::var& value) { return value.isArray() && value.size() == 4; }

// In each helper pair the caller passes a literal 0, which prefers the int overload; that overload
// exists only when the call inside its decltype compiles, otherwise the long overload, which does
// nothing, is chosen.
const char* const prelude =
    "#include <vemra.h>\n"
    "#include <vemra/tarpo.h>\n"
    "\n"
    "template<class C> auto markTarpoInput(C& controls, int index, int) -> decltype(controls.markInput(index), void()) "
    "{ controls.markInput(index); }\n"
    "template<class C> void markTarpoInput(C&, int, long) {}\n"
    "template<class C> auto setTarpoMetadata(C& controls, int index, const char* key, const char* scope, int start, "
    "int length, bool input, int) -> decltype(controls.setMetadata(index, key, scope, start, length, input), void()) "
    "{ controls.setMetadata(index, key, scope, start, length, input); }\n"
    "template<class C> void setTarpoMetadata(C&, int, const char*, const char*, int, int, bool, long) {}\n"
    "template<class C> auto bindTarpoAlias(C& controls, int index, int canonical, int) -> "
    "decltype(controls.bindAlias(index, canonical), void()) { controls.bindAlias(index, canonical); }\n"
    "template<class C> void bindTarpoAlias(C&, int, int, long) {}\n"
    "\n";
} // namespace

juce::String generateProxySource (const juce::var& metadata, const juce::String& name, const juce::File& instances)
{
    // Any channel count other than 1 produces a stereo Sound.
    const bool mono = static_cast<int> (metadata["channels"]) == 1;
    const juce::String kind = mono ? "mono" : "stereo";
    juce::String s (prelude);
    s << "struct " << name << " : vemra::" << kind << "::Sound {\n";
    s << "\tvemra::Tarpo link { " << cppStringLiteral (instances.getFullPathName()) << " };\n";
    s << "\t" << name << "() {\n";

    const auto& controls = arrayOf (metadata["controls"]);
    s << "\t\tcontrols.count = " << controls.size() << ";\n";
    for (int i = 0; i < controls.size(); ++i)
    {
        const auto& control = controls.getReference (i);
        const juce::String c = "\t\tcontrols[" + juce::String (i) + "].";
        s << c << "name = " << cppStringLiteral (control["name"].toString()) << ";\n";
        s << c << "type = static_cast<vemra::Control::Type>(" << integer (control["type"]) << ");\n";
        for (const auto* key : { "min", "max", "initial" })
            s << c << key << " = " << number (control[key]) << ";\n";
        // Each control starts at its initial value, which is assigned on the line before.
        s << c << "value = controls[" << i << "].initial;\n";
        if (control["input"].equals (true))
            s << "\t\tmarkTarpoInput(controls, " << i << ", 0);\n";
        if (hasFourNumbers (control["size"]))
            s << c << "size = { " << joined (control["size"], integer) << " };\n";
        // An options count is written only when the metadata has an options array, so controls
        // without menus leave their options untouched.
        if (control["options"].isArray())
        {
            const auto& options = arrayOf (control["options"]);
            s << c << "options.count = " << options.size() << ";\n";
            for (int j = 0; j < options.size(); ++j)
                s << c << "options[" << j << "] = " << cppStringLiteral (options.getReference (j).toString()) << ";\n";
        }
    }

    s << "\t\tpresets = {\n";
    for (const auto& preset : arrayOf (metadata["presets"]))
        s << "\t\t\t{ " << cppStringLiteral (preset["name"].toString()) << ", { " << joined (preset["values"], number)
          << " } },\n";
    s << "\t\t};\n";

    const auto& groups = arrayOf (metadata["groups"]);
    s << "\t\tcontrols.groups.count = " << groups.size() << ";\n";
    for (int g = 0; g < groups.size(); ++g)
    {
        const auto& group = groups.getReference (g);
        const juce::String p = "\t\tcontrols.groups[" + juce::String (g) + "].";
        s << p << "name = " << cppStringLiteral (group["name"].toString()) << ";\n";
        s << p << "start = " << integer (group["start"]) << ";\n";
        s << p << "length = " << integer (group["length"]) << ";\n";
        if (hasFourNumbers (group["size"]))
            s << p << "size = { " << joined (group["size"], integer) << " };\n";
    }

    // The metadata and alias calls run in their own loops, after every control and group has been
    // set.
    for (int i = 0; i < controls.size(); ++i)
    {
        const auto& control = controls.getReference (i);
        if (control.hasProperty ("key"))
            s << "\t\tsetTarpoMetadata(controls, " << i << ", " << cppStringLiteral (control["key"].toString()) << ", "
              << cppStringLiteral (control["scope"].toString()) << ", " << integer (control["scopeStart"]) << ", "
              << integer (control["scopeSize"]) << ", " << (control["input"].equals (true) ? "true" : "false")
              << ", 0);\n";
    }

    for (int j = 0; j < controls.size(); ++j)
    {
        const auto& control = controls.getReference (j);
        if (! control.hasProperty ("canonical"))
            continue;
        const auto canonical = static_cast<juce::int64> (control["canonical"]);
        // A canonical index may not point past its own control: an index equal to its own is
        // skipped, and a lower one makes the control an alias, so control 3 with canonical 1 gives
        // bindTarpoAlias(controls, 3, 1, 0).
        if (canonical < 0 || canonical > j)
            fail ("Invalid canonical control index");
        if (canonical < j)
            s << "\t\tbindTarpoAlias(controls, " << j << ", " << canonical << ", 0);\n";
    }

    // A mono Sound's block process takes its buffer by reference: by value it would not
    // override, and the proxy would not build.
    s << "\t}\n\tvoid process(vemra::" << kind << "::buffer" << (mono ? "&" : "") << " buffer) override {\n"
      << "\t\tlink.process("
      << (mono ? "buffer.data(), nullptr, buffer.size" : "buffer.left.data(), buffer.right.data(), buffer.left.size")
      << ", static_cast<float>(vemra::fs), controls);\n\t}\n};\n";

    // juce::String::replace changes every occurrence, and in the text built above "\n};\n" occurs
    // at the struct's close, so the control and preset overrides become the struct's last members.
    return s.replace ("\n};\n",
                      "\n\tvoid onControl(int index, float value) override { link.event(index, value); }\n"
                      "\tvoid onPreset(int preset) override { link.preset(preset); }\n};\n");
}
} // namespace Tarpo
