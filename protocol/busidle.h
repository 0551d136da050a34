#pragma once

#include "buschannel.h"
#include "portprocedures.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace qndt {

// How long each bus is listened to before a tool may talk on it.
constexpr int BusListenMs = 1000;
// How often a listen that may be stopped asks whether to stop.
constexpr int BusListenStopCheckMs = 50;
// How many of the characters heard a technician is shown.
constexpr int HeardExcerptChars = 40;

enum class BusActivity { Quiet, DeviceBusBusy, PanelBusBusy, InterruptedOnDeviceBus, InterruptedOnPanelBus };

// What the listening found. Any character heard keeps the tools closed, but
// characters that form no frame point at the line (wiring, another device's
// line settings, an interface without power) rather than at another master.
struct BusIdleCheck {
    BusActivity activity = BusActivity::Quiet;
    QByteArray heard;          // what the busy bus carried in its second
    bool wholeFrames = false;  // at least one frame of either bus's format among it

    bool busy() const { return activity == BusActivity::DeviceBusBusy || activity == BusActivity::PanelBusBusy; }
    bool noiseOnly() const { return busy() && !wholeFrames; }
};

// Another master talking? Listens on the device bus, then, if it was quiet,
// on the panel bus; any character heard after the flush counts. Nothing is
// sent. The port must be open in transaction mode; it is left on the panel
// bus when both were quiet.
// stop, if given, is asked while listening; once it says true the listening
// ends early: busy if something was heard already, else interrupted.
BusIdleCheck CheckBusIdle(PortProcedures& port, const std::function<bool()>& stop = {});

// Whether text, heard on bus, holds a whole frame of that bus's format.
bool HoldsWholeFrame(const QByteArray& text, BusChannel bus);

// The first characters heard, escaped as the traffic shows them; when there
// were more, "…" and how many there were in all.
QString HeardExcerpt(const QByteArray& heard);

} // namespace qndt
