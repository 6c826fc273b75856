// Without DirectShow the card has no pins to carry its format and offers the
// driver's interfaces alone.
#include "SimulatedCard.h"

HRESULT SimulatedCard::PinsCarryChoice(const SimFormat&) { return S_OK; }

HRESULT SimulatedCard::PinsCarry(const SimFormat&) { return S_OK; }

IUnknown* SimulatedCard::GraphFace(REFIID) { return nullptr; }
