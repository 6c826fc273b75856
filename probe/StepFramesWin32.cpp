#include "StepFrames.h"

#include "CallText.h"
#include "CapturePin.h"
#include "CaptureStream.h"
#include "FramePicture.h"
#include "ProbeError.h"
#include "Snapshot.h"

#include <optional>

struct StepFrames::Impl {
    // What the step promised: the record the plug-in keeps and the rate the
    // card reported, where the run knows it.
    struct Promise {
        int typeCode;
        const KCVsVideoSettings& kept;
        std::optional<double> cardRate;
    };

    // The format the card's capture pin carries after the step, without
    // streaming, against the promise; false where the pin gives none.
    bool Format(IBaseFilter* filter, const Promise& promise)
    {
        const ComPtr<IPin> pin = FindPin(filter, PINDIR_OUTPUT, true);
        const std::optional<CurrentFormat> current = pin ? CurrentFormatOf(pin.Get()) : std::nullopt;
        flush();
        if (!current) {
            return false;
        }
        report.Format(current->format, current->from);
        note(CheckFormat(current->format, promise.typeCode, promise.kept, promise.cardRate));
        return true;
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
        note(CheckStream(delivered, promise.cardRate));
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
        if (step > 0) {
            file.insert(ExtensionAt(file), "-" + std::to_string(step));
        }
        try {
            SavePicture(file, PictureFileOf(file).value_or(PictureFile::Png), delivered.format.width,
                        delivered.format.height, *picture);
        } catch (const ProbeError& e) {
            note({{e.what(), true}});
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

StepFrames::~StepFrames() = default;

void StepFrames::After(IBaseFilter* filter, IGraphBuilder* graph, int typeCode, const KCVsVideoSettings& kept,
                       std::optional<double> cardRate, std::size_t step)
{
    const Impl::Promise promise{typeCode, kept, cardRate};
    const bool formatChecked = impl_->Format(filter, promise);
    if (impl_->options.stream > 0 || !impl_->options.snapshot.empty()) {
        impl_->Stream(filter, graph, promise, formatChecked, step);
    }
}

void StepFrames::Disconnect() { impl_->stream.reset(); }
