/*
 * Joins a call's stored texts: arguments between commas, then any out value, then the result.
 */
#include "SimCall.h"

#include "SimTrace.h"

std::string SimCall::Line() const
{
    std::string line = via + '.' + method + '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        line += (i == 0 ? "" : ", ") + args[i];
    }
    line += ')';
    if (out) {
        line += " = " + *out;
    }
    return line + SimTrace::Result(result);
}
