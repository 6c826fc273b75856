#pragma once

#include "DriverCall.h"
#include "KCGenRegistry.h"
#include "PreviewReport.h"
#include "ProbeOptions.h"
#include "StreamReport.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

// What a run shows, from one series of events: lines for people, written as
// they come so that a driver that takes the process down leaves what led up
// to it; and, for scripts, one JSON document of the same run:
//   setup:    the calls before the first step (loading, creating, adding the
//             filter, getting the configuration)
//   steps:    per step its record, the calls, the registry values read and
//             the results read back
//   teardown: the calls as the source goes
//   notes, error, exitStatus
class ProbeReport {
public:
    // Lines go to text when it is given; the document is for Document.
    explicit ProbeReport(std::ostream* text);

    // Fields of the document's top level (plugin, card, device).
    void Describe(const std::string& field, nlohmann::ordered_json value);

    void Heading(const std::string& text);
    void Calls(const std::vector<DriverCall>& calls);
    // "# Registry: GopSize = 15, VideoQuality = 85 (no value: default)"
    void Registry(const std::vector<KCGenRegistryRead>& reads);
    // "IsDeviceOk = true"; the document holds the value.
    void Result(const std::string& operation, const std::string& text, nlohmann::ordered_json value);
    // A note for standard error; a failure's is also one of the document's
    // failures, the reasons of exit status 3.
    void Note(const std::string& note, bool failure = false);
    // "stream: 60 frames, ..."; the document holds it as the step's stream.
    void Stream(const StreamReport& stream);
    // "format: 704x480 RGB32 at 29.97 fps, from the capture pin"; the
    // document holds it as the step's format.
    void Format(const VideoFormat& format, const std::string& from);
    // "snapshot: bars.png, 352x240, frame 12"; the step's snapshot.
    void Snapshot(const std::string& file, const StreamReport& stream);
    // "preview: 87 frames drawn, ..."; the step's preview.
    void Preview(const PreviewReport& preview);

    // From here on the calls belong to the step, then to the teardown.
    void BeginStep(const ProbeStep& step);
    void BeginTeardown();

    // The run's last line, "result: ...": whether the card took the records
    // applied, or what went wrong; the document holds it as result.
    void End(int exitStatus, const std::string& error, std::size_t applied);

    const std::vector<std::string>& Notes() const { return notes_; }
    // Whether a note was a failure: exit status 3.
    bool Failed() const { return !failures_.empty(); }
    // The whole document, as text that is always valid UTF-8 and JSON.
    std::string Document(int exitStatus, const std::string& error) const;
    // Any document so written: text of any origin in it printable
    // (TextEncoding::Printable).
    static std::string Dump(nlohmann::ordered_json document);

    // How a registry read reads: "GopSize = 15", "VideoQuality = 85 (no value: default)".
    static std::string Text(const KCGenRegistryRead& read);
    static nlohmann::ordered_json Json(const DriverCall& call);
    static nlohmann::ordered_json Json(const KCVsVideoSettings& record);
    // "standard 1, frameSize 0, compressed false, deviceString \"5 -3 120\""
    static std::string Text(const KCVsVideoSettings& record);

private:
    nlohmann::ordered_json& Part();
    void Line(const std::string& line);

    std::ostream* text_;
    nlohmann::ordered_json document_;
    enum class Where { Setup, Step, Teardown } where_ = Where::Setup;
    std::vector<std::string> notes_;
    std::vector<std::string> failures_;
    std::string result_;
};
