#include "DriverCall.h"

#include "CallText.h"

std::string DriverCall::Name() const
{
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
