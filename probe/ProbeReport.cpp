#include "ProbeReport.h"

#include "CallText.h"
#include "ResultNames.h"
#include "TextEncoding.h"

namespace {

// Why a read gave the default, or nothing when it gave the value found.
std::string Reason(const KCGenRegistryRead& read)
{
    // An empty string means the value was really read; Registry and Text both test for that to
    // tell a found value from a default.
    switch (read.found) {
    case KCGenRegistryRead::Found::Value:
        return {};
    case KCGenRegistryRead::Found::NoKey:
        return "no key";
    case KCGenRegistryRead::Found::NoValue:
        return "no value";
    case KCGenRegistryRead::Found::OtherValue:
        break;
    }
    // A type without a known name is shown by number: 8 bytes of type 77 give "8-byte value of
    // type 77, not a 4-byte REG_DWORD" after the article.
    const char* type = ResultNames::RegistryTypeName(read.type);
    return std::string(ResultNames::Article(read.size)) + ' ' + std::to_string(read.size) + "-byte " +
           (type ? type : "value of type " + std::to_string(read.type)) + ", not a 4-byte REG_DWORD";
}

} // namespace

ProbeReport::ProbeReport(std::ostream* text) : text_(text)
{
    // In this order, whatever the run gets to.
    for (const char* field : {"plugin", "card", "device"}) {
        // ordered_json keeps insertion order, so these nulls reserve the places; Describe later
        // replaces the value without moving the key. A field never described stays null.
        document_[field] = nullptr;
    }
    document_["setup"]["calls"] = nlohmann::ordered_json::array();
    document_["steps"] = nlohmann::ordered_json::array();
    document_["teardown"]["calls"] = nlohmann::ordered_json::array();
}

void ProbeReport::Describe(const std::string& field, nlohmann::ordered_json value)
{
    document_[field] = std::move(value);
}

void ProbeReport::Line(const std::string& line)
{
    // Without a stream only the line is dropped; callers still fill the document.
    if (text_) {
        *text_ << line << '\n';
    }
}

// The reference points into document_, so use it at once: the next BeginStep may reallocate the
// steps array and leave it dangling.
nlohmann::ordered_json& ProbeReport::Part()
{
    switch (where_) {
    case Where::Setup:
        return document_["setup"];
    case Where::Step:
        // back() needs a non-empty array, which BeginStep ensures by appending before it switches
        // where_.
        return document_["steps"].back();
    case Where::Teardown:
        break;
    }
    return document_["teardown"];
}

void ProbeReport::Heading(const std::string& text) { Line("# " + text); }

void ProbeReport::Calls(const std::vector<DriverCall>& calls)
{
    for (const DriverCall& call : calls) {
        Line(call.Line());
        Part()["calls"].push_back(Json(call));
    }
    // What reached the card is out before the next call, which may be its last.
    if (text_ && !calls.empty()) {
        text_->flush();
    }
}

void ProbeReport::Registry(const std::vector<KCGenRegistryRead>& reads)
{
    if (reads.empty()) {
        return;
    }
    std::string line = "Registry: ";
    for (const KCGenRegistryRead& read : reads) {
        // Comparing addresses finds the first element, so the separator is left out just there
        // even when two reads are equal.
        line += (&read == &reads.front() ? "" : ", ") + Text(read);
        nlohmann::ordered_json value = {{"key", read.key}, {"name", read.name}, {"value", read.value}};
        const std::string reason = Reason(read);
        value["origin"] = reason.empty() ? "registry" : "default";
        if (!reason.empty()) {
            value["reason"] = reason;
        }
        Part()["registry"].push_back(std::move(value));
    }
    Heading(line);
}

void ProbeReport::Result(const std::string& operation, const std::string& text, nlohmann::ordered_json value)
{
    Line(operation + " = " + text);
    // Keyed by operation: a second result of the same name in one part replaces the first, though
    // both lines are printed.
    Part()["results"][operation] = std::move(value);
}

