// What a preview window showed, as the platform's video renderer counts it
// (IQualProp), in every build's terms.
#pragma once

#include <string>

struct PreviewReport {
    std::string renderer; // the renderer's class name, "Video Renderer"
    std::string from;     // "the preview pin", "the capture pin through the Smart Tee"
    long long given = 0;  // the samples that reached the renderer
    bool counted = false; // the renderer counts what it drew (IQualProp)
    int drawn = 0;
    int dropped = 0;
    double rate = 0;     // frames drawn per second on average
    double shown = 0;    // seconds the window showed
    bool closed = false; // the user closed it or pressed Esc before the time was up

    // Whether the window showed the card's picture: a frame drawn, or where
    // the renderer counts none, given to it.
    bool Drew() const { return counted ? drawn > 0 : given > 0; }

    // "75 frames to the Video Renderer, which drew 75 and dropped 0, 25 fps
    // on average, from the preview pin, shown 3 s"; "..., which counts none
    // itself, ..."
    std::string Text() const;
};
