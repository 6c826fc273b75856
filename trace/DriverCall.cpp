/*
 * Writes a recorded driver call as one line of text and reads such a line back. Reading splits the
 * line into face, method, arguments, out-value and result, and takes the type of each value from
 * the method's signature, which comes from the slot tables and the interfaces' own declarations.
 * The call read is then written again and must give the same line, so a change to the written form
 * has to be matched in the reader.
 */
#include "DriverCall.h"

#include "CallText.h"
#include "InputReaders.h"

#include <cstdio>
#include <type_traits>

std::string DriverCall::Name() const
{
    // The method table has a single entry for all placeholders, so the position tells them apart:
    // 7 gives Unused7.
    return method == DriverMethod::Unused ? "Unused" + std::to_string(position) : Info(method).name;
}

std::string DriverCall::Line() const
{
    std::string line = std::string(DriverInterfaceName(via)) + '.' + Name() + '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        line += (i == 0 ? "" : ", ") + CallText::Text(args[i]);
    }
    line += ')';
    if (out) {
        line += " = " + CallText::Text(*out);
    }
    return line + CallText::Result(result);
}

std::vector<std::string> CallLines(const std::vector<DriverCall>& calls)
{
    std::vector<std::string> lines;
    lines.reserve(calls.size());
    for (const DriverCall& call : calls) {
        lines.push_back(call.Line());
    }
    return lines;
}

namespace {

enum class ValueKind { Int, Dword, Double, Guid };

// The pointer is stripped first, so double and double* are one kind. A slot with a parameter of
// another type fails to compile here instead of being read wrongly.
template <class T>
constexpr ValueKind KindOf()
{
    using Value = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<Value, double>) {
        return ValueKind::Double;
    } else if constexpr (std::is_same_v<Value, GUID>) {
        return ValueKind::Guid;
    } else if constexpr (std::is_same_v<Value, DWORD>) {
        return ValueKind::Dword;
    } else {
        static_assert(std::is_same_v<Value, int>, "a slot's value is an int, a DWORD, a double or a GUID");
        return ValueKind::Int;
    }
}

// What a method's line holds: its arguments' kinds, and its out-value's.
struct Signature {
    std::vector<ValueKind> args;
    std::optional<ValueKind> out;
};

// Takes the parameters from the method's declaration, left to right: a pointer becomes the
// out-value, anything else an argument. SetFrameSize gives three Ints and no out-value, GetRate no
// arguments and a Double. There is room for one out-value, so a second pointer would replace the
// first.
template <class Interface, class... Parameters>
Signature SignatureOf(HRESULT (STDMETHODCALLTYPE Interface::*)(Parameters...))
{
    Signature signature;
    ((std::is_pointer_v<Parameters> ? void(signature.out = KindOf<Parameters>())
                                    : signature.args.push_back(KindOf<Parameters>())),
     ...);
    return signature;
}

Signature SignatureOf(DriverMethod method)
{
    switch (method) {
    case DriverMethod::QueryInterface:
        // Not a row of the slot tables, so written by hand: the interface asked for is its one
        // value.
        return {{ValueKind::Guid}, std::nullopt};
#define TAMA_CONTROL_SIGNATURE(position, name, parameters, arguments)                                                  \
    case DriverMethod::name:                                                                                           \
        return SignatureOf(&ICaptureCardControl::name);
#define TAMA_ENCODER_SIGNATURE(position, name, parameters, arguments)                                                  \
    case DriverMethod::name:                                                                                           \
        return SignatureOf(&ICaptureCardEncoder::name);
        TAMA_CONTROL_SLOTS(TAMA_CONTROL_SIGNATURE, TAMA_SLOT_IGNORE)
        TAMA_ENCODER_SLOTS(TAMA_ENCODER_SIGNATURE, TAMA_SLOT_IGNORE)
#undef TAMA_CONTROL_SIGNATURE
#undef TAMA_ENCODER_SIGNATURE
    default:
        // AddRef, Release and placeholders carry no values. Text between their parentheses is not
        // looked at until the final comparison in Read, which refuses it.
        return {};
    }
}

