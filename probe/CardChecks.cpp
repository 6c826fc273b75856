/*
 * Compares what a card did with what it was asked to do and words each difference as a finding.
 * Some checks read the recorded driver calls, in the order given; others take a record, a pin's
 * format or a captured stream. No function here calls the card or keeps state between calls.
 * ReportedRate yields the kind of optional rate that CheckFormat and CheckStream take as cardRate,
 * and an empty one turns their rate comparisons off.
 */
#include "CardChecks.h"

#include "CallText.h"
#include "CardIdentifiers.h"
#include "KCTamaDeviceString.h"
#include "KCTamaFrameSizes.h"
#include "OrList.h"
#include "ProbeReport.h"
#include "ResultNames.h"
#include "TextEncoding.h"

#include <cmath>
#include <sstream>

namespace {

// NaN is unequal to itself, so without the second test a NaN on both sides would be noted as a
// difference.
bool SameRate(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Rates as a card gives them in 100 ns units per frame stay within half a
// percent of the rate asked for.
bool Differs(double rate, double cardRate) { return std::abs(rate - cardRate) > cardRate * 0.005; }

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// The calls of GetRate that handed an answer back.
template <class Each>
void EachRate(const std::vector<DriverCall>& calls, Each each)
{
    for (const DriverCall& call : calls) {
        // The result is not looked at here: a failed call that still holds an answer is passed on,
        // and a caller that minds must test it, as ReportedRate does.
        if (call.via == DriverInterface::Control && call.method == DriverMethod::GetRate && call.out) {
            each(call, std::get<double>(*call.out));
        }
    }
}

} // namespace

CardFindings CheckCalls(const std::vector<DriverCall>& calls)
{
    CardFindings found;
    for (const DriverCall& call : calls) {
        if (FAILED(call.result)) {
            DriverCall asked = call;
            // The copy drops the answer and the failure, so that the text shows the call alone and
            // the result is named once, after "failed:".
            asked.out.reset();
            asked.result = S_OK;
            found.push_back({asked.Line() + " failed: " + ResultNames::Named(call.result), true});
        }
    }
    return found;
}

CardFindings CheckStatus(bool ok, const std::vector<DriverCall>& calls)
{
    if (ok) {
        return {};
    }
    // The first GetStatus among the calls explains the answer; the note after the loop is for
    // calls that hold none.
    for (const DriverCall& call : calls) {
        if (call.method == DriverMethod::GetStatus) {
            return {
                {"IsDeviceOk is false: control.GetStatus() answered " + ResultNames::Named(call.result) + ", not S_OK",
                 true}};
        }
    }
    return {{"IsDeviceOk is false: the plug-in has no control interface of the card to ask", true}};
}

CardFindings CheckRecord(int typeCode, const KCVsVideoSettings& record)
{
    CardFindings found;
    if (typeCode == kTamaroCard.typeCode && record.compressed) {
        found.push_back({"the Tamaro card has no encoder: a compressed record is sent RGB32 all the same"});
    }
    if (record.standard != 1 && record.standard != 2) {
        found.push_back({"standard " + std::to_string(record.standard) +
                         " is not one the plug-in acts on (1 or 2): the card is left at standard index 0"});
    }
    if (record.frameSize < 0 || record.frameSize > 3) {
        found.push_back({"frame size code " + std::to_string(record.frameSize) +
                         " is not one the plug-in acts on (0 to 3): it is taken as an unknown size"});
    }
    if (!record.deviceString.empty()) {
        // Reading the string and writing it back gives the form the plug-in understood. Runs of
        // white space in the original are folded to single spaces first, so spacing alone brings
        // no note, while a word that is dropped or changed does.
        KCTamaDeviceString::Values values;
        KCTamaDeviceString::Read(record.deviceString, values);
        std::string plain;
        KCTamaDeviceString::Write(values, plain);
        std::istringstream words(record.deviceString);
        std::string word;
        std::string spaced;
        while (words >> word) {
            spaced += (spaced.empty() ? "" : " ") + word;
        }
        if (spaced != plain) {
            found.push_back({"device string " + TextEncoding::Quoted(record.deviceString, TextEncoding::kShownBytes) +
                             " reads as " + plain});
        }
    }
    return found;
}

std::optional<double> ReportedRate(const std::vector<DriverCall>& calls)
{
    std::optional<double> rate;
    EachRate(calls, [&](const DriverCall& call, double answer) {
        if (SUCCEEDED(call.result)) {
            // Later answers overwrite earlier ones, and a failed call leaves the last good one:
            // 25, then 30, then a failure gives 30.
            rate = answer;
        }
    });
    return rate;
}

CardFindings CheckRate(const std::vector<DriverCall>& calls, double frameRate, bool fixed)
{
    CardFindings found;
    EachRate(calls, [&](const DriverCall&, double answer) {
        // Written as a negation so that NaN is caught too, which answer <= 0 would let through. An
        // answer of 0 against a frame rate of 25 brings two findings, this failure and the note
        // below.
        if (!(answer > 0) || !std::isfinite(answer)) {
            found.push_back(
                {"the card reports " + CallText::Text(answer) + " frames per second, a rate no card can run at", true});
        }
        // This comparison is exact, without the half percent of Differs: 29.97 against 30 is noted
        // here, though Differs would accept it (0.03 is under 0.15).
        if (!SameRate(answer, frameRate)) {
            found.push_back({"the card reports " + CallText::Text(answer) + " frames per second, GetFrameRate gives " +
                             CallText::Text(frameRate) + (fixed ? " (fixed under standard 2)" : "")});
        }
    });
    return found;
}

CardFindings CheckRateTaken(const std::vector<DriverCall>& calls)
{
    CardFindings found;
    // These two follow the calls in order: took says whether a rate is in force to compare with,
    // and taken holds it.
    bool took = false;
    double taken = 0;
    for (const DriverCall& call : calls) {
        if (call.via != DriverInterface::Control) {
            continue;
        }
        // The earlier rate is dropped whatever SetStandard returned.
        if (call.method == DriverMethod::SetStandard) {
            took = false;
        } else if (call.method == DriverMethod::SetRate && SUCCEEDED(call.result)) {
            // Only a SetRate that succeeded counts, so after a refused one the rate taken before
            // it still holds.
            took = true;
            taken = std::get<double>(call.args.at(0));
        } else if (call.method == DriverMethod::GetRate && call.out && SUCCEEDED(call.result) && took) {
            const double answer = std::get<double>(*call.out);
            // After SetRate(25) an answer of 25.1 passes, as the margin is 0.125, and one of 30 is
            // a failure.
            if (Differs(answer, taken)) {
                found.push_back({"the card took control.SetRate(" + CallText::Text(taken) + ") and then reports " +
                                     CallText::Text(answer) + " frames per second",
                                 true});
            }
        }
    }
    return found;
}

CardFindings CheckFormat(const VideoFormat& format, int typeCode, const KCVsVideoSettings& kept,
                         std::optional<double> cardRate)
{
    CardFindings found;
    const auto wrong = [&](std::string note) { found.push_back({std::move(note), true}); };
    // Compression counts for the Davuvuri card alone; a compressed record for the Tamaro card
    // still expects RGB32, as CheckRecord notes.
    const bool mpeg4 = typeCode == kDavuvuriCard.typeCode && kept.compressed;
    if (format.subtype != (mpeg4 ? kCardMp4s : kCardRgb32)) {
        wrong("the card delivers " + SubtypeName(format.subtype) + " where the record asks for " +
              (mpeg4 ? "MP4S" : "RGB32"));
    }
    if (typeCode == kDavuvuriCard.typeCode) {
        const KCTamaFrameSize sent = KCTamaFrameSizes::Davuvuri(kept.standard, kept.compressed, kept.frameSize);
        // A width of 0 means there is no explicit size to hold the card to.
        if (sent.width != 0 && (format.width != sent.width || format.height != sent.height)) {
            wrong("the card delivers " + Size(format.width, format.height) + " where the plug-in sent " +
                  Size(sent.width, sent.height));
        }
    }
    // Against the rate the card says it runs at; where the plug-in reports
    // another (standard 2), a note has said so already.
    if (cardRate && format.rate > 0 && Differs(format.rate, *cardRate)) {
        wrong("the card's capture pin gives " + RateText(format.rate) + " frames per second, and the card reports " +
              CallText::Text(*cardRate));
    }
    return found;
}

CardFindings CheckStream(const StreamReport& stream, std::optional<double> cardRate, std::optional<DWORD> gopTaken)
{
    CardFindings found;
    const auto wrong = [&](std::string note) { found.push_back({std::move(note), true}); };
    // Without a frame the later checks have nothing to judge, so this is the sole finding.
    if (stream.frames == 0) {
        wrong("the card delivered no frame within " + CallText::Text(kFirstFrameSeconds) + " s of the graph's start");
        return found;
    }
    // A rate needs two stamps, so a single frame is not judged. The test uses the unrounded rate;
    // rounding to hundredths serves the text only.
    if (cardRate && stream.frames > 1 && Differs(stream.rate, *cardRate)) {
        wrong("the card delivers " + CallText::Text(std::round(stream.rate * 100) / 100) +
              " frames per second by the sample times, and reports " + CallText::Text(*cardRate));
    }
    if (stream.gaps > 0) {
        wrong(std::to_string(stream.gaps) + (stream.gaps == 1 ? " sample does not start" : " samples do not start") +
              " where the one before stopped: frames were lost");
    }
    // Empty unless the stream was read as MPEG-4, so an RGB32 stream skips these checks.
    if (const std::optional<StreamReport::Vops>& vops = stream.mpeg4) {
        const auto samples = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " sample" : " samples"); };
        if (vops->none > 0) {
            wrong(samples(vops->none) + " of the MPEG-4 stream hold no VOP: they are no MPEG-4 video");
        }
        if (vops->syncNotI > 0) {
            wrong(samples(vops->syncNotI) + " flagged as sync points hold no I-VOP");
        }
        if (vops->iNotSync > 0) {
            wrong(std::to_string(vops->iNotSync) + (vops->iNotSync == 1 ? " I-VOP is" : " I-VOPs are") +
                  " not flagged as a sync point");
        }
        // Without a size read from the stream there is nothing to compare with the connection's.
        if (vops->layerSize &&
            (vops->layerSize->first != stream.format.width || vops->layerSize->second != stream.format.height)) {
            wrong("the stream's VOL says " + Size(vops->layerSize->first, vops->layerSize->second) +
                  ", where the connection carries " + Size(stream.format.width, stream.format.height));
        }
        // The card took the GOP length: its I-VOPs come that far apart, or
        // every frame for 0 or 1.
        const std::size_t every = gopTaken ? std::max<DWORD>(*gopTaken, 1) : 0;
        // A value of 0 in every means the run knows no GOP length, which turns off both this test
        // and the next. The spacings are the distinct distances between I-VOPs, so a length of 10
        // must leave exactly one entry, 10; a lone 5, or 10 and 12 together, is a failure.
        if (every > 0 && !vops->iSpacing.empty() && (vops->iSpacing.size() != 1 || vops->iSpacing.front() != every)) {
            wrong("I-VOPs come every " + OrList(vops->iSpacing, [](std::size_t n) { return std::to_string(n); }) +
                  " frames, where the card took encoder.SetGopSize(" + std::to_string(*gopTaken) + ")");
        }
        // A single I-VOP leaves no spacing, so the test above cannot see a missing second one.
        // With a length of 10 and the I-VOP in the first frame, the next is due in the 11th: 10
        // frames pass, 11 do not.
        if (every > 0 && vops->i == 1 && stream.frames > every) {
            wrong("one I-VOP in " + std::to_string(stream.frames) + " frames, where the card took encoder.SetGopSize(" +
                  std::to_string(*gopTaken) + ")");
        }
    }
    return found;
}
