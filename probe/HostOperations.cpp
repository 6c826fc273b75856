/*
 * Reads a flat trace of driver calls back as the host operations that made them. HostOperations
 * walks the trace once; SetStandard(0, 0) hands over to Application, which takes the calls of one
 * settings change and works out the record from their arguments, and End tells where the walk goes
 * on. The record is inferred, so a frame size can fit several codes or none, which Text spells out
 * and Json reduces to one code or null.
 */
#include "HostOperations.h"

#include "CardIdentifiers.h"
#include "KCTamaFrameSizes.h"
#include "TextEncoding.h"

#include <algorithm>

namespace {

// Stands for every code outside 0 to 3: the cards send them all alike.
constexpr int kOutsideCode = 4;
constexpr int kCodes[] = {0, 1, 2, 3, kOutsideCode};

bool IsControl(const DriverCall& call, DriverMethod method)
{
    return call.via == DriverInterface::Control && call.method == method;
}

// Throws when the argument is missing or is not an int, so use it only for a method known to take
// an int there.
int IntArg(const DriverCall& call, std::size_t index) { return std::get<int>(call.args.at(index)); }

// The Davuvuri source asks the filter for the encoder when it is made, and
// only it calls the encoder.
bool HasEncoder(const std::vector<DriverCall>& calls)
{
    // The whole trace is searched, and a query counts whatever its answer was, so one such call
    // makes each settings change in the trace a Davuvuri one.
    return std::any_of(calls.begin(), calls.end(), [](const DriverCall& call) {
        return call.via == DriverInterface::Encoder ||
               (call.method == DriverMethod::QueryInterface && !call.args.empty() &&
                std::get<GUID>(call.args[0]) == kCardEncoderIid);
    });
}

// The codes whose SetFrameSize this is, on the card that got it.
std::vector<int> FrameSizes(const DriverCall& call, bool davuvuri, const AppliedRecord& record)
{
    // Works backwards: computes what each code would send and keeps the codes that match. For the
    // Davuvuri that depends on standard and compressed, so both must be worked out before this is
    // called; one still unknown counts as 0 or false. An empty result means no code gives this
    // size.
    const KCTamaFrameSize sent{IntArg(call, 0), IntArg(call, 1), IntArg(call, 2)};
    std::vector<int> codes;
    for (const int code : kCodes) {
        const KCTamaFrameSize size =
            davuvuri ? KCTamaFrameSizes::Davuvuri(record.standard.value_or(0), record.compressed.value_or(false), code)
                     : KCTamaFrameSize{KCTamaFrameSizes::Mode(code), 0, 0};
        if (size.mode == sent.mode && size.width == sent.width && size.height == sent.height) {
            codes.push_back(code == kOutsideCode ? AppliedRecord::kOtherCode : code);
        }
    }
    return codes;
}

// The calls of one SetVideoSettings from `at` on, in the plug-in's order:
// SetStandard(0, 0), the subtype and the encoder, the record's standard, the
// frame size, the rate doubled, the format, the ratio, the parameters.
class Application {
public:
    Application(const std::vector<DriverCall>& calls, std::size_t at, bool davuvuri)
        : calls_(calls), at_(at), davuvuri_(davuvuri)
    {
        operation_.kind = HostOperation::Kind::Apply;
        // Takes the opening SetStandard(0, 0) unchecked, as the caller has matched it. The later
        // steps are optional, and one whose call is absent leaves its field as it was.
        Take();
        AppliedRecord& record = operation_.record;
        if (Next(DriverMethod::SetSubtype)) {
            const bool mpeg4 = std::get<GUID>(Take().args.at(0)) == kCardMp4s;
            if (davuvuri_) {
                record.compressed = mpeg4;
            }
        }
        while (at_ < calls_.size() && calls_[at_].via == DriverInterface::Encoder) {
            Take();
        }
        if (Next(DriverMethod::SetStandard)) {
            const int index = IntArg(Take(), 0);
            // The index sent is one less than the record's standard: 0 gives 1 and 1 gives 2.
            // Another index leaves the standard empty.
            record.standard = index == 0 ? 1 : index == 1 ? std::optional<int>(2) : std::nullopt;
        }
        if (Next(DriverMethod::SetFrameSize)) {
            record.frameSizes = FrameSizes(Take(), davuvuri_, record);
            const bool doubles = std::any_of(record.frameSizes.begin(), record.frameSizes.end(),
                                             [](int code) { return KCTamaFrameSizes::DoublesRate(code); });
            // A GetRate belongs here only when the size doubles the rate; otherwise one at this
            // point ends the operation and becomes one of kind Rate.
            if (davuvuri_ && doubles && Next(DriverMethod::GetRate)) {
                Take();
                if (Next(DriverMethod::SetRate)) {
                    Take();
                }
            }
        }
        for (const DriverMethod method : {DriverMethod::ApplyFormat, DriverMethod::SetFullSizeRatio}) {
            if (Next(method)) {
                Take();
            }
        }
        for (const DriverMethod method : {DriverMethod::SetParam1, DriverMethod::SetParam2, DriverMethod::SetParam3}) {
            if (Next(method)) {
                // Parameters 5, 0 and 7 give "5 0 7"; one that was not sent leaves no gap.
                record.deviceString += (record.deviceString.empty() ? "" : " ") + std::to_string(IntArg(Take(), 0));
            }
        }
    }