std::optional<DriverValue> ReadValue(ValueKind kind, const std::string& text)
{
    try {
        switch (kind) {
        case ValueKind::Int:
            return DriverValue(InputReaders::ReadInt32(text));
        case ValueKind::Dword:
            // The bounds are a DWORD's whole range, and the cast selects the variant's DWORD
            // alternative, not int.
            return DriverValue(static_cast<DWORD>(InputReaders::ReadInteger(text, 0, 0xFFFFFFFFLL)));
        case ValueKind::Double:
            return DriverValue(InputReaders::ReadReal(text));
        case ValueKind::Guid:
            if (const std::optional<GUID> guid = CallText::ReadGuid(text)) {
                return DriverValue(*guid);
            }
            return std::nullopt;
        }
    } catch (const InputError&) {
    }
    return std::nullopt;
}

} // namespace

std::optional<DriverCall> DriverCall::Read(std::string_view line)
{
    DriverCall call;
    const std::size_t dot = line.find('.');
    const std::size_t open = line.find('(');
    const std::size_t close = line.find(')');
    // The first dot must come before the parenthesis, so the one in SetRate(29.97) is not taken
    // for the separator after the face.
    if (dot == std::string_view::npos || open == std::string_view::npos || close == std::string_view::npos ||
        dot > open || open > close) {
        return std::nullopt;
    }
    const std::string_view face = line.substr(0, dot);
    bool known = false;
    for (const DriverInterface via : {DriverInterface::Filter, DriverInterface::Control, DriverInterface::Encoder}) {
        if (face == DriverInterfaceName(via)) {
            call.via = via;
            known = true;
        }
    }
    const std::string name(line.substr(dot + 1, open - dot - 1));
    bool named = false;
    for (std::size_t i = 0; i < kDriverMethodCount && !named; ++i) {
        // A bare Unused is passed over, because without its number the position would be unknown.
        if (name == kDriverMethods[i].name && static_cast<DriverMethod>(i) != DriverMethod::Unused) {
            call.method = static_cast<DriverMethod>(i);
            call.position = kDriverMethods[i].position;
            named = true;
        }
    }
    if (!named && name.rfind("Unused", 0) == 0) {
        try {
            // Positions start at 3, after IUnknown's three methods.
            call.position = static_cast<int>(InputReaders::ReadInteger(name.substr(6), 3, 1000));
            call.method = DriverMethod::Unused;
            named = true;
        } catch (const InputError&) {
        }
    }
    if (!known || !named) {
        return std::nullopt;
    }
    const Signature signature = SignatureOf(call.method);
    const std::string args(line.substr(open + 1, close - open - 1));
    std::size_t at = 0;
    for (std::size_t i = 0; i < signature.args.size(); ++i) {
        const std::size_t comma = args.find(", ", at);
        const std::string text = args.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // For "0, 320, 240" the values start at 0, 3 and 8. Once the text is used up, at stays at
        // its end, where substr gives an empty string rather than throwing.
        at = comma == std::string::npos ? args.size() : comma + 2;
        const std::optional<DriverValue> value = ReadValue(signature.args[i], text);
        if (!value) {
            return std::nullopt;
        }
        call.args.push_back(*value);
    }
    std::string rest(line.substr(close + 1));
    if (rest.rfind(" = ", 0) == 0 && signature.out) {
        const std::size_t arrow = rest.find(" -> ");
        // In " = 25 -> 0x80004005 E_FAIL" the arrow is at 5, so two characters from 3 on are the
        // value.
        call.out =
            ReadValue(*signature.out, rest.substr(3, arrow == std::string::npos ? std::string::npos : arrow - 3));
        if (!call.out) {
            return std::nullopt;
        }
        rest = arrow == std::string::npos ? std::string() : rest.substr(arrow);
    }
    if (rest.rfind(" -> 0x", 0) == 0) {
        try {
            // Skips the four characters of the arrow and takes 0x with its eight digits. The name
            // after them is left to the comparison below.
            call.result = InputReaders::ReadResult(rest.substr(4, 10));
        } catch (const InputError&) {
            return std::nullopt;
        }
        rest.clear();
    }
    // Catches what the steps above let through, such as surplus arguments or a wrong code name.
    // SetRate(25.0) is refused as well, since 25 is how Line writes that value.
    if (!rest.empty() || call.Line() != line) {
        return std::nullopt;
    }
    return call;
}