void ProbeReport::Note(const std::string& note, bool failure)
{
    // A failure goes into both lists, so Notes alone gives everything in the order it came.
    notes_.push_back(note);
    if (failure) {
        failures_.push_back(note);
    }
}

void ProbeReport::Stream(const StreamReport& stream)
{
    Line("stream: " + stream.Text());
    Part()["stream"] = {{"frames", stream.frames},
                        {"width", stream.format.width},
                        {"height", stream.format.height},
                        {"subtype", SubtypeName(stream.format.subtype)},
                        {"rate", stream.rate},
                        {"gaps", stream.gaps},
                        {"intervals", stream.intervals},
                        {"syncPoints", stream.syncPoints},
                        {"syncSpacing", stream.syncSpacing}};
    if (const auto& vops = stream.mpeg4) {
        Part()["stream"]["mpeg4"] = {
            {"iVops", vops->i},
            {"pVops", vops->p},
            {"otherVops", vops->other},
            {"samplesWithoutVop", vops->none},
            {"iVopSpacing", vops->iSpacing},
            {"layerWidth", vops->layerSize ? nlohmann::ordered_json(vops->layerSize->first) : nullptr},
            {"layerHeight", vops->layerSize ? nlohmann::ordered_json(vops->layerSize->second) : nullptr},
            {"syncPointsNotI", vops->syncNotI},
            {"iVopsNotSyncPoints", vops->iNotSync},
            {"bytesPerSecond", vops->BytesPerSecond(stream.frames, stream.rate)}};
    }
}

void ProbeReport::Format(const VideoFormat& format, const std::string& from)
{
    Line("format: " + format.Text() + ", from " + from);
    Part()["format"] = {{"width", format.width},
                        {"height", format.height},
                        {"subtype", SubtypeName(format.subtype)},
                        {"rate", format.rate},
                        {"from", from}};
}

void ProbeReport::Snapshot(const std::string& file, const StreamReport& stream)
{
    Line("snapshot: " + TextEncoding::Quoted(file) + ", " + std::to_string(stream.format.width) + 'x' +
         std::to_string(stream.format.height) + ", frame " + std::to_string(stream.firstFrame));
    Part()["snapshot"] = {
        {"file", file}, {"width", stream.format.width}, {"height", stream.format.height}, {"frame", stream.firstFrame}};
}

void ProbeReport::Preview(const PreviewReport& preview)
{
    Line("preview: " + preview.Text());
    // When the renderer gave no counts, these three fields are null, so a script can tell
    // "unknown" from zero.
    Part()["preview"] = {{"renderer", preview.renderer},
                         {"from", preview.from},
                         {"framesGiven", preview.given},
                         {"framesDrawn", preview.counted ? nlohmann::ordered_json(preview.drawn) : nullptr},
                         {"framesDropped", preview.counted ? nlohmann::ordered_json(preview.dropped) : nullptr},
                         {"averageRate", preview.counted ? nlohmann::ordered_json(preview.rate) : nullptr},
                         {"seconds", preview.shown},
                         {"closed", preview.closed}};
}

void ProbeReport::BeginStep(const ProbeStep& step)
{
    // calls and results start empty rather than absent, so a step that is cut short still has both
    // keys.
    nlohmann::ordered_json part = {{"applied", step.apply},
                                   {"recreated", step.recreate},
                                   {"calls", nlohmann::ordered_json::array()},
                                   {"results", nlohmann::ordered_json::object()}};
    if (step.apply) {
        part["record"] = Json(step.record);
    }
    document_["steps"].push_back(std::move(part));
    where_ = Where::Step;
}

void ProbeReport::BeginTeardown() { where_ = Where::Teardown; }