    HostOperation Operation() && { return std::move(operation_); }
    std::size_t End() const { return at_; }

private:
    bool Next(DriverMethod method) const { return at_ < calls_.size() && IsControl(calls_[at_], method); }
    // at_ must be inside calls_, so callers check first. The reference returned points into
    // calls_, not into operation_.calls, which may reallocate as it grows.
    const DriverCall& Take()
    {
        operation_.calls.push_back(calls_[at_]);
        return calls_[at_++];
    }

    const std::vector<DriverCall>& calls_;
    std::size_t at_;
    bool davuvuri_;
    HostOperation operation_;
};

} // namespace

std::string AppliedRecord::Text() const
{
    std::string text = standard ? "standard " + std::to_string(*standard) : "standard other than 1 and 2";
    text += ", frameSize ";
    if (frameSizes.empty()) {
        text += "unknown";
    }
    for (std::size_t i = 0; i < frameSizes.size(); ++i) {
        const bool other = frameSizes[i] == kOtherCode;
        // Code 0 together with the outside code reads "0 or one outside 0 to 3"; the outside code
        // alone drops the "or one".
        text += (i ? (other ? " or one " : " or ") : "") +
                (other ? std::string("outside 0 to 3") : std::to_string(frameSizes[i]));
    }
    if (compressed) {
        text += std::string(", compressed ") + (*compressed ? "true" : "false");
    }
    return text + ", deviceString " + TextEncoding::Quoted(deviceString);
}

nlohmann::ordered_json AppliedRecord::Json() const
{
    // Gives the first code within 0 to 3, or null when there is none.
    const auto code = std::find_if(frameSizes.begin(), frameSizes.end(), [](int c) { return c != kOtherCode; });
    return {{"standard", standard ? nlohmann::ordered_json(*standard) : nullptr},
            {"frameSize", code != frameSizes.end() ? nlohmann::ordered_json(*code) : nullptr},
            {"compressed", compressed ? nlohmann::ordered_json(*compressed) : nullptr},
            {"deviceString", deviceString}};
}

std::vector<HostOperation> HostOperations(const std::vector<DriverCall>& calls)
{
    const bool davuvuri = HasEncoder(calls);
    std::vector<HostOperation> operations;
    std::size_t at = 0;
    while (at < calls.size()) {
        const DriverCall& call = calls[at];
        if (IsControl(call, DriverMethod::SetStandard) && IntArg(call, 0) == 0 && IntArg(call, 1) == 0) {
            // Application takes at least the call at this place, so the loop moves on each time.
            Application application(calls, at, davuvuri);
            at = application.End();
            operations.push_back(std::move(application).Operation());
            continue;
        }
        const HostOperation::Kind kind = IsControl(call, DriverMethod::GetStatus) ? HostOperation::Kind::Status
                                         : IsControl(call, DriverMethod::GetRate) ? HostOperation::Kind::Rate
                                                                                  : HostOperation::Kind::Other;
        // Each GetStatus and GetRate starts an operation of its own, while neighbouring other
        // calls share one: two QueryInterface calls, a GetStatus and a GetRate make three
        // operations.
        if (kind != HostOperation::Kind::Other || operations.empty() ||
            operations.back().kind != HostOperation::Kind::Other) {
            operations.push_back({kind, {}, {}});
        }
        operations.back().calls.push_back(call);
        ++at;
    }
    return operations;
}
