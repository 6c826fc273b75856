// What a card did against what the plug-in promised the host: the checks
// behind the probe's notes and exit status. Each takes typed values, as the
// record, the recorder and the capture pin give them, and says what it found,
// one note a finding; the plug-in's sizes and rates are the cards' own
// (KCTamaFrameSizes.h).
#pragma once

#include "DriverCall.h"
#include "KCVsVideoSettings.h"
#include "StreamReport.h"

#include <optional>
#include <string>
#include <vector>

struct CardFinding {
    std::string note;
    bool failure = false; // the card did not do what it must: exit status 3
};
using CardFindings = std::vector<CardFinding>;

// Each call the card failed: "encoder.SetGopSize(10) failed: 0x80004005 E_FAIL".
CardFindings CheckCalls(const std::vector<DriverCall>& calls);

// Why IsDeviceOk gave false, from the calls it made; nothing when it gave true.
CardFindings CheckStatus(bool ok, const std::vector<DriverCall>& calls);

// What in a record the plug-in does not act on as one might expect. None is
// a failure.
CardFindings CheckRecord(int typeCode, const KCVsVideoSettings& record);

// The rate the card reported at its last GetRate that succeeded among the
// calls, or nothing.
std::optional<double> ReportedRate(const std::vector<DriverCall>& calls);

// Each GetRate among the calls whose answer is not the rate GetFrameRate
// gave the host (fixed: the record's standard fixes that rate), not a
// failure; and each answer that is no rate a card can run at, not above 0 or
// not finite, a failure.
CardFindings CheckRate(const std::vector<DriverCall>& calls, double frameRate, bool fixed);

// Each GetRate among the calls that answers another rate than a SetRate the
// card took before it, with no SetStandard between (a standard may bring its
// own rate): the card said it took a rate it does not run at. A failure.
CardFindings CheckRateTaken(const std::vector<DriverCall>& calls);

// The format the card's capture pin offers or carries after the step against
// the record the plug-in keeps for a card of the type and the rate the card
// reports: the subtype, an explicit size the plug-in sent, and the rate where
// the format gives one and the run knows the card's (an untraced card under
// standard 2 tells none). Each finding is a failure.
CardFindings CheckFormat(const VideoFormat& format, int typeCode, const KCVsVideoSettings& kept,
                         std::optional<double> cardRate);

// What the capture pin delivered from its first frame on, against the rate
// the card reports where the run knows it: a first frame within
// kFirstFrameSeconds, at that rate by their stamps, no gaps. Of MPEG-4, what
// its samples say: a VOP in each, sync points on the I-VOPs alone, the VOL's
// size the connection's, and the I-VOPs as far apart as the GOP length the
// card took (encoder.SetGopSize), where the run knows one. Each finding is a
// failure.
CardFindings CheckStream(const StreamReport& stream, std::optional<double> cardRate,
                         std::optional<DWORD> gopTaken = std::nullopt);