void ProbeReport::End(int exitStatus, const std::string& error, std::size_t applied)
{
    // The order is the precedence: an aborted run outranks an interruption, and both outrank card
    // failures, which then show only in the document's failures list.
    if (exitStatus == 1) {
        result_ = "the run did not get through: " + error;
    } else if (exitStatus == 4) {
        result_ = "interrupted by Ctrl-C; what the run did until then is reported";
    } else if (!failures_.empty()) {
        result_ = "the card reported " + std::to_string(failures_.size()) +
                  (failures_.size() == 1 ? " failure: " : " failures: ");
        // At most three failures are spelled out: five give "the card reported 5 failures: A; B;
        // C; and 2 more".
        for (std::size_t i = 0; i < failures_.size() && i < 3; ++i) {
            result_ += (i == 0 ? "" : "; ") + failures_[i];
        }
        if (failures_.size() > 3) {
            result_ += "; and " + std::to_string(failures_.size() - 3) + " more";
        }
    } else if (applied == 0) {
        result_ = "the card reported no failure";
    } else {
        result_ = std::string("the card took ") +
                  (applied == 1 ? "the record" : "the " + std::to_string(applied) + " records") +
                  " and reported no failure";
    }
    // Only the printed line is folded to one line; the document gets result_ as it was built.
    Line("result: " + TextEncoding::OneLine(result_));
}

std::string ProbeReport::Document(int exitStatus, const std::string& error) const
{
    // Working on a copy leaves the report unchanged, so this can be called more than once. The
    // keys added here follow teardown in the order they are assigned.
    nlohmann::ordered_json document = document_;
    document["notes"] = notes_;
    document["failures"] = failures_;
    if (!error.empty()) {
        document["error"] = error;
    }
    // Empty until End has run, in which case the key is left out.
    if (!result_.empty()) {
        document["result"] = result_;
    }
    if (exitStatus == 4) {
        document["interrupted"] = true;
    }
    document["exitStatus"] = exitStatus;
    return Dump(std::move(document));
}

namespace {

// Walks arrays and objects recursively and rewrites string values in place; object keys, numbers
// and booleans are left alone.
void MakePrintable(nlohmann::ordered_json& value)
{
    if (value.is_string()) {
        value = TextEncoding::Printable(value.get_ref<const std::string&>());
    } else if (value.is_structured()) {
        for (auto& item : value) {
            MakePrintable(item);
        }
    }
}

} // namespace

std::string ProbeReport::Dump(nlohmann::ordered_json document)
{
    MakePrintable(document);
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ProbeReport::Text(const KCGenRegistryRead& read)
{
    const std::string reason = Reason(read);
    return read.name + " = " + std::to_string(read.value) + (reason.empty() ? "" : " (" + reason + ": default)");
}

nlohmann::ordered_json ProbeReport::Json(const DriverCall& call)
{
    // Arguments are stored as display text, so numbers among them are JSON strings too.
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (const DriverValue& arg : call.args) {
        args.push_back(CallText::Text(arg));
    }
    nlohmann::ordered_json json = {{"interface", DriverInterfaceName(call.via)},
                                   {"method", call.Name()},
                                   {"args", std::move(args)},
                                   {"hresult", ResultNames::Code(call.result)}};
    if (call.out) {
        json["out"] = CallText::Text(*call.out);
    }
    // A result code without a known name has no name key; hresult is there either way.
    if (const char* name = ResultNames::Name(call.result)) {
        json["name"] = name;
    }
    return json;
}

nlohmann::ordered_json ProbeReport::Json(const KCVsVideoSettings& record)
{
    return {{"standard", record.standard},
            {"frameSize", record.frameSize},
            {"compressed", record.compressed},
            {"deviceString", record.deviceString}};
}

std::string ProbeReport::Text(const KCVsVideoSettings& record)
{
    return "standard " + std::to_string(record.standard) + ", frameSize " + std::to_string(record.frameSize) +
           ", compressed " + (record.compressed ? "true" : "false") + ", deviceString " +
           TextEncoding::Quoted(record.deviceString);
}
