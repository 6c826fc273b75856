// What the two cards send to SetFrameSize for a record, and the rate the
// plug-in reports under standard 2: one definition, for the cards that send
// them and for the tools that check what a card then delivers.
#pragma once

struct KCTamaFrameSize {
    int mode;
    int width; // 0 wherever the card is given a mode and no size
    int height;
};

struct KCTamaFrameSizes {
    // What GetFrameRate reports under standard 2, whatever the card runs at.
    static constexpr double kStandard2Rate = 29.97;

    // The card's frame size mode for a frame size code; 0 for unknown codes.
    static constexpr int Mode(int frameSize)
    {
        switch (frameSize) {
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 1;
        default:
            return 0;
        }
    }

    // Code 3 doubles the card's rate on the Davuvuri card.
    static constexpr bool DoublesRate(int frameSize) { return frameSize == 3; }

    // Whether the Davuvuri card is given explicit sizes: under standard 2
    // with uncompressed output.
    static constexpr bool ExplicitPath(int standard, bool compressed) { return standard == 2 && !compressed; }

    // The explicit sizes; 704 and 112 are the card's own, not 720 and 120.
    static constexpr KCTamaFrameSize Explicit(int frameSize)
    {
        switch (frameSize) {
        case 0:
            return {4, 704, 480};
        case 1:
            return {4, 352, 240};
        case 2:
            return {4, 176, 112};
        case 3:
            return {1, 0, 0};
        default:
            return {4, 0, 0};
        }
    }

    // What the Davuvuri card sends for a record's standard, output and code.
    static constexpr KCTamaFrameSize Davuvuri(int standard, bool compressed, int frameSize)
    {
        return ExplicitPath(standard, compressed) ? Explicit(frameSize) : KCTamaFrameSize{Mode(frameSize), 0, 0};
    }
};
