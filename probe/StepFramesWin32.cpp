#include "StepFrames.h"

#include "CallText.h"
#include "CapturePin.h"
#include "CaptureStream.h"
#include "FramePicture.h"
#include "PreviewWindow.h"
#include "ProbeError.h"
#include "Snapshot.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <optional>

struct StepFrames::Impl {
    // What the step promised: the record the plug-in keeps and the rate the
    // card reported, where the run knows it.
    struct Promise {
        int typeCode;
        const KCVsVideoSettings& kept;
        std::optional<double> cardRate;
        std::optional<DWORD> gopTaken;
    };

    // The format the card's capture pin carries after the step, without
    // streaming, against the promise; nothing where the pin gives none.
    std::optional<VideoFormat> Format(IBaseFilter* filter, const Promise& promise)
    {
        const ComPtr<IPin> pin = FindPin(filter, PINDIR_OUTPUT, true);
        const std::optional<CurrentFormat> current = pin ? CurrentFormatOf(pin.Get()) : std::nullopt;
        // Flushed even when the pin gives no format, so the calls the query caused still show
        // under this step.
        flush();
        if (!current) {
            return std::nullopt;
        }
        report.Format(current->format, current->from);
        note(CheckFormat(current->format, promise.typeCode, promise.kept, promise.cardRate));
        return current->format;
    }

    // The card's live picture in a window, captioned "DEVICE — step N —
    // FORMAT", and what the renderer drew of it.
    void Preview(IBaseFilter* filter, IGraphBuilder* graph, const std::optional<VideoFormat>& carried,
                 const std::string& device, std::size_t step)
    {
        // Only a format known to be unshowable is turned away here. When the pin gave none, the
        // window is still tried.
        if (carried && !Pictured(carried->subtype)) {
            note({{"the card delivers " + SubtypeName(carried->subtype) +
                       ", which --preview cannot show: no window is shown",
                   true}});
            return;
        }
        report.Heading("Previewing for " + CallText::Text(options.preview) +
                       " s through the platform's capture graph builder and video renderer");
        try {
            PreviewWindow preview(graph, filter);
            flush();
            // A run of a single step passes 0, which is captioned as step 1.
            const std::wstring caption = TextEncoding::Wide(device) + L" \u2014 step " +
                                         std::to_wstring(std::max<std::size_t>(step, 1)) + L" \u2014 " +
                                         TextEncoding::Wide(preview.Format().Text());
            const PreviewReport shown = preview.Show(caption, options.preview);
            flush();
            report.Preview(shown);
            if (!shown.Drew()) {
                const char* what =
                    shown.counted ? "the video renderer drew no frame" : "no frame reached the video renderer";
                // The time is rounded to a tenth of a second, so 2.96 is told as 3. The
                // parentheses make a std::string first, as two character pointers cannot be added.
                note({{what + (" in " + CallText::Text(std::round(shown.shown * 10) / 10)) + " s of the preview",
                       true}});
            }
        } catch (const ProbeError& e) {
            // A preview that was built is already destroyed when the handler runs, so this also
            // shows the calls its teardown made. The error becomes a finding and the run goes on.
            flush();
            note({{e.what(), true}});
        }
    }

    // What the card delivers after the step, and a picture of its first
    // frame when one is asked for.
    void Stream(IBaseFilter* filter, IGraphBuilder* graph, const Promise& promise, bool formatChecked, std::size_t step)
    {
        // A picture alone needs the first frame and no more.
        const double seconds = options.stream;
        report.Heading(seconds > 0 ? "Streaming for " + CallText::Text(seconds) +
                                         " s from the first frame into the platform's sample grabber and null renderer"
                                   : std::string("Taking the first frame through the platform's sample grabber and "
                                                 "null renderer"));
        if (!stream) {
            stream = std::make_unique<CaptureStream>(graph, filter);
        }
        const StreamReport delivered = stream->Capture(seconds, !options.snapshot.empty());
        flush();
        report.Stream(delivered);
        if (!formatChecked) {
            note(CheckFormat(delivered.format, promise.typeCode, promise.kept, promise.cardRate));
        }
        note(CheckStream(delivered, promise.cardRate, promise.gopTaken));
        if (!options.snapshot.empty()) {
            Snapshot(delivered, step);
        }
    }

    void Snapshot(const StreamReport& delivered, std::size_t step)
    {
        if (!Pictured(delivered.format.subtype)) {
            note({{"the card delivers " + SubtypeName(delivered.format.subtype) +
                       ", which --snapshot cannot picture: nothing is saved",
                   true}});
            return;
        }
        if (delivered.firstBytes.empty()) {
            note({{"no frame came to picture: nothing is saved", true}});
            return;
        }
        const std::optional<std::vector<unsigned char>> picture = PictureOf(delivered.format, delivered.firstBytes);
        if (!picture) {
            note({{"the card's first frame holds fewer bytes than its size needs: nothing is saved", true}});
            return;
        }
        std::string file = options.snapshot;
        // Each step of a run of several gets its own file, the number going in where ExtensionAt
        // points, so that a later step does not overwrite an earlier one's picture. With step 0
        // the name stays as given.
        if (step > 0) {
            file.insert(ExtensionAt(file), "-" + std::to_string(step));
        }
        try {
            // A name whose kind is not recognised is saved as PNG.
            SavePicture(file, PictureFileOf(file).value_or(PictureFile::Png), delivered.format.width,
                        delivered.format.height, *picture);
        } catch (const ProbeError& e) {
            note({{e.what(), true}});
            // Leaves before the report below, which is for a picture that was saved.
            return;
        }
        report.Snapshot(file, delivered);
    }

    const ProbeOptions& options;
    ProbeReport& report;
    std::function<std::vector<DriverCall>()> flush;
    std::function<void(const CardFindings&)> note;
    std::unique_ptr<CaptureStream> stream; // connected in the graph from the first stream on
};

StepFrames::StepFrames(const ProbeOptions& options, ProbeReport& report, std::function<std::vector<DriverCall>()> flush,
                       std::function<void(const CardFindings&)> note)
    : impl_(new Impl{options, report, std::move(flush), std::move(note), nullptr})
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
StepFrames::~StepFrames() = default;

void StepFrames::After(IBaseFilter* filter, IGraphBuilder* graph, const std::string& device, int typeCode,
                       const KCVsVideoSettings& kept, std::optional<double> cardRate, std::optional<DWORD> gopTaken,
                       std::size_t step)
{
    const Impl::Promise promise{typeCode, kept, cardRate, gopTaken};
    const std::optional<VideoFormat> carried = impl_->Format(filter, promise);
    if (impl_->options.stream > 0 || !impl_->options.snapshot.empty()) {
        impl_->Stream(filter, graph, promise, carried.has_value(), step);
    }
    if (impl_->options.preview > 0) {
        impl_->Preview(filter, graph, carried, device, step);
    }
}

// Does nothing when no stream was made. A stream after this connects anew.
void StepFrames::Disconnect() { impl_->stream.reset(); }
