// Without DirectShow the system has no capture devices of its own to look
// up, and a source is given no graph: the registered filters are all there is.
#include "KCVsCaptureDevices.h"

ComPtr<IBaseFilter> KCVsCaptureDevices::FindSystemDevice(const std::string&) { return {}; }

bool KCVsCaptureDevices::JoinGraph(IGraphBuilder*, IBaseFilter*, const std::string&) { return true; }
